// The document cache's check against the file: a request read after the last check gets the
// file as it is now; one read before it may share that check, which came after its arrival.
#include "http/document_cache.h"
#include "test_names.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

struct CheckCase {
    const char *name;
    bool readAfterTheCheck;   // the request's bytes were read after the last check
    bool fileChanged;         // the file changed after the last check
    bool checkDue;            // what checkDue says
    bool served;              // find gives the cached document
};

class CachedDocumentCheck : public ::testing::TestWithParam<CheckCase> {};

void writeFile(const QByteArray &name, const char *content) {
    std::ofstream(name.constData(), std::ios::binary | std::ios::trunc) << content;
}

TEST_P(CachedDocumentCheck, FollowsTheOrderOfReadsAndChecks) {
    const CheckCase &c = GetParam();
    QTemporaryDir dir;
    const QByteArray name = dir.filePath("doc.txt").toLocal8Bit();
    writeFile(name, "first");
    struct stat st;
    ASSERT_EQ(::stat(name.constData(), &st), 0);

    http::DocumentCache cache;
    const quint64 before = cache.moment();
    cache.keep(name, st, "first");   // kept is checked: the file was just opened and read
    const quint64 after = cache.moment();
    if (c.fileChanged)
        writeFile(name, "changed, and longer");
    const quint64 requestMoment = c.readAfterTheCheck ? after : before;

    EXPECT_EQ(cache.checkDue(name, requestMoment), c.checkDue);
    const http::CachedDocument *doc = cache.find(name, requestMoment);
    EXPECT_EQ(doc != nullptr, c.served);
    if (doc)
        EXPECT_EQ(doc->content, "first");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CachedDocumentCheck,
    ::testing::Values(CheckCase{"unchanged read after", true, false, true, true},
                      CheckCase{"unchanged read before", false, false, false, true},
                      CheckCase{"changed read after", true, true, true, false},
                      // It arrived before the check, and the check before the change.
                      CheckCase{"changed read before", false, true, false, true}),
    RowName());

TEST(DocumentCache, ACheckServesTheRequestsReadBeforeItAndNotThoseAfter) {
    QTemporaryDir dir;
    const QByteArray name = dir.filePath("doc.txt").toLocal8Bit();
    writeFile(name, "first");
    struct stat st;
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    http::DocumentCache cache;
    cache.keep(name, st, "first");
    const quint64 early = cache.moment();
    const quint64 late = cache.moment();
    ASSERT_NE(cache.find(name, late), nullptr);   // checks now, after both reads
    writeFile(name, "changed, and longer");
    EXPECT_FALSE(cache.checkDue(name, early));
    EXPECT_NE(cache.find(name, early), nullptr);
    EXPECT_EQ(cache.find(name, cache.moment()), nullptr);
    EXPECT_FALSE(cache.checkDue(name, cache.moment()));   // dropped: nothing left to check
}

} // namespace

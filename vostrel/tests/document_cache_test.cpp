// The document cache's check against the file: a request read after the last check gets the
// file as it is now; one read before it may share that check, which came after its arrival.
#include "http/document_cache.h"
#include "test_names.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// A document "first" on disk, just kept: keeping counts as a check, made as the file was read.
struct KeptDocument {
    KeptDocument() {
        writeFile(name, "first");
        struct stat st;
        EXPECT_EQ(::stat(name.constData(), &st), 0);
        before = cache.moment();
        cache.keep(name, st, "first");
    }
    void change() { writeFile(name, "changed, and longer"); }

    QTemporaryDir dir;
    const QByteArray name = dir.filePath("doc.txt").toLocal8Bit();
    http::DocumentCache cache;
    quint64 before = 0;   // a moment before the check
};

TEST_P(CachedDocumentCheck, FollowsTheOrderOfReadsAndChecks) {
    const CheckCase &c = GetParam();
    KeptDocument doc;
    const quint64 after = doc.cache.moment();
    if (c.fileChanged)
        doc.change();
    const quint64 requestMoment = c.readAfterTheCheck ? after : doc.before;

    EXPECT_EQ(doc.cache.checkDue(doc.name, requestMoment), c.checkDue);
    const http::CachedDocument *found = doc.cache.find(doc.name, requestMoment);
    EXPECT_EQ(found != nullptr, c.served);
    if (found)
        EXPECT_EQ(found->content, "first");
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
    KeptDocument doc;
    const quint64 early = doc.cache.moment();
    const quint64 late = doc.cache.moment();
    ASSERT_NE(doc.cache.find(doc.name, late), nullptr);   // checks now, after both reads
    doc.change();
    EXPECT_FALSE(doc.cache.checkDue(doc.name, early));
    EXPECT_NE(doc.cache.find(doc.name, early), nullptr);
    EXPECT_EQ(doc.cache.find(doc.name, doc.cache.moment()), nullptr);
    EXPECT_FALSE(doc.cache.checkDue(doc.name, doc.cache.moment()));   // dropped: nothing left to check
}

} // namespace

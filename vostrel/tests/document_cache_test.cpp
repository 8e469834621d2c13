// The document cache looks at a kept document's file once per turn: the requests of one turn
// share the look, and the next turn sees a file changed meanwhile.
#include "http/document_cache.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct KeptDocument {
    QTemporaryDir dir;
    QByteArray name = QFile::encodeName(dir.filePath("doc.htm"));
    http::DocumentCache cache;

    void write(const std::string &text) { std::ofstream(name.constData(), std::ios::trunc) << text; }
    KeptDocument() {
        write("first");
        struct stat st;
        ::stat(name.constData(), &st);
        cache.keep(name, st, "first");
    }
};

TEST(DocumentCache, AChangedFileIsSeenInTheNextTurnAndOutsideTurns) {
    struct Case {
        const char *what;
        quint64 lookedAtIn, askedIn;
        bool stillKept;
    } cases[] = {
        {"same turn: the look is shared", 7, 7, true},
        {"next turn: looked at again", 7, 8, false},
        {"outside a turn: always looked at", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KeptDocument doc;
        ASSERT_NE(doc.cache.find(doc.name, c.lookedAtIn), nullptr);
        doc.write("second, longer");
        http::CachedDocument *found = doc.cache.find(doc.name, c.askedIn);
        EXPECT_EQ(found != nullptr, c.stillKept);
        if (found)
            EXPECT_EQ(found->content, "first");
    }
}

} // namespace

/*
 * Follows a request path to an open file: the path is cleaned into a document name or refused, the
 * name opens only if it leads to a regular file under the root, and its ending picks the content
 * type. Names are checked as plain text in a table. Opening runs against a real temporary tree,
 * because links, folders and pipes only show their effect once the file system resolves them.
 */
#include "http/document_path.h"

#include "test_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

struct NameCase {
    const char *name;
    QByteArray path;
    std::optional<QByteArray> document;   // nothing: the not-found answer
};

class DocumentName : public ::testing::TestWithParam<NameCase> {};

// An empty optional equals only another empty one, so a refusal cannot pass for an empty name.
TEST_P(DocumentName, CleansOrRefuses) {
    const NameCase &c = GetParam();
    EXPECT_EQ(http::documentName(c.path, "index.htm"), c.document) << c.name;
}

const std::optional<QByteArray> Refused;

// Dots and slashes are judged after decoding, so "/%2E%2E/x" is refused like a literal dot-dot.
// Decoding runs once: in "/%252e%252e/x" each %25 becomes a percent sign and the "2e" behind it
// stays text. In "/%%2e%2e/x" the first percent has no two hex digits behind it and stays, which
// makes the segment "%..", an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentName,
    ::testing::Values(
        NameCase{"plain", "/a/b.htm", QByteArray("/a/b.htm")},
        NameCase{"root gets the default document", "/", QByteArray("/index.htm")},
        NameCase{"folder gets the default document", "/sub/", QByteArray("/sub/index.htm")},
        NameCase{"no leading slash", "a.htm", QByteArray("/a.htm")},
        NameCase{"percent-encoded space", "/my%20file.htm", QByteArray("/my file.htm")},
        NameCase{"percent-encoded GBK name", "/%B3%C9%BC%A8.htm", QByteArray("/\xB3\xC9\xBC\xA8.htm")},
        NameCase{"double slash stays inside", "//etc/passwd", QByteArray("//etc/passwd")},
        NameCase{"three dots are a name", "/.../x", QByteArray("/.../x")},
        NameCase{"dot-dot", "/../etc/passwd", Refused},
        NameCase{"dot-dot inside", "/a/../../x", Refused},
        NameCase{"dot-dot at the end", "/a/..", Refused},
        NameCase{"single dot", "/./a.htm", Refused},
        NameCase{"encoded dot-dot", "/%2e%2e/etc/passwd", Refused},
        NameCase{"encoded dot-dot upper case", "/%2E%2E/x", Refused},
        NameCase{"half-encoded dot-dot", "/.%2e/x", Refused},
        NameCase{"encoded slash", "/..%2fetc/passwd", Refused},
        NameCase{"encoded slash alone", "/a%2Fb", Refused},
        NameCase{"backslash", "/..\\..\\x", Refused},
        NameCase{"encoded backslash", "/..%5c..%5cx", Refused},
        NameCase{"encoded NUL", "/index.htm%00.txt", Refused},
        NameCase{"encoded control byte", "/a%0d%0ab", Refused},
        NameCase{"encoded percent", "/100%25.htm", QByteArray("/100%.htm")},
        NameCase{"percent without hex digits is itself", "/100%.htm", QByteArray("/100%.htm")},
        NameCase{"percent before non-hex", "/a%zz", QByteArray("/a%zz")},
        NameCase{"escape cut by the end", "/a%2", QByteArray("/a%2")},
        NameCase{"decoded once only", "/%252e%252e/x", QByteArray("/%2e%2e/x")},
        NameCase{"lone percent then escape", "/%%2e%2e/x", QByteArray("/%../x")}),
    RowName());

TEST(OpenDocument, OnlyRegularFilesInsideTheDirectory) {
    QTemporaryDir base;
    const QByteArray root = base.path().toLocal8Bit() + "/www";
    ASSERT_TRUE(QDir().mkpath(base.path() + "/www/sub"));
    QFile(base.path() + "/www/in.htm").open(QIODevice::WriteOnly);
    QFile secret(base.path() + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    ASSERT_EQ(::symlink((base.path() + "/secret.txt").toLocal8Bit().constData(), (root + "/out.txt").constData()), 0);
    // A relative target is resolved from the link's own folder, so this too ends at
    // base/secret.txt.
    ASSERT_EQ(::symlink("../secret.txt", (root + "/rel.txt").constData()), 0);
    ASSERT_EQ(::symlink("in.htm", (root + "/alias.htm").constData()), 0);
    ASSERT_EQ(::symlink("..", (root + "/up").constData()), 0);
    // A blocking read-only open of a pipe waits for a writer, so it would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((root + "/fifo").constData(), 0600), 0);
    const QByteArray canonical = http::canonicalDirectory(root);

    // A read-only open succeeds on a folder too, so refusing "/sub" takes a look at the file type.
    struct Row { const char *name; bool opens; } rows[] = {
        {"/in.htm", true}, {"/alias.htm", true}, {"/out.txt", false}, {"/rel.txt", false},
        {"/up/secret.txt", false}, {"/sub", false}, {"/fifo", false}, {"/missing", false},
    };
    for (const Row &row : rows) {
        struct stat st;
        const int fd = http::openDocument(root + row.name, canonical, &st);
        EXPECT_EQ(fd >= 0, row.opens) << row.name;
        if (fd >= 0)
            ::close(fd);
    }
    struct stat st;
    // The same file opened in the table above, so only the empty directory can cause this refusal.
    EXPECT_EQ(http::openDocument(root + "/in.htm", QByteArray(), &st), -1) << "a directory that does not exist";
}

TEST(ContentType, ByEndingAnyCase) {
    struct Row { const char *name, *type; } rows[] = {
        {"/a.htm", "text/html"}, {"/a.HTML", "text/html"}, {"/a.gif", "image/gif"}, {"/a.bmp", "image/bmp"},
        {"/a.JPG", "image/jpeg"}, {"/a.jpeg", "image/jpeg"}, {"/a.txt", "text/plain"},
        {"/a.png", "application/binary"}, {"/noext", "application/binary"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(http::contentTypeFor(row.name), row.type) << row.name;
}

} // namespace

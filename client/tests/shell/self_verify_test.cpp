/*
 * Checks on small temporary files that sealing makes a file verify as intact, that sealing again
 * changes nothing, and that changed, extended or missing files do not pass.
 */
#include "self_verify.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Uses the same name each time, so a second call in one directory replaces the content. The file
// is closed on return, before it is verified.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content) {
    const QString path = dir.filePath("program");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(SelfVerify, SealedFileIsIntactAndResealingReplacesTheSeal) {
    QTemporaryDir dir;
    // The literal is split because E is a hex digit and would be read as part of the \x7F escape.
    const QString path = writeFile(dir, QByteArray(5000, 'x') + "\x7F" "ELF");
    EXPECT_EQ(seal::verifyFile(path), seal::Verdict::Unsealed);
    ASSERT_TRUE(seal::sealFile(path));
    const QByteArray sealed = readFile(path);
    EXPECT_EQ(seal::verifyFile(path), seal::Verdict::Intact);
    ASSERT_TRUE(seal::sealFile(path));
    EXPECT_EQ(readFile(path), sealed);
}

TEST(SelfVerify, AnyChangedByteIsFound) {
    QTemporaryDir dir;
    const QByteArray program = QByteArray(3000, 'p');
    const QString path = writeFile(dir, program);
    ASSERT_TRUE(seal::sealFile(path));
    const QByteArray sealed = readFile(path);
    // Covers the first, a middle and the last program byte, then the last byte of the seal and one
    // inside it, at 3000 + 5.
    for (const qsizetype at : {qsizetype(0), qsizetype(1500), program.size() - 1, sealed.size() - 1, program.size() + 5}) {
        QByteArray changed = sealed;
        changed[at] = char(changed[at] ^ 0x01);
        writeFile(dir, changed);
        EXPECT_NE(seal::verifyFile(path), seal::Verdict::Intact) << at;
    }
    writeFile(dir, sealed + "appended");
    EXPECT_NE(seal::verifyFile(path), seal::Verdict::Intact);
    EXPECT_EQ(seal::verifyFile(dir.filePath("missing")), seal::Verdict::Unreadable);
    EXPECT_FALSE(seal::explain(seal::Verdict::Modified, path).contains('\n'));
}

} // namespace
} // namespace tavrin

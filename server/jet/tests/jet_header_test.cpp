#include "jet_format.h"
#include "jet_header.h"
#include "score_database.h"

#include <glib.h>   // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::jet;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The password as the engine checks it, decoded from the page that libmdb has already
// stripped of its RC4 layer: 40 bytes at 0x42 masked with the whole days of the
// creation date at 0x72, UTF-16LE up to the first NUL.
QString passwordThroughLibmdb(const QString &path) {
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return QStringLiteral("<not opened>");
    const QByteArray page(reinterpret_cast<const char *>(mdb->pg_buf), kPageSize);
    mdb_close(mdb);
    const auto days = quint32(qint32(std::trunc(getDouble(page, 0x72))));
    QString password;
    for (int i = 0; i < 40; i += 2) {
        const quint16 unit = quint16((quint8(page[0x42 + i]) ^ quint8(days >> (8 * (i % 4)))) |
                                     (quint8(page[0x43 + i]) ^ quint8(days >> (8 * ((i + 1) % 4))))
                                         << 8);
        if (unit == 0)
            break;
        password.append(QChar(unit));
    }
    return password;
}

TEST(JetHeader, PasswordReadsBackThroughLibmdbAndOurReader) {
    const char *passwords[] = {"plumtea", "", "other", "密码2026", "abcdefghijklmnopqrst"};
    QTemporaryDir dir;
    for (const char *utf8 : passwords) {
        const QString password = QString::fromUtf8(utf8);
        const QString path = dir.filePath("p.mdb");
        QString error;
        ASSERT_TRUE(writeScoreDatabase(path, {}, password, &error)) << error.toStdString();
        EXPECT_EQ(passwordThroughLibmdb(path), password) << utf8;
        bool ok = false;
        EXPECT_EQ(readPassword(readFile(path), &ok), password) << utf8;
        EXPECT_TRUE(ok);
    }
}

TEST(JetHeader, ReadsThePasswordOfAnotherWritersFiles) {
    bool ok = false;
    EXPECT_EQ(readPassword(readFile(JET_FIXTURES "/sample_scores.mdb"), &ok), "plumtea");
    EXPECT_TRUE(ok);
    EXPECT_EQ(readPassword(readFile(JET_FIXTURES "/sample_wrongpw.mdb"), &ok), "other");
    EXPECT_EQ(passwordThroughLibmdb(JET_FIXTURES "/sample_wrongpw.mdb"), "other");
}

TEST(JetHeader, MasksTheSameWayAsAnotherWriter) {
    // Outside the password and the date, our header equals the other writer's byte for
    // byte, masked area included.
    const QByteArray theirs = readFile(JET_FIXTURES "/sample_scores.mdb").left(kPageSize);
    const QByteArray ours = buildHeaderPage(45000.5, "plumtea");
    for (int i = 0; i < 0x0E00; ++i) {
        if ((i >= 0x42 && i < 0x6A) || (i >= 0x72 && i < 0x7A))
            continue;
        EXPECT_EQ(quint8(ours[i]), quint8(theirs[i])) << "offset " << i;
    }
}

TEST(JetHeader, RefusesPagesThatAreNoJetHeader) {
    bool ok = true;
    readPassword(QByteArray(kPageSize, '\0'), &ok);
    EXPECT_FALSE(ok);
    readPassword(QByteArray("Standard Jet DB"), &ok);
    EXPECT_FALSE(ok);
}

TEST(JetHeader, RefusesPasswordsJetCannotHold) {
    QByteArray file;
    QString error;
    EXPECT_FALSE(buildScoreDatabase({}, QString(21, 'x'), &file, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(buildScoreDatabase({}, QString("a") + QChar(0) + "b", &file, &error));
}

} // namespace

/*
 * Loads the sample databases and expected CSV texts and makes altered copies of them. The altering
 * functions take the bytes by value, so a test can read a sample once and derive several variants
 * from it, then store each with writeFile and open it by path. Failed reads, writes and lookups
 * throw, which ends the running test as failed.
 */
#include "jet_fixtures.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace pelund::test {
namespace {

constexpr int kHeaderStart = 0x18;
constexpr int kHeaderLength = 128;
// Both offsets count from the start of the file and lie in the encrypted range 0x18 to 0x97: the
// password takes 0x42 to 0x69, the date 0x72 to 0x79.
constexpr int kPasswordOffset = 0x42;
constexpr int kCreationDateOffset = 0x72;

// The header's RC4 layer (key C7 DA 39 6B); applying it twice gives the original bytes.
void rc4HeaderLayer(QByteArray &file) {
    const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < kHeaderLength; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        file[kHeaderStart + n] = static_cast<char>(file[kHeaderStart + n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

} // namespace

QString fixturePath(const QString &name) { return QStringLiteral(PELUND_FIXTURES "/") + name; }

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QByteArray expectedCsv(const QString &sample, const QString &order) {
    return readFile(fixturePath(QStringLiteral("expected/%1.by_%2.csv").arg(sample, order)));
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QByteArray withStoredPassword(QByteArray file, const QString &password) {
    // Date and password can only be read and set in the plain header; the second call at the end
    // encrypts it again.
    rc4HeaderLayer(file);
    double created;
    std::memcpy(&created, file.constData() + kCreationDateOffset, sizeof created);
    // The whole days of the creation date, as 32 bits, form the mask; its four bytes repeat along
    // the password field.
    const auto mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(created)));
    // Covers 20 UTF-16 units, low byte first. Shorter passwords are padded with zeros and longer
    // ones cut. For "x", byte 0 is 0x78 and the other 39 are 0 before masking, so an empty
    // password stores the bare mask.
    for (int i = 0; i < 40; ++i) {
        const int unit = i / 2;
        const char16_t ch = unit < password.size() ? password[unit].unicode() : 0;
        const auto plain = static_cast<unsigned char>(i % 2 ? ch >> 8 : ch & 0xFF);
        file[kPasswordOffset + i] = static_cast<char>(plain ^ ((mask >> (8 * (i % 4))) & 0xFF));
    }
    rc4HeaderLayer(file);
    return file;
}

QByteArray withColumnRenamed(QByteArray file, const QString &from, const QString &to) {
    const QByteArray a(reinterpret_cast<const char *>(from.utf16()), from.size() * 2);
    const QByteArray b(reinterpret_cast<const char *>(to.utf16()), to.size() * 2);
    // Only the first match is replaced, and the equal length keeps every later offset in the file
    // valid.
    const qsizetype at = file.indexOf(a);
    if (at < 0 || a.size() != b.size())
        throw std::runtime_error("column name not found");
    file.replace(at, a.size(), b);
    return file;
}

} // namespace pelund::test

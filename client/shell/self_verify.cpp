/*
 * Seals a program file with a digest trailer and later checks that trailer. Sealing and verifying
 * split the file with the same helpers and compute the trailer with the same function, so both
 * agree on where the program ends and what is hashed.
 */
#include "self_verify.h"

#include <QCryptographicHash>
#include <QFile>

namespace tavrin::seal {
namespace {

const QByteArray kMarker("\nTAVRIN-SEAL-SHA256:");
constexpr int kDigestHexLength = 64;
const qsizetype kTrailerLength = kMarker.size() + kDigestHexLength;

// Looks only for the marker at its fixed distance from the end; whether the digest after it
// matches is left to verifyFile.
bool hasTrailer(const QByteArray &file) {
    return file.size() >= kTrailerLength && file.sliced(file.size() - kTrailerLength).startsWith(kMarker);
}

QByteArray withoutTrailer(const QByteArray &file) {
    return hasTrailer(file) ? file.first(file.size() - kTrailerLength) : file;
}

} // namespace

QByteArray trailerFor(const QByteArray &program) {
    return kMarker + QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex();
}

bool sealFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Dropping an earlier trailer first keeps sealing repeatable: the digest covers the program
    // alone, and the file does not grow with each run.
    const QByteArray program = withoutTrailer(file.readAll());
    const QByteArray trailer = trailerFor(program);
    return file.resize(program.size()) && file.seek(program.size()) && file.write(trailer) == trailer.size();
}

Verdict verifyFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::Unreadable;
    const QByteArray content = file.readAll();
    if (!hasTrailer(content))
        return Verdict::Unsealed;
    const QByteArray program = withoutTrailer(content);
    return content.endsWith(trailerFor(program)) ? Verdict::Intact : Verdict::Modified;
}

QString explain(Verdict verdict, const QString &path) {
    switch (verdict) {
    case Verdict::Intact:
        return {};
    case Verdict::Unsealed:
        return QStringLiteral("%1: the program carries no build seal; refusing to start.").arg(path);
    case Verdict::Modified:
        return QStringLiteral("%1: the program has been modified since it was built; refusing to start.").arg(path);
    case Verdict::Unreadable:
        return QStringLiteral("%1: the program cannot read its own file to verify it; refusing to start.").arg(path);
    }
    return {};
}

} // namespace tavrin::seal

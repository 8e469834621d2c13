#pragma once
// The program checks at start that its executable is the one that was built: the build appends
// a digest of the file to its end (the seal), and the start compares it with the file's bytes.
#include <QByteArray>
#include <QString>

namespace tavrin::seal {

enum class Verdict { Intact, Unsealed, Modified, Unreadable };

// The bytes appended to a program: a marker and the SHA-256 digest of what precedes it, in hex.
QByteArray trailerFor(const QByteArray &program);

// Appends the seal, replacing an earlier one; false when the file cannot be rewritten.
bool sealFile(const QString &path);
Verdict verifyFile(const QString &path);

// One line for the user explaining a verdict other than Intact.
QString explain(Verdict verdict, const QString &path);

} // namespace tavrin::seal

#pragma once
// Turns a request path into a document inside the document directory, or into nothing.
// Whatever the spelling, a document outside the directory is never opened.
#include <QByteArray>

#include <optional>

#include <sys/stat.h>

namespace http {

// The document's name relative to the directory: the path percent-decoded, with `defaultDoc`
// appended when it ends in "/". Nothing (→ the not-found answer) when the decoded path holds a
// "." or ".." segment, a backslash, a control byte (NUL included), an encoded "/", or a "%" not
// followed by two hexadecimal digits.
std::optional<QByteArray> documentName(const QByteArray &requestPath, const QByteArray &defaultDoc);

// Opens `fileName` (the directory followed by a document name) for reading and returns its
// descriptor and `st`, or -1 when it is not a regular file or when the file actually opened
// (symbolic links resolved) lies outside `canonicalDocDir` (the directory with every link
// resolved, no trailing "/").
int openDocument(const QByteArray &fileName, const QByteArray &canonicalDocDir, struct stat *st);

// The directory with every symbolic link resolved; empty when it does not exist.
QByteArray canonicalDirectory(const QByteArray &docDir);

// Content type by the ending of the document name, any letter case.
QByteArray contentTypeFor(const QByteArray &name);

} // namespace http

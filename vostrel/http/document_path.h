#pragma once
// Turns a request path into a document inside the document directory, or into nothing.
// Whatever the spelling, a document outside the directory is never opened.
#include <QByteArray>

#include <optional>

#include <sys/stat.h>

namespace http {

// The request path decoded once, as every address of the server is matched: it starts with "/"
// (one is put in front when missing); "%" and two hexadecimal digits stand for that byte, any
// other "%" for itself. Nothing (→ the not-found answer) when it holds a "." or ".." segment, a
// backslash, a control byte (NUL included), or an encoded "/".
std::optional<QByteArray> decodedPath(const QByteArray &requestPath);

// The document's name relative to the directory: the decoded path, with `defaultDoc` appended
// when it ends in "/".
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

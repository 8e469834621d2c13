#pragma once
// The contest text as the server sends it: GBK bytes that the English edition accepts.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tavrin::server {

// Turns the bytes of a text file (GBK or UTF-8, with or without a byte-order mark) into the
// contest text. Line breaks and tabs become single spaces, because the client gives every byte
// a cell of its own but does not count line breaks, which would leave its page count short.
// Refuses, with a reason in `error`, an empty text, control bytes, and any double-byte character.
std::optional<QByteArray> prepareContestText(const QByteArray &fileBytes, QString *error);

// Reads and prepares a text file; a file that cannot be read gives its reason in `error`.
std::optional<QByteArray> loadContestText(const QString &path, QString *error);

// A plain English practice text, so the server is usable without a file.
QByteArray sampleContestText();

} // namespace tavrin::server

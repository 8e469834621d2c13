#pragma once
// The contest text as the server sends it: GBK bytes that the contest's edition accepts.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tavrin::server {

// An English contest takes single-byte texts only, as every client does; a Chinese contest also
// takes double-byte GBK characters, which only clients of the Chinese edition accept.
enum class Edition { English, Chinese };
QString editionName(Edition edition); // 英文版, 中文版

// Turns the bytes of a text file (GBK or UTF-8, with or without a byte-order mark) into the
// contest text. Line breaks and tabs become single spaces, because the client gives every byte
// a cell of its own but does not count line breaks, which would leave its page count short.
// Refuses, with a reason in `error`, an empty text and control bytes; an English contest refuses
// any double-byte character, a Chinese one a byte that is no GBK character and the bytes the text
// transfer keeps for its markers.
std::optional<QByteArray> prepareContestText(const QByteArray &fileBytes, QString *error,
                                             Edition edition = Edition::English);

// The same for text that is GBK already (a kept contest's text, a switch of edition): its bytes
// are never taken for UTF-8. A prepared text comes back unchanged when the edition takes it.
std::optional<QByteArray> checkContestText(const QByteArray &gbkText, QString *error, Edition edition);

// Reads and prepares a text file; a file that cannot be read gives its reason in `error`.
std::optional<QByteArray> loadContestText(const QString &path, QString *error, Edition edition = Edition::English);

// Characters as the client counts them: a double-byte character is one.
int textCharacters(const QByteArray &text);

// A practice text of the edition, so the server is usable without a file; the teacher sees it
// named kSampleTextSource.
QByteArray sampleContestText(Edition edition = Edition::English);
inline const QString kSampleTextSource = QStringLiteral("示例文本");

} // namespace tavrin::server

#pragma once
#include <QByteArray>

#include <optional>

namespace http {

// The listening port named by the host's text: a text that begins with a digit is a decimal
// number (its leading digits); any other text is trimmed and looked up as a TCP service name.
// Nothing when the text is empty, 32 characters or longer, names no service, or is a number
// beyond 65535.
std::optional<quint16> portFromText(const QByteArray &text);

} // namespace http

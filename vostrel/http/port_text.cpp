/*
 * Turns a port setting into a number, either from its leading digits or through the system's
 * service database.
 */
#include "port_text.h"

#include <netdb.h>
#include <netinet/in.h>

namespace http {

std::optional<quint16> portFromText(const QByteArray &text) {
    if (text.isEmpty() || text.size() >= 32)
        return std::nullopt;
    if (text.at(0) >= '0' && text.at(0) <= '9') {
        int value = 0;
        // Stops at the first non-digit, so "8080x" gives 8080; checking after each digit keeps the
        // value far from int overflow.
        for (char c : text) {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + (c - '0');
            if (value > 65535)
                return std::nullopt;
        }
        return static_cast<quint16>(value);
    }
    const QByteArray name = text.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // getservbyname_r keeps a second server's look-up from clobbering a shared result.
    struct servent entry;
    struct servent *found = nullptr;
    char scratch[4096];
    // An unknown name can return 0 with a null result, so both are tested.
    if (getservbyname_r(name.constData(), "tcp", &entry, scratch, sizeof scratch, &found) != 0 ||
        !found)
        return std::nullopt;
    return static_cast<quint16>(ntohs(static_cast<uint16_t>(found->s_port)));
}

} // namespace http

#pragma once
// What the command dispatcher needs of the text transfer channel.
#include <QByteArray>
#include <optional>

namespace tavrin {

class TextSource {
public:
    virtual ~TextSource() = default;
    // Starts a new, empty TransferStream (replacing any earlier one) and asks the server for the text.
    virtual void requestText() = 0;
    // TransferStream's content, freeing the stream; nullopt when no stream exists.
    virtual std::optional<QByteArray> takeText() = 0;
    // True from the request until the end marker (or a failure).
    virtual bool receiving() const = 0;
    // Closes the transfer connection and drops any stream.
    virtual void close() = 0;
};

} // namespace tavrin

#pragma once
// Separates the transfer channel's markers from the text, one read at a time. A marker counts
// wherever its three bytes fall, also behind text in the same read or split over two reads; the
// bytes that might begin a marker wait for the next read.
#include <QByteArray>

namespace tavrin {

struct TransferRead {
    QByteArray text;    // bytes to append to TransferStream, in order
    bool ended = false; // the end marker came; whatever followed it in the read is not text
};

class TransferParser {
public:
    TransferRead feed(const QByteArray &read);
    // The held-back bytes (a lone A1, or A1 AC): text after all once no marker can follow.
    QByteArray flush();
    void reset() { held_.clear(); }

private:
    QByteArray held_;
};

} // namespace tavrin

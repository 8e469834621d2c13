/*
 * Sorts incoming bytes into text and markers. feed puts the bytes held from the last read in front
 * of the new ones, drops probes and stops at the end marker.
 */
#include "transfer_parser.h"

#include "wire_constants.h"

namespace tavrin {

TransferRead TransferParser::feed(const QByteArray &read) {
    const QByteArray data = held_ + read;
    held_.clear();
    TransferRead result;
    const char lead = wire::kTransferEnd[0];
    const QByteArray separator = wire::kTransferEnd.left(2);
    qsizetype i = 0;
    while (i < data.size()) {
        const qsizetype next = data.indexOf(lead, i);
        if (next < 0) {
            result.text += data.mid(i);
            break;
        }
        result.text += data.mid(i, next - i);
        const QByteArray candidate = data.mid(next, wire::kTransferEnd.size());
        if (candidate.size() < wire::kTransferEnd.size() && separator.startsWith(candidate)) {
            held_ = candidate; // the read ends inside what may be a marker
            break;
        }
        if (candidate == wire::kTransferEnd) {
            result.ended = true;
            break;
        }
        // Only positions of the end marker's lead byte are examined, so a probe has to begin with
        // that byte too.
        if (candidate == wire::kTransferProbe) {
            i = next + candidate.size();
            continue;
        }
        // No marker: just the lead byte becomes text, as a marker may start at the very next byte.
        result.text += lead;
        i = next + 1;
    }
    return result;
}

QByteArray TransferParser::flush() {
    QByteArray held;
    held.swap(held_);
    return held;
}

} // namespace tavrin

/*
 * Registers the event type on first use and cuts the token out of the carried bytes.
 */
#include "copy_data_event.h"

namespace tavrin {

QEvent::Type CopyDataEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QByteArray CopyDataEvent::token() const {
    // A negative count becomes 0 and yields an empty token.
    const qsizetype limit = qBound(qsizetype(0), qsizetype(byteCount_), data_.size());
    const QByteArray counted = data_.left(limit);
    const qsizetype zero = counted.indexOf('\0');
    return zero < 0 ? counted : counted.left(zero);
}

} // namespace tavrin

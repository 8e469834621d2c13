/*
 * Screens report fields for byte sequences that the frame format reserves.
 */
#include "report_fields.h"

#include "wire_constants.h"

namespace tavrin {

bool holdsFrameBytes(const QByteArray &field) {
    return field.contains(wire::kFrameMark) || field.contains(wire::kFieldSeparator);
}

} // namespace tavrin

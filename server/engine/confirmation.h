#pragma once
// The text the contestant sees when the server confirms a result (field 1 of command 9).
#include "result_record.h"

#include <QByteArray>

namespace tavrin::server {

// GBK; never holds the byte pairs of the frame mark or separator, so it travels as one field.
QByteArray confirmationText(const ResultRecord &record);

} // namespace tavrin::server

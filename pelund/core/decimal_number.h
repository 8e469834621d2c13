#pragma once
// Plain decimal numbers, read without a general number parser: the score table is full of them.
#include <QByteArrayView>

#include <optional>

namespace pelund {

// A plain decimal number ("100", "85.25", "-3": a minus at most, no leading zero, no exponent,
// at most 15 digits) and its value, the double nearest to it as any exact decimal parser gives
// it. Nothing for any other text ("007", "+5", "1e3", " 5", "99.7%").
std::optional<double> plainDecimalNumber(QByteArrayView text);

} // namespace pelund

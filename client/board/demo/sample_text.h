#pragma once
// A built-in contest text for the board demo and the benchmark: plain English over several pages.
#include <QByteArray>

namespace tavrin {

QByteArray sampleContestText();

} // namespace tavrin

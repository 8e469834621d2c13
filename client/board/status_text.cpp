#include "status_text.h"

#include "gbk.h"

namespace tavrin {

StatusText::StatusText(QWidget *parent) : QLabel(parent) {}

StatusText::StatusText(const QByteArray &bytes, QWidget *parent) : QLabel(parent) { setBytes(bytes); }

void StatusText::setBytes(const QByteArray &bytes) {
    if (bytes == bytes_)
        return;   // the counters are rewritten on every keystroke; skip the relayout
    bytes_ = bytes;
    setText(gbk::toDisplay(bytes));
}

std::optional<int> StatusText::number() const { return parseDecimal(bytes_); }

void StatusText::setNumber(int value) { setBytes(QByteArray::number(value)); }

std::optional<int> parseDecimal(const QByteArray &bytes) {
    bool ok = false;
    const int value = bytes.toInt(&ok, 10);
    // toInt also accepts surrounding blanks; a status text is only ever the bare number.
    if (!ok || bytes.trimmed().size() != bytes.size())
        return std::nullopt;
    return value;
}

} // namespace tavrin

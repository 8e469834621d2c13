/*
 * Measures GBK bytes, two for a Chinese character, and answers Invalid, never Intermediate, so
 * QLineEdit drops the edit.
 */
#include "gbk_field_validator.h"

#include "gbk.h"

namespace tavrin {

QValidator::State GbkFieldValidator::validate(QString &input, int &) const {
    if (digitsOnly_)
        for (const QChar c : input)
            if (c < '0' || c > '9')
                return Invalid;
    return gbk::fromDisplay(input).size() <= maxBytes_ ? Acceptable : Invalid;
}

} // namespace tavrin

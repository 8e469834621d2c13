#pragma once
// Keeps an edit's text within a number of GBK bytes (the unit the wire counts), optionally
// digits only; typing or pasting past the limit is refused like an edit's maximum length.
#include <QValidator>

namespace tavrin {

class GbkFieldValidator : public QValidator {
    Q_OBJECT
public:
    GbkFieldValidator(int maxBytes, bool digitsOnly, QObject *parent = nullptr)
        : QValidator(parent), maxBytes_(maxBytes), digitsOnly_(digitsOnly) {}
    State validate(QString &input, int &pos) const override;

private:
    int maxBytes_;
    bool digitsOnly_;
};

} // namespace tavrin

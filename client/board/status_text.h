#pragma once
// A status field of the main window that keeps its text as GBK bytes, so that whoever reads it
// back gets exactly the bytes that were written; the label only shows their decoded form.
#include <QByteArray>
#include <QLabel>
#include <optional>

namespace tavrin {

class StatusText : public QLabel {
    Q_OBJECT
public:
    explicit StatusText(QWidget *parent = nullptr);
    StatusText(const QByteArray &bytes, QWidget *parent);

    QByteArray bytes() const { return bytes_; }
    void setBytes(const QByteArray &bytes);

    // The text as a decimal number; empty when it is not one (for instance a design caption).
    std::optional<int> number() const;
    void setNumber(int value);

private:
    QByteArray bytes_;
};

// Decimal text of the whole bytes (optional sign, digits only); empty otherwise or on overflow.
std::optional<int> parseDecimal(const QByteArray &bytes);

} // namespace tavrin

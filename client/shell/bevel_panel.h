#pragma once
// A panel filled with its colour and edged by a lowered outer and a raised inner bevel.
#include <QColor>
#include <QWidget>

namespace tavrin {

class BevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget *parent = nullptr, const QColor &color = QColor(212, 208, 200));
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

} // namespace tavrin

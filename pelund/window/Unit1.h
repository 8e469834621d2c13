#pragma once
// Tmaincj: the score window. A read-only grid over the score table in ranking or number order,
// with print preview, text export and Excel export of the list as shown.
#include "score_query.h"

#include <QColor>
#include <QDialog>

class QFileDialog;
class QFrame;
class QGroupBox;
class QPushButton;
class QModelIndex;
class QRadioButton;
class QStyleOptionViewItem;
class QTableView;

namespace pelund {

inline const QColor kOddRecordColour(239, 254, 247);  // pale green
inline const QColor kEvenRecordColour(249, 244, 245); // pale rose grey

class ScoreModel;
class TDBGridToExcel;

class Tmaincj : public QDialog {
    Q_OBJECT
public:
    explicit Tmaincj(ScoreSource source, QWidget *parent = nullptr);
    ~Tmaincj() override;

    // Opens the database in ranking order. On failure shows the database warning and returns
    // false: the window is then not to be shown.
    bool FormCreate();

    const ScoreModel &query() const { return *ADOQuery1; }

    // Grid cell painting: rows alternate by record number (the 1-based position in the current
    // order); the selected row keeps the standard selection look.
    void DBGrid1DrawColumnCell(QStyleOptionViewItem &cell, const QModelIndex &index) const;
    TDBGridToExcel &gridToExcel() { return *DBGridToExcel1; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void RadioButton1Click();
    void RadioButton2Click();
    void Button1Click();
    void Button2Click();
    void excelClick();
    void Button3Click();

    void buildControls();
    bool reopen(ScoreOrder order, QByteArray *error);
    void showOrder(ScoreOrder order);
    void selectRecord(int row);
    const ScoreTable *openTableOrReport();

    ScoreSource source_;
    ScoreModel *ADOQuery1;
    QFrame *Panel1 = nullptr;
    QTableView *DBGrid1 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *button1 = nullptr;
    QPushButton *excel = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *button3 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QFileDialog *SaveDialog1 = nullptr;
    TDBGridToExcel *DBGridToExcel1 = nullptr;
};

} // namespace pelund

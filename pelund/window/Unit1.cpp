/*
 * Runs a fixed-size window that lists score records in a grid and offers print preview, text
 * export and Excel export of them. The grid reads from one model, which holds no table while no
 * query is open. A caller constructs the window and then calls FormCreate, which runs the first
 * query; the two radio buttons run it again in another order through showOrder and reopen. Print
 * and text export take the open table straight from the model, while the Excel export walks the
 * grid. Each reopen discards the previous table, so a pointer to it must not be kept across one.
 */
#include "Unit1.h"

#include "DBGridToExcel.h"
#include "message_boxes.h"
#include "pelund_texts.h"
#include "score_model.h"
#include "score_report.h"
#include "text_export.h"

#include "gbk.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>

namespace pelund {
namespace {

constexpr int kRecordHeight = 18;
constexpr int kIndicatorWidth = 12;

// Literals take the same GBK route to the screen as the record texts do.
QString text(const char *utf8) { return gbk::toDisplay(gbk::fromUtf8(utf8)); }

QFont windowFont() { return QFont(QStringLiteral("MS Sans Serif"), 8); }

QIcon scoreWindowIcon() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    {
    // The inner block ends the painter, so drawing is finished before the pixmap is handed to the
    // icon.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(46, 125, 50));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QString::fromUtf8("成"));
    }
    return QIcon(picture);
}

QFrame *loweredPanel(QWidget *parent, const QRect &geometry) {
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

// SP_CustomBase stands for "no picture": a button created without the last argument gets a caption
// only.
QPushButton *button(QWidget *parent, const char *name, const char *caption, const QRect &geometry,
                    QStyle::StandardPixmap picture = QStyle::SP_CustomBase) {
    auto *b = new QPushButton(text(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    if (picture != QStyle::SP_CustomBase)
        b->setIcon(parent->style()->standardIcon(picture));
    return b;
}

// Lets the window colour every data cell before the grid draws it in the standard way.
class CellPainting : public QStyledItemDelegate {
public:
    CellPainting(const Tmaincj &window, QObject *parent) : QStyledItemDelegate(parent), window_(window) {}

protected:
    // The base call comes first because it sets the background brush from the model; run
    // afterwards, it would wipe out the row colour.
    void initStyleOption(QStyleOptionViewItem *cell, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(cell, index);
        window_.DBGrid1DrawColumnCell(*cell, index);
    }

private:
    const Tmaincj &window_;
};

} // namespace

// The model must exist before buildControls attaches it to the grid, and the grid before the
// exporter is pointed at it. No query runs here, so the list stays closed until FormCreate.
Tmaincj::Tmaincj(ScoreSource source, QWidget *parent)
    : QDialog(parent), source_(std::move(source)), ADOQuery1(new ScoreModel(this)) {
    setObjectName(QStringLiteral("maincj"));
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    buildControls();
    DBGridToExcel1 = new TDBGridToExcel(this);
    DBGridToExcel1->DBGrid = DBGrid1;
}

Tmaincj::~Tmaincj() = default;

void Tmaincj::buildControls() {
    setWindowTitle(text("网络Tavrin - 成绩处理模块"));
    // CustomizeWindowHint turns off the default title bar set, leaving just the parts named here:
    // title, system menu and close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(scoreWindowIcon());
    setFont(windowFont());
    setFixedSize(652, 302);

    Panel1 = loweredPanel(this, QRect(0, 0, 652, 233));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    DBGrid1 = new QTableView(Panel1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(2, 2, 648, 229);
    // Setting the model gives the grid a new selection model and its columns, so the selection
    // connection and the column widths below must come after it.
    DBGrid1->setModel(ADOQuery1);
    DBGrid1->setItemDelegate(new CellPainting(*this, DBGrid1));
    // The row header is the grid's indicator column.
    QHeaderView *indicator = DBGrid1->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(kRecordHeight);
    indicator->setFixedWidth(kIndicatorWidth);
    indicator->setSectionsClickable(false);
    // Moves the indicator mark along with the grid's current row. An invalid index has row -1,
    // which the model takes as no current record.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, ADOQuery1,
            [this](const QModelIndex &current) { ADOQuery1->setCurrentRecord(current.row()); });
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setFont(windowFont());
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->horizontalHeader()->setFixedHeight(kRecordHeight + 2);
    QPalette white = DBGrid1->palette();
    white.setColor(QPalette::Base, Qt::white);
    DBGrid1->setPalette(white);
    // The widths add up to 604; with the 12 of the indicator that is 616, which fits in the grid's
    // 648.
    for (int column = 0; column < ColumnCount; ++column)
        DBGrid1->setColumnWidth(column, ScoreModel::columnWidth(column));

    Panel2 = loweredPanel(this, QRect(0, 233, 652, 69));
    Panel2->setObjectName(QStringLiteral("Panel2"));
    button1 = button(Panel2, "button1", "打印成绩", QRect(102, 7, 89, 25), QStyle::SP_FileDialogContentsView);
    excel = button(Panel2, "excel", "Excel处理", QRect(220, 8, 89, 25));
    Button2 = button(Panel2, "Button2", "导出成绩", QRect(340, 7, 89, 25), QStyle::SP_DialogSaveButton);
    button3 = button(Panel2, "button3", "退出处理", QRect(454, 7, 89, 25), QStyle::SP_DialogCloseButton);
    GroupBox1 = new QGroupBox(Panel2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(2, 34, 648, 33);
    RadioButton1 = new QRadioButton(text("按编号顺序"), GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(130, 13, 98, 17);
    RadioButton2 = new QRadioButton(text("按成绩顺序"), GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(378, 13, 98, 17);
    // Checked before the toggled handlers are connected, so building the window starts no query.
    // It matches the ByScore order that FormCreate opens.
    RadioButton2->setChecked(true);

    // The Excel button comes last in the tab order although it stands second in the row.
    setTabOrder(DBGrid1, button1);
    setTabOrder(button1, Button2);
    setTabOrder(Button2, button3);
    setTabOrder(button3, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, excel);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setNameFilter(text("标准文本文件") + QStringLiteral(" (*.txt)"));
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);

    connect(button1, &QPushButton::clicked, this, &Tmaincj::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tmaincj::Button2Click);
    connect(excel, &QPushButton::clicked, this, &Tmaincj::excelClick);
    connect(button3, &QPushButton::clicked, this, &Tmaincj::Button3Click);
    // Only a change of selection reorders: clicking the selected button does nothing.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) { if (on) RadioButton1Click(); });
    // A switch toggles both buttons, one off and one on; testing the flag makes that a single
    // reopen.
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) { if (on) RadioButton2Click(); });
}

// The error text from reopen is not shown here: a fixed warning takes its place, without a parent
// because the window is not yet on screen.
bool Tmaincj::FormCreate() {
    QByteArray error;
    if (!reopen(ScoreOrder::ByScore, &error)) {
        showMessage(nullptr, QMessageBox::Critical, texts::databaseWarningCaption(), texts::databaseWarning());
        return false;
    }
    // On a 1920 by 1080 area at the origin the centres are (959, 539) and (325, 150), so the
    // window moves to (634, 389).
    if (const QScreen *desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    return true;
}

// Writes to error only on failure, and then leaves the model closed and the grid empty instead of
// showing records in the former order.
bool Tmaincj::reopen(ScoreOrder order, QByteArray *error) {
    ADOQuery1->setTable(std::nullopt); // closed until it opens again
    ScoreQueryResult result = openScoreQuery(source_, order);
    if (!result.table) {
        *error = result.error;
        return false;
    }
    ADOQuery1->setTable(std::move(result.table));
    // Replacing the table resets the grid and loses its current row, so the first record is
    // selected again.
    selectRecord(0);
    return true;
}

// After a failure the newly chosen radio button stays checked over an empty list; choosing the
// other one tries the query again.
void Tmaincj::showOrder(ScoreOrder order) {
    QByteArray error;
    if (!reopen(order, &error))
        showErrorReport(this, error);
}

void Tmaincj::DBGrid1DrawColumnCell(QStyleOptionViewItem &cell, const QModelIndex &index) const {
    if (cell.state & QStyle::State_Selected)
        return;
    // Row 0 is record 1 and gets the odd colour, row 1 is record 2 and gets the even one. The
    // colour follows the position, not the record's content.
    const int recordNumber = index.row() + 1;
    cell.backgroundBrush = recordNumber % 2 ? kOddRecordColour : kEvenRecordColour;
}

void Tmaincj::RadioButton1Click() { showOrder(ScoreOrder::ByNumber); }

void Tmaincj::RadioButton2Click() { showOrder(ScoreOrder::ByScore); }

// Rows out of range are ignored, so callers may pass 0, or the row count less one, for an empty
// list. Setting the current index also moves the indicator mark through the selection connection.
void Tmaincj::selectRecord(int row) {
    if (row < 0 || row >= ADOQuery1->rowCount())
        return;
    DBGrid1->setCurrentIndex(ADOQuery1->index(row, 0));
    DBGrid1->selectRow(row);
}

// The table still belongs to the model and the pointer holds until the next setTable. Null means
// the user has already been told, so callers just return.
const ScoreTable *Tmaincj::openTableOrReport() {
    if (!ADOQuery1->table())
        showErrorReport(this, texts::queryClosed());
    return ADOQuery1->table();
}

void Tmaincj::Button1Click() {
    const ScoreTable *table = openTableOrReport();
    if (!table)
        return;
    // Checked before any printer or preview is made; an empty text means that the report can be
    // printed.
    const QByteArray missing = ScoreReport::missingColumnError(*table);
    if (!missing.isEmpty()) {
        showErrorReport(this, missing);
        return;
    }
    selectRecord(0);
    QPrinter printer(QPrinter::HighResolution);
    ScoreReport::setUpPrinter(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("QuickRep1Preview"));
    preview.setWindowTitle(ScoreReport::title());
    // The preview may ask for painting more than once, so the report is printed afresh on each
    // request. The captured table stays valid because the modal preview keeps the order buttons
    // out of reach.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [table](QPrinter *target) { ScoreReport::print(*target, *table); });
    // Maximised; the geometry too, for desktops without a window manager to do it.
    if (const QScreen *desktop = screen())
        preview.setGeometry(desktop->availableGeometry());
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}

void Tmaincj::Button2Click() {
    const ScoreTable *table = openTableOrReport();
    if (!table)
        return;
    // The whole text is formatted before a file name is asked for, so a formatting error appears
    // without the save dialog.
    const TextExport textFile = formatTextExport(*table);
    if (!textFile.error.isEmpty()) {
        showErrorReport(this, textFile.error);
        return;
    }
    selectRecord(ADOQuery1->rowCount() - 1); // the list was read to its last record

    // One warning serves a cancelled dialog, an empty name, a directory and a failed write alike.
    auto saveWarning = [this] {
        showMessage(this, QMessageBox::Warning, texts::saveWarningCaption(), texts::saveWarning());
    };
    SaveDialog1->selectFile(QString());
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().value(0).isEmpty() ||
        QFileInfo(SaveDialog1->selectedFiles().value(0)).isDir()) {
        saveWarning();
        return;
    }
    // An earlier file of that name is replaced without asking, whole or not at all.
    if (!writeFileReplacing(textExportTarget(SaveDialog1->selectedFiles().value(0)), textFile.content))
        saveWarning();
}

void Tmaincj::excelClick() {
    try {
        // ExportError arises when no grid is set, and the constructor sets one. A closed list does
        // not throw: the export shows its own message and returns.
        DBGridToExcel1->RunExport();
    } catch (const ExportError &) {
        // The window ignores what the export reports.
    }
}

void Tmaincj::Button3Click() { close(); }

// QDialog would reject the dialog on Escape, so the key is accepted here and not passed on. Other
// keys keep their standard dialog handling.
void Tmaincj::keyPressEvent(QKeyEvent *event) {
    // Escape does not close this window; only its button and close box do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace pelund

#include "DBGridToExcel.h"

#include "document_opener.h"
#include "message_boxes.h"
#include "score_model.h"
#include "workbook_app.h"

#include "gbk.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <vector>

namespace pelund {
namespace {

constexpr qint64 kMessagesEveryMs = 40;

QFont progressFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(10);
    return font;
}

} // namespace

ExportError::ExportError(const QByteArray &message) : std::runtime_error(message.toStdString()), gbkMessage(message) {}

TDBGridToExcel::TDBGridToExcel(QWidget *owner)
    : QObject(owner), owner_(owner), desktopOpener_(std::make_unique<DesktopDocumentOpener>()) {
    setObjectName(QStringLiteral("DBGridToExcel1"));
    workbookFactory_ = [this] { return std::make_unique<XlsxWorkbookApp>(FileName, *desktopOpener_); };
}

TDBGridToExcel::~TDBGridToExcel() { closeProgressWindow(); }

void TDBGridToExcel::setWorkbookFactory(WorkbookFactory factory) { workbookFactory_ = std::move(factory); }

void TDBGridToExcel::RunExport() {
    if (!DBGrid)
        throw ExportError(gbk::fromUtf8("没有指定数据集，请指定数据集控件！"));
    // A closed query (its order could not be changed) has no records to walk: the transfer
    // could only fail, so it fails before a workbook is made.
    const auto *scores = qobject_cast<const ScoreModel *>(DBGrid->model());
    if (!DBGrid->model() || (scores && !scores->isOpen())) {
        showExcelError();
        return;
    }
    if (ShowProgress)
        ShowProgressWindow();
    if (!OpenExcel()) {
        if (ShowProgress)
            closeProgressWindow();
        return;
    }
    TransferRows();
}

void TDBGridToExcel::ShowProgressWindow() {
    if (ProgressForm)
        return;
    // A window of its own, not a child of the owner: disabling the owner must leave its cancel
    // button working.
    auto *form = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    form->setObjectName(QStringLiteral("ProgressForm"));
    form->setFixedSize(280, 120);
    form->setFont(progressFont());
    form->setStyleSheet(QStringLiteral("#ProgressForm { border: 1px solid palette(dark); }"));

    auto *panel = new QFrame(form);
    panel->setGeometry(1, 1, 278, 118);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);

    ProgressLabel = new QLabel(gbk::toDisplay(gbk::fromUtf8("正在激活Excel，请稍候...")), panel);
    ProgressLabel->move(20, 25);
    ProgressLabel->adjustSize();

    ProgressBar = new QProgressBar(panel);
    ProgressBar->setGeometry(20, 50, 240, 18);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    auto *cancel = new QPushButton(gbk::toDisplay(gbk::fromUtf8("取 消")), panel);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(110, 80, 75, 25);
    connect(cancel, &QPushButton::clicked, this, &TDBGridToExcel::CancelButtonClick);

    const QRect over = owner_ && owner_->isVisible() ? owner_->frameGeometry()
                                                      : QApplication::primaryScreen()->availableGeometry();
    form->move(over.center() - form->rect().center());
    ProgressForm = form;
    form->show();
    form->repaint(); // the label shows while the workbook is being made
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TDBGridToExcel::OpenExcel() {
    ExcelApp = workbookFactory_();
    if (!ExcelApp || !ExcelApp->addWorkbook(Title)) {
        ExcelApp.reset();
        showExcelError();
        return false;
    }
    return true;
}

void TDBGridToExcel::TransferRows() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (owner_)
        owner_->setEnabled(false);
    CancelRequested = false;
    if (ShowProgress && ProgressLabel) {
        ProgressLabel->setText(gbk::toDisplay(gbk::fromUtf8("请等待，正在导出数据...")));
        ProgressLabel->adjustSize();
    }

    QAbstractItemModel *model = DBGrid->model();
    const auto *scores = qobject_cast<const ScoreModel *>(model);
    const QHeaderView *header = DBGrid->horizontalHeader();
    const int columns = model ? model->columnCount() : 0;
    const int records = model ? model->rowCount() : 0;
    // Sheet columns follow the grid's column positions; a hidden column leaves its one empty.
    auto visibleColumn = [&](int position) {
        const int logical = header->logicalIndex(position);
        return DBGrid->isColumnHidden(logical) ? -1 : logical;
    };

    // The texts go to the workbook as GBK: the score grid's as it holds them, another model's
    // display texts encoded.
    QByteArray encoded;
    ScoreFields recordFields;
    int recordRead = -1;
    auto cellText = [&](int row, int logical) -> QByteArrayView {
        if (!scores) {
            encoded = gbk::fromDisplay(model->index(row, logical).data().toString());
            return encoded;
        }
        if (row != recordRead) { // a record's texts are found in one pass
            recordFields = scores->gbkRow(row);
            recordRead = row;
        }
        return recordFields[static_cast<std::size_t>(logical)];
    };

    std::vector<int> shownColumns(static_cast<std::size_t>(columns)); // by position; -1 hidden
    for (int position = 0; position < columns; ++position)
        shownColumns[static_cast<std::size_t>(position)] = visibleColumn(position);
    bool ok = true;
    for (int position = 0; ok && position < columns; ++position) {
        const int logical = shownColumns[static_cast<std::size_t>(position)];
        if (logical >= 0) {
            const QString title = model->headerData(logical, Qt::Horizontal).toString();
            ok = ExcelApp->setCell(1, position + 1, gbk::fromDisplay(title));
        }
    }

    // The grid keeps its record; it is not repainted while the records are read.
    const QPersistentModelIndex current = DBGrid->currentIndex();
    DBGrid->setUpdatesEnabled(false);
    if (ShowProgress && ProgressBar)
        ProgressBar->setRange(0, records);

    // The bar moves and the window's messages are processed a few times a second rather than
    // after every record: per record they cost as much as writing the record did.
    QElapsedTimer sinceMessages;
    sinceMessages.start();
    for (int record = 0, sheetRow = 2; ok && record < records; ++record, ++sheetRow) {
        for (int position = 0; ok && position < columns; ++position) {
            const int logical = shownColumns[static_cast<std::size_t>(position)];
            if (logical >= 0)
                ok = ExcelApp->setCell(sheetRow, position + 1, cellText(record, logical));
        }
        if (OnProgress)
            OnProgress(this);
        if (ShowProgress && ProgressBar) {
            if (record + 1 == records || sinceMessages.hasExpired(kMessagesEveryMs)) {
                ProgressBar->setValue(record + 1);
                QApplication::processEvents();
                sinceMessages.restart();
            }
            if (CancelRequested)
                break;
        }
    }
    if (!ok)
        showExcelError();

    // Finish on every way out: the owner, the cursor and the progress window come back first.
    if (owner_)
        owner_->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (ShowProgress)
        closeProgressWindow();
    ExcelApp->makeVisible();

    DBGrid->setUpdatesEnabled(true);
    if (current.isValid())
        DBGrid->setCurrentIndex(current);
}

void TDBGridToExcel::CancelButtonClick() {
    CancelRequested = showMessage(ProgressForm, QMessageBox::Information, gbk::fromUtf8("确 认"),
                                  gbk::fromUtf8("真的要终止数据的导出吗？"),
                                  QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TDBGridToExcel::closeProgressWindow() {
    delete ProgressForm;
    ProgressForm = nullptr;
    ProgressLabel = nullptr;
    ProgressBar = nullptr;
}

void TDBGridToExcel::showExcelError() {
    showMessage(QApplication::activeWindow(), QMessageBox::Critical, gbk::fromUtf8("错 误"),
                gbk::fromUtf8("连接Excel失败，可能没有安装Excel,无法导出..."));
}

} // namespace pelund

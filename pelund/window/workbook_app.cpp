/*
 * Collects a grid export in a libxlsxwriter workbook and hands the finished file to the desktop.
 * addWorkbook() settles the path and creates the workbook, setCell() fills its one sheet, and
 * makeVisible() closes it, which is when the file is written, then opens it and reports where it
 * is. Before addWorkbook() succeeds and after makeVisible(), setCell() refuses and makeVisible()
 * does nothing.
 */
#include "workbook_app.h"

#include "decimal_number.h"
#include "document_opener.h"
#include "message_boxes.h"

#include "gbk.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <xlsxwriter.h>

namespace pelund {

namespace {

constexpr const char *kXlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
// A new name in the operator's documents folder: 成绩-YYYYMMDD-HHMMSS.xlsx, numbered when taken.
QString newDocumentsPath() {
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!folder.mkpath(QStringLiteral(".")))
        return {};
    const QString stem = QString::fromUtf8("成绩-") + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString path = folder.filePath(stem + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1-%2.xlsx").arg(stem).arg(n));
    return path;
}

} // namespace

// Lives on the heap behind a unique_ptr, so the address handed out by title.data() stays valid
// when ownership moves.
struct XlsxWorkbookApp::Workbook {
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    std::string title; // libxlsxwriter keeps a pointer to the properties until it closes
    lxw_doc_properties properties{};
    // Closes a workbook that makeVisible() never took over, such as one from a failed
    // addWorkbook() or an abandoned export. The body runs before the members go, so title and
    // properties still exist during the close.
    ~Workbook() {
        if (book)
            workbook_close(book);
    }
};

XlsxWorkbookApp::XlsxWorkbookApp(QString fileName, DocumentOpener &opener)
    : fileName_(std::move(fileName)), opener_(opener) {}

XlsxWorkbookApp::~XlsxWorkbookApp() = default;

bool XlsxWorkbookApp::addWorkbook(const QString &caption) {
    path_ = fileName_.isEmpty() ? newDocumentsPath() : QFileInfo(fileName_).absoluteFilePath();
    // Checked up front because the library writes the file only on closing; a bad folder would
    // otherwise show after the whole export.
    const QFileInfo folder(QFileInfo(path_).absolutePath());
    if (path_.isEmpty() || !folder.isDir() || !folder.isWritable())
        return false;
    auto workbook = std::make_unique<Workbook>();
    workbook->book = workbook_new(QFile::encodeName(path_).constData());
    if (!workbook->book)
        return false;
    workbook->sheet = workbook_add_worksheet(workbook->book, nullptr);
    if (!workbook->sheet)
        return false;
    if (!caption.isEmpty()) {
        workbook->title = caption.toStdString();
        workbook->properties.title = workbook->title.data();
        workbook_set_properties(workbook->book, &workbook->properties);
    }
    // Taken over only once everything has succeeded; a workbook still held from an earlier call is
    // closed by this assignment.
    workbook_ = std::move(workbook);
    return true;
}

bool XlsxWorkbookApp::setCell(int row, int column, QByteArrayView gbkText) {
    if (!workbook_ || row < 1 || column < 1)
        return false;
    if (gbkText.isEmpty())
        return true; // an empty text leaves the cell empty
    // The library counts from 0, so row 1, column 1 is its cell (0, 0). Both types are unsigned,
    // which is why values below 1 are refused beforehand.
    const auto sheetRow = static_cast<lxw_row_t>(row - 1);
    const auto sheetColumn = static_cast<lxw_col_t>(column - 1);
    // Excel keeps a plain decimal number assigned as text as that number; so does this workbook.
    if (const std::optional<double> number = plainDecimalNumber(gbkText))
        return worksheet_write_number(workbook_->sheet, sheetRow, sheetColumn, *number, nullptr) == LXW_NO_ERROR;
    utf8_.resize(0); // keeps its room, which clear() would give back
    // Appends, so the buffer has to be emptied first or the cell would also carry the previous
    // cell's text.
    gbk::appendToUtf8(gbkText, utf8_);
    return worksheet_write_string(workbook_->sheet, sheetRow, sheetColumn, utf8_.constData(), nullptr) == LXW_NO_ERROR;
}

void XlsxWorkbookApp::makeVisible() {
    if (!workbook_)
        return;
    lxw_workbook *book = workbook_->book;
    // workbook_close() frees the book even when saving fails; clearing the pointer first keeps
    // ~Workbook() from closing it a second time.
    workbook_->book = nullptr;
    const bool saved = workbook_close(book) == LXW_NO_ERROR;
    workbook_.reset();
    if (!saved) {
        showMessage(QApplication::activeWindow(), QMessageBox::Critical, gbk::fromUtf8("错 误"),
                    gbk::fromDisplay(QString::fromUtf8("工作簿无法保存到\n%1").arg(QDir::toNativeSeparators(path_))));
        return;
    }
    // Opened or not, the operator is told where to find the workbook again.
    const QString noApplication =
        opener_.open(path_, QString::fromLatin1(kXlsxMimeType)) ? QString()
                                                                 : QString::fromUtf8("没有可以打开工作簿的电子表格程序。");
    showMessage(QApplication::activeWindow(), QMessageBox::Information, gbk::fromUtf8("Excel处理"),
                gbk::fromDisplay(noApplication + QString::fromUtf8("工作簿已保存在\n") +
                                 QDir::toNativeSeparators(path_)));
}

} // namespace pelund

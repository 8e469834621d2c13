#include "workbook_app.h"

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

#include <cstdint>

namespace pelund {

namespace {

constexpr const char *kXlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr int kExactDigits = 15; // a double holds this many decimal digits exactly
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

qsizetype digitsFrom(QByteArrayView text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    return i - from;
}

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

std::optional<double> workbookNumber(QByteArrayView text) {
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?
    const bool negative = text.startsWith('-');
    const qsizetype integerStart = negative ? 1 : 0;
    const qsizetype integerDigits = digitsFrom(text, integerStart);
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
        return std::nullopt;
    qsizetype end = integerStart + integerDigits;
    qsizetype fractionDigits = 0;
    if (end < text.size() && text[end] == '.') {
        fractionDigits = digitsFrom(text, end + 1);
        if (fractionDigits == 0)
            return std::nullopt;
        end += 1 + fractionDigits;
    }
    if (end != text.size() || integerDigits + fractionDigits > kExactDigits)
        return std::nullopt;
    // The digits and the power of ten are both exact doubles, so one division, rounded once,
    // gives the double nearest to the decimal number: what any exact decimal parser gives.
    std::int64_t digits = 0;
    for (const char c : text.sliced(integerStart))
        if (c != '.')
            digits = digits * 10 + (c - '0');
    const double value = static_cast<double>(digits) / kPowersOfTen[fractionDigits];
    return negative ? -value : value;
}

struct XlsxWorkbookApp::Workbook {
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    std::string title; // libxlsxwriter keeps a pointer to the properties until it closes
    lxw_doc_properties properties{};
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
    workbook_ = std::move(workbook);
    return true;
}

bool XlsxWorkbookApp::setCell(int row, int column, QByteArrayView gbkText) {
    if (!workbook_ || row < 1 || column < 1)
        return false;
    if (gbkText.isEmpty())
        return true; // an empty text leaves the cell empty
    const auto sheetRow = static_cast<lxw_row_t>(row - 1);
    const auto sheetColumn = static_cast<lxw_col_t>(column - 1);
    if (const std::optional<double> number = workbookNumber(gbkText))
        return worksheet_write_number(workbook_->sheet, sheetRow, sheetColumn, *number, nullptr) == LXW_NO_ERROR;
    utf8_.resize(0); // keeps its room, which clear() would give back
    gbk::appendToUtf8(gbkText, utf8_);
    return worksheet_write_string(workbook_->sheet, sheetRow, sheetColumn, utf8_.constData(), nullptr) == LXW_NO_ERROR;
}

void XlsxWorkbookApp::makeVisible() {
    if (!workbook_)
        return;
    lxw_workbook *book = workbook_->book;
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

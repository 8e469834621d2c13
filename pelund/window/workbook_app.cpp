#include "workbook_app.h"

#include "document_opener.h"
#include "message_boxes.h"

#include "gbk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace pelund {

constexpr const char *kXlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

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
    if (fileName_.isEmpty()) {
        QTemporaryFile reserved(QDir::temp().filePath(QStringLiteral("pelund-XXXXXX.xlsx")));
        reserved.setAutoRemove(false);
        if (!reserved.open())
            return false;
        path_ = reserved.fileName();
    } else {
        path_ = QFileInfo(fileName_).absoluteFilePath();
        const QFileInfo folder(QFileInfo(path_).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return false;
    }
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

bool XlsxWorkbookApp::setCell(int row, int column, const QString &text) {
    if (!workbook_ || row < 1 || column < 1)
        return false;
    if (text.isEmpty())
        return true; // an empty text leaves the cell empty
    return worksheet_write_string(workbook_->sheet, static_cast<lxw_row_t>(row - 1),
                                  static_cast<lxw_col_t>(column - 1), text.toUtf8().constData(),
                                  nullptr) == LXW_NO_ERROR;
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
    if (!opener_.open(path_, QString::fromLatin1(kXlsxMimeType)))
        showMessage(QApplication::activeWindow(), QMessageBox::Information, gbk::fromUtf8("Excel处理"),
                    gbk::fromDisplay(QString::fromUtf8("没有可以打开工作簿的电子表格程序。工作簿已保存在\n%1")
                                         .arg(QDir::toNativeSeparators(path_))));
}

} // namespace pelund

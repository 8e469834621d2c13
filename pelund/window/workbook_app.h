#pragma once
// The spreadsheet application the grid export drives, reduced to what the export relies on:
// a new workbook per export, text put into cells of its active sheet, and the workbook made
// visible at the end.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace pelund {

class DocumentOpener;

class WorkbookApp {
public:
    virtual ~WorkbookApp() = default;
    // A new, empty workbook; `caption` (may be empty) names it. False when none can be made.
    virtual bool addWorkbook(const QString &caption) = 0;
    // 1-based row and column of the active sheet; the value goes in as text (GBK), and the
    // workbook keeps a text that reads as a number as that number, as Excel does.
    virtual bool setCell(int row, int column, QByteArrayView gbkText) = 0;
    // Hands the workbook to the operator.
    virtual void makeVisible() = 0;
};

// An .xlsx file written with libxlsxwriter: plain decimal numbers (plainDecimalNumber) as
// numbers, every other text as text. Saved to `fileName`, or when that is empty to a new file 成绩-YYYYMMDD-HHMMSS.xlsx in
// the operator's documents folder; then opened with the desktop's spreadsheet application, and
// one message says where the file is (and that no application could open it, when none could).
class XlsxWorkbookApp : public WorkbookApp {
public:
    XlsxWorkbookApp(QString fileName, DocumentOpener &opener);
    ~XlsxWorkbookApp() override;

    bool addWorkbook(const QString &caption) override;
    bool setCell(int row, int column, QByteArrayView gbkText) override;
    void makeVisible() override;

    QString path() const { return path_; }

private:
    struct Workbook;
    QString fileName_;
    DocumentOpener &opener_;
    QString path_;
    std::unique_ptr<Workbook> workbook_;
    QByteArray utf8_; // a cell's text as the file takes it, reused from cell to cell
};

} // namespace pelund

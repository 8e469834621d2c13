#pragma once
// The spreadsheet application the grid export drives, reduced to what the export relies on:
// a new workbook per export, text put into cells of its active sheet, and the workbook made
// visible at the end.
#include <QString>

#include <memory>

namespace pelund {

class DocumentOpener;

class WorkbookApp {
public:
    virtual ~WorkbookApp() = default;
    // A new, empty workbook; `caption` (may be empty) names it. False when none can be made.
    virtual bool addWorkbook(const QString &caption) = 0;
    // 1-based row and column of the active sheet; the value always goes in as text.
    virtual bool setCell(int row, int column, const QString &text) = 0;
    // Hands the workbook to the operator.
    virtual void makeVisible() = 0;
};

// An .xlsx file written with libxlsxwriter: saved to `fileName`, or to a new file in the
// temporary folder when that is empty, then opened with the desktop's spreadsheet application;
// with none, one message tells where the file is.
class XlsxWorkbookApp : public WorkbookApp {
public:
    XlsxWorkbookApp(QString fileName, DocumentOpener &opener);
    ~XlsxWorkbookApp() override;

    bool addWorkbook(const QString &caption) override;
    bool setCell(int row, int column, const QString &text) override;
    void makeVisible() override;

    QString path() const { return path_; }

private:
    struct Workbook;
    QString fileName_;
    DocumentOpener &opener_;
    QString path_;
    std::unique_ptr<Workbook> workbook_;
};

} // namespace pelund

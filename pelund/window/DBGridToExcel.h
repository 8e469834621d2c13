#pragma once
// TDBGridToExcel: copies what a grid shows (its visible columns' titles, then every record's
// display texts) into a new workbook, with a progress window the operator can cancel from.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QLabel;
class QProgressBar;
class QTableView;
class QWidget;

namespace pelund {

class DocumentOpener;
class WorkbookApp;

// Raised by RunExport when no grid is set; carries the GBK message.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QByteArray &gbkMessage);
    QByteArray gbkMessage;
};

class TDBGridToExcel : public QObject {
    Q_OBJECT
public:
    using WorkbookFactory = std::function<std::unique_ptr<WorkbookApp>()>;

    // The owner is the window the export disables while it runs.
    explicit TDBGridToExcel(QWidget *owner);
    ~TDBGridToExcel() override;

    QTableView *DBGrid = nullptr;
    QString Title;                                   // names the new workbook when not empty
    bool ShowProgress = true;                        // progress window, bar and cancel
    std::function<void(TDBGridToExcel *)> OnProgress; // after each exported record
    QString FileName;                                // where to save; empty: the documents folder

    void RunExport();

    // Replaces how workbooks are made (the default writes .xlsx files and opens them).
    void setWorkbookFactory(WorkbookFactory factory);

    QWidget *progressWindow() const { return ProgressForm; }
    bool cancelRequested() const { return CancelRequested; }
    void CancelButtonClick();

private:
    void ShowProgressWindow();
    bool OpenExcel();
    void TransferRows();
    void closeProgressWindow();
    void showExcelError();

    QWidget *owner_;
    std::unique_ptr<DocumentOpener> desktopOpener_;
    WorkbookFactory workbookFactory_;
    std::unique_ptr<WorkbookApp> ExcelApp;
    QWidget *ProgressForm = nullptr;
    QLabel *ProgressLabel = nullptr;
    QProgressBar *ProgressBar = nullptr;
    bool CancelRequested = false;
};

} // namespace pelund

// The window's three outputs: the text file through the save dialog, the printed report (as PDF,
// read back with pdftotext) and the Excel workbook (read back with openpyxl).
#include "jet_fixtures.h"
#include "modal_answers.h"

#include "DBGridToExcel.h"
#include "Unit1.h"
#include "document_opener.h"
#include "pelund_texts.h"
#include "score_model.h"
#include "score_query.h"
#include "score_report.h"
#include "text_export.h"
#include "workbook_app.h"

#include "gbk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using namespace pelund;
using namespace pelund::test;

namespace {

class ExportsTest : public ::testing::Test {
protected:
    std::unique_ptr<Tmaincj> openWindow(const char *sample) {
        QFile::remove(dir.filePath("pelund.dcd"));
        EXPECT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(sample)), dir.filePath("pelund.dcd")));
        auto window = std::make_unique<Tmaincj>(ScoreSource{dir.filePath("pelund.dcd"), "plumtea"});
        EXPECT_TRUE(window->FormCreate());
        window->show();
        return window;
    }
    static void click(Tmaincj &w, const char *name) { w.findChild<QAbstractButton *>(QString::fromLatin1(name))->click(); }
    static QTableView *grid(Tmaincj &w) { return w.findChild<QTableView *>("DBGrid1"); }
    QTemporaryDir dir;
};

// ---- text export ----

TEST_F(ExportsTest, TextExportWritesTheShownOrderWithTxtAppended) {
    auto w = openWindow("sample_scores.mdb");
    click(*w, "RadioButton1");
    const QByteArray expected = formatTextExport(*w->query().table()).content;
    ASSERT_TRUE(expected.startsWith(texts::textExportHeader()));

    const std::pair<const char *, const char *> cases[] = {{"scores", "scores.txt"}, {"scores.txt", "scores.txt.txt"}};
    for (const auto &[typed, written] : cases) {
        ModalAnswers answers({ModalAnswers::acceptFile(dir.filePath(typed))});
        click(*w, "Button2");
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_EQ(readFile(dir.filePath(written)), expected) << typed;
    }
    EXPECT_EQ(grid(*w)->currentIndex().row(), 5); // the list was read to its last record
    // By number: 1, 4, 8, 15, 30, 200.
    EXPECT_TRUE(expected.mid(texts::textExportHeader().size() + 2).startsWith("       1   "));
}

// A save dialog in `folder` closed with OK and `typed` in its name field, whatever the dialog
// itself would make of it (an empty name is what a dialog may return).
ModalAnswers::Answer acceptTyped(const QString &folder, const QString &typed) {
    return [folder, typed](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->setDirectory(folder);
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(typed);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    };
}

TEST_F(ExportsTest, SaveWarningWhenNothingCanBeSavedAndTheEarlierFileStays) {
    auto w = openWindow("sample_scores.mdb");
    writeFile(dir, "earlier.txt", "earlier export");
    writeFile(dir, "plain", "a file where a folder would be");
    const struct {
        const char *what;
        ModalAnswers::Answer dialog;
    } cases[] = {
        {"dialog cancelled", ModalAnswers::reject()},
        {"empty name", acceptTyped(dir.path(), QString())},
        {"write fails", acceptTyped(dir.path(), "plain/scores")},
    };
    for (const auto &c : cases) {
        ModalAnswers answers({c.dialog, ModalAnswers::press(QMessageBox::Ok)});
        click(*w, "Button2");
        ASSERT_EQ(answers.seen().size(), 2u) << c.what;
        EXPECT_EQ(answers.seen()[0].className, "QFileDialog") << c.what;
        const auto &warning = answers.seen()[1];
        EXPECT_EQ(warning.title, shown(texts::saveWarningCaption())) << c.what;
        EXPECT_EQ(warning.text, shown(texts::saveWarning())) << c.what;
        EXPECT_EQ(warning.icon, QMessageBox::Warning) << c.what;
        EXPECT_EQ(readFile(dir.filePath("earlier.txt")), "earlier export") << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"earlier.txt", "pelund.dcd", "plain"}))
            << c.what;
    }
}

TEST_F(ExportsTest, AnExistingFileIsReplacedWithoutAsking) {
    auto w = openWindow("sample_scores.mdb");
    writeFile(dir, "earlier.txt", "earlier export");
    // Boxes after the dialog would be answered, so that the test ends either way.
    ModalAnswers answers({ModalAnswers::acceptFile(dir.filePath("earlier")), ModalAnswers::press(QMessageBox::No),
                          ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "Button2");
    ASSERT_EQ(answers.seen().size(), 1u); // the save dialog, and no question after it
    EXPECT_EQ(readFile(dir.filePath("earlier.txt")), formatTextExport(*w->query().table()).content);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"earlier.txt", "pelund.dcd"}));
}

TEST_F(ExportsTest, TableLackingAColumnGivesTheErrorReportAndWritesNothing) {
    QTemporaryDir files;
    const QString path = writeFile(files, "pelund.dcd",
                                   withColumnRenamed(readFile(fixturePath("sample_scores.mdb")),
                                                     QStringLiteral("正确率"), QStringLiteral("准确率")));
    Tmaincj w(ScoreSource{path, "plumtea"});
    ASSERT_TRUE(w.FormCreate());
    EXPECT_TRUE(w.query().index(0, Accuracy).data().toString().isEmpty());
    for (const char *button : {"Button2", "button1"}) {
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(w, button);
        ASSERT_EQ(answers.seen().size(), 1u) << button;
        EXPECT_EQ(answers.seen()[0].text, shown(texts::missingColumn("正确率"))) << button;
        EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    }
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files).size(), 1);
}

// ---- printed report ----

QString pdfText(const QString &pdf) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    pdftotext.waitForFinished(30000);
    // pdftotext gives some CJK glyphs as their compatibility radicals (⼀ for 一).
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

QString printToPdf(const ScoreTable &table, const QString &path) {
    QPrinter printer(QPrinter::HighResolution);
    ScoreReport::setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    ScoreReport::print(printer, table);
    return pdfText(path);
}

TEST_F(ExportsTest, ReportListsTheRowsInOrderUnderThePageHeader) {
    const auto query = openScoreQuery({fixturePath("sample_scores.mdb"), "plumtea"}, ScoreOrder::ByNumber);
    ASSERT_TRUE(query.table);
    const QString text = printToPdf(*query.table, dir.filePath("scores.pdf"));
    ASSERT_FALSE(text.isEmpty()) << "pdftotext missing or failed";
    EXPECT_EQ(text.count('\f'), 1); // one page
    for (const char *heading : {"Tavrin成绩公告", "用户编号", "用户姓名", "正确字数", "错误字数", "正确率", "耗时", "单"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
    // Records in number order, and the two columns the report leaves out are not there.
    qsizetype at = text.indexOf(QString::fromUtf8("用户编号"));
    for (const char *name : {"何静", "胡蝶", "孙悦", "林小雨", "马超", "高远"}) {
        const qsizetype next = text.indexOf(QString::fromUtf8(name), at);
        EXPECT_GT(next, at) << name;
        at = next;
    }
    EXPECT_TRUE(text.contains(QString::fromUtf8("湖州市第一中学")));
    EXPECT_FALSE(text.contains(QString::fromUtf8("总字数")));
    const QString heLine = text.section('\n', 0, -1).split('\n').filter(QString::fromUtf8("何静")).value(0);
    EXPECT_EQ(heLine.simplified(), QString::fromUtf8("1 何静 1700 0 100% 07:35 100 湖州市第一中学"));
}

TEST_F(ExportsTest, ReportRepeatsThePageHeaderAndPrintsAnEmptyTable) {
    ScoreTable many;
    many.present.fill(true);
    const int rows = ScoreReport::recordsPerPage() + 4;
    for (int i = 1; i <= rows; ++i) {
        ScoreRow row;
        row[Number] = QByteArray::number(i);
        row[Name] = "N" + QByteArray::number(i);
        many.rows.push_back(row);
    }
    const QString text = printToPdf(many, dir.filePath("many.pdf"));
    EXPECT_EQ(text.count('\f'), 2);
    EXPECT_EQ(text.count(QString::fromUtf8("Tavrin成绩公告")), 2);
    const QString second = text.section('\f', 1, 1);
    auto name = [](int i) { return QRegularExpression(QString("\\bN%1\\b").arg(i)); };
    EXPECT_TRUE(second.contains(name(ScoreReport::recordsPerPage() + 1)));
    EXPECT_FALSE(second.contains(name(ScoreReport::recordsPerPage())));
    EXPECT_TRUE(text.section('\f', 0, 0).contains(name(ScoreReport::recordsPerPage())));

    ScoreTable empty;
    empty.present.fill(true);
    const QString none = printToPdf(empty, dir.filePath("empty.pdf"));
    EXPECT_EQ(none.count('\f'), 1);
    EXPECT_TRUE(none.contains(QString::fromUtf8("用户姓名")));
}

TEST_F(ExportsTest, PrintButtonOpensThePreviewOnA4) {
    auto w = openWindow("sample_scores.mdb");
    grid(*w)->selectRow(3);
    QPageLayout layout;
    ModalAnswers answers({[&](QWidget *modal) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(modal);
        if (preview) {
            layout = preview->printer()->pageLayout();
            EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
        }
        modal->close();
    }});
    click(*w, "button1");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].className, "QPrintPreviewDialog");
    EXPECT_EQ(answers.seen()[0].title, QString::fromUtf8("成绩打印预览"));
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
    EXPECT_EQ(layout.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
    EXPECT_EQ(grid(*w)->currentIndex().row(), 0); // printing starts at the first record
}

// ---- Excel ----

class RecordingOpener : public DocumentOpener {
public:
    explicit RecordingOpener(bool available) : available_(available) {}
    bool open(const QString &path, const QString &mimeType) override {
        opened << path;
        lastMime = mimeType;
        return available_;
    }
    QStringList opened;
    QString lastMime;

private:
    bool available_;
};

// The workbook's first sheet as rows of cell texts (null cells as empty strings).
QJsonArray readWorkbook(const QString &path) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import json,sys,openpyxl\n"
                        "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                        "print(json.dumps([[c if c is None or isinstance(c,str) else '#'+repr(c) for c in r]"
                        " for r in ws.iter_rows(values_only=True)]))",
                  path});
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QJsonArray shownRows(Tmaincj &w) {
    QJsonArray rows;
    QJsonArray titles;
    for (int c = 0; c < ColumnCount; ++c)
        titles.append(w.query().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    rows.append(titles);
    for (int r = 0; r < w.query().rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < ColumnCount; ++c) {
            const QString text = w.query().index(r, c).data().toString();
            row.append(text.isEmpty() ? QJsonValue() : QJsonValue(text));
        }
        rows.append(row);
    }
    return rows;
}

class ExcelTest : public ExportsTest {
protected:
    void useWorkbooksIn(Tmaincj &w, const QString &fileName, bool appAvailable = true) {
        opener = std::make_unique<RecordingOpener>(appAvailable);
        w.gridToExcel().setWorkbookFactory(
            [this, fileName] { return std::make_unique<XlsxWorkbookApp>(fileName, *opener); });
    }
    std::unique_ptr<RecordingOpener> opener;
};

TEST_F(ExcelTest, WorkbookHoldsTitlesAndRecordsAsTextAndOpens) {
    auto w = openWindow("sample_scores.mdb");
    click(*w, "RadioButton1");
    grid(*w)->selectRow(2);
    const QString xlsx = dir.filePath("scores.xlsx");
    useWorkbooksIn(*w, xlsx);
    int progressCalls = 0;
    w->gridToExcel().OnProgress = [&](TDBGridToExcel *) {
        ++progressCalls;
        EXPECT_FALSE(w->isEnabled());
        ASSERT_TRUE(w->gridToExcel().progressWindow());
        EXPECT_EQ(w->gridToExcel().progressWindow()->findChild<QProgressBar *>()->maximum(), 6);
    };
    click(*w, "excel");
    EXPECT_EQ(progressCalls, 6);
    EXPECT_EQ(opener->opened, QStringList{xlsx});
    EXPECT_EQ(opener->lastMime, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    const QJsonArray sheet = readWorkbook(xlsx);
    EXPECT_EQ(sheet, shownRows(*w)) << QJsonDocument(sheet).toJson().toStdString();
    EXPECT_EQ(sheet[1].toArray()[0].toString(), "1"); // number order, numbers as text
    EXPECT_EQ(grid(*w)->currentIndex().row(), 2);     // the current record is back
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->gridToExcel().progressWindow());
}

TEST_F(ExcelTest, HiddenColumnLeavesItsSheetColumnEmptyAndEmptyTableGivesTitlesOnly) {
    auto w = openWindow("sample_scores.mdb");
    grid(*w)->setColumnHidden(2, true);
    useWorkbooksIn(*w, dir.filePath("hidden.xlsx"));
    click(*w, "excel");
    const QJsonArray sheet = readWorkbook(dir.filePath("hidden.xlsx"));
    ASSERT_EQ(sheet.size(), 7);
    EXPECT_TRUE(sheet[0].toArray()[2].isNull());
    EXPECT_EQ(sheet[0].toArray()[3].toString(), QString::fromUtf8("错误字数"));
    EXPECT_TRUE(sheet[1].toArray()[2].isNull());
    EXPECT_EQ(sheet[1].toArray()[1].toString(), QString::fromUtf8("何静"));

    auto empty = openWindow("sample_empty.mdb");
    useWorkbooksIn(*empty, dir.filePath("empty.xlsx"));
    click(*empty, "excel");
    const QJsonArray titles = readWorkbook(dir.filePath("empty.xlsx"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0].toArray()[0].toString(), QString::fromUtf8("考生编号"));
}

TEST_F(ExcelTest, CancelAnsweredCancelGoesOnAndOkStopsAfterTheCurrentRecord) {
    auto w = openWindow("sample_scores.mdb");
    for (const auto &[answer, rowsWritten] : {std::pair{int(QMessageBox::Cancel), 6}, std::pair{int(QMessageBox::Ok), 3}}) {
        const QString xlsx = dir.filePath(QString("cancel%1.xlsx").arg(answer));
        useWorkbooksIn(*w, xlsx);
        std::unique_ptr<ModalAnswers> answers;
        int records = 0;
        w->gridToExcel().OnProgress = [&](TDBGridToExcel *component) {
            if (++records != 3)
                return;
            answers = std::make_unique<ModalAnswers>(std::vector<ModalAnswers::Answer>{ModalAnswers::press(answer)});
            component->progressWindow()->findChild<QPushButton *>("CancelButton")->click();
        };
        click(*w, "excel");
        ASSERT_TRUE(answers && answers->seen().size() == 1u);
        EXPECT_EQ(answers->seen()[0].title, QString::fromUtf8("确 认"));
        EXPECT_EQ(answers->seen()[0].text, QString::fromUtf8("真的要终止数据的导出吗？"));
        EXPECT_EQ(answers->seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(readWorkbook(xlsx).size(), 1 + rowsWritten) << answer;
        EXPECT_EQ(opener->opened.size(), 1); // the rows so far are shown either way
        EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(w->gridToExcel().progressWindow());
    }
}

TEST_F(ExcelTest, NoSpreadsheetApplicationGivesOneMessageWithThePath) {
    auto w = openWindow("sample_scores.mdb");
    const QString xlsx = dir.filePath("kept.xlsx");
    useWorkbooksIn(*w, xlsx, false);
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_TRUE(answers.seen()[0].text.contains(xlsx)) << answers.seen()[0].text.toStdString();
    EXPECT_EQ(readWorkbook(xlsx).size(), 7);
}

TEST_F(ExcelTest, WorkbookThatCannotBeMadeGivesTheErrorBoxAndLeavesNothingBehind) {
    auto w = openWindow("sample_scores.mdb");
    useWorkbooksIn(*w, dir.filePath("no/such/folder/x.xlsx"));
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QString::fromUtf8("错 误"));
    EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8("连接Excel失败，可能没有安装Excel,无法导出..."));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_FALSE(w->gridToExcel().progressWindow());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ExcelTest, AfterAFailedChangeOfOrderEveryOutputReportsTheClosedQuery) {
    auto w = openWindow("sample_scores.mdb");
    QFile::remove(dir.filePath("pelund.dcd"));
    {
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(*w, "RadioButton1");
        ASSERT_EQ(answers.seen().size(), 1u);
    }
    ASSERT_FALSE(w->query().table());
    const QString xlsx = dir.filePath("closed.xlsx");
    useWorkbooksIn(*w, xlsx);
    // (button, caption, text) — each a single error box, and nothing is written
    const struct {
        const char *button;
        QString caption, text;
    } cases[] = {
        {"button1", QStringLiteral("pelund"), shown(texts::queryClosed())},
        {"Button2", QStringLiteral("pelund"), shown(texts::queryClosed())},
        {"excel", QString::fromUtf8("错 误"), QString::fromUtf8("连接Excel失败，可能没有安装Excel,无法导出...")},
    };
    for (const auto &c : cases) {
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(*w, c.button);
        ASSERT_EQ(answers.seen().size(), 1u) << c.button;
        EXPECT_EQ(answers.seen()[0].title, c.caption) << c.button;
        EXPECT_EQ(answers.seen()[0].text, c.text) << c.button;
        EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical) << c.button;
        EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(w->gridToExcel().progressWindow());
    }
    EXPECT_FALSE(QFile::exists(xlsx));
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// A workbook that stops taking cells after a few.
class FailingWorkbook : public WorkbookApp {
public:
    explicit FailingWorkbook(int cells, bool *shown) : cells_(cells), shown_(shown) {}
    bool addWorkbook(const QString &) override { return true; }
    bool setCell(int, int, const QString &) override { return cells_-- > 0; }
    void makeVisible() override { *shown_ = true; }

private:
    int cells_;
    bool *shown_;
};

TEST_F(ExcelTest, FailedTransferShowsTheErrorBoxAndStillFinishes) {
    auto w = openWindow("sample_scores.mdb");
    bool shown = false;
    w->gridToExcel().setWorkbookFactory([&] { return std::make_unique<FailingWorkbook>(25, &shown); });
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8("连接Excel失败，可能没有安装Excel,无法导出..."));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->gridToExcel().progressWindow());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExcelTest, WithoutAGridTheExportSignalsItsError) {
    QWidget owner;
    TDBGridToExcel component(&owner);
    try {
        component.RunExport();
        FAIL() << "no error";
    } catch (const ExportError &error) {
        EXPECT_EQ(error.gbkMessage, gbk::fromUtf8("没有指定数据集，请指定数据集控件！"));
    }
    EXPECT_FALSE(component.progressWindow());
}

} // namespace

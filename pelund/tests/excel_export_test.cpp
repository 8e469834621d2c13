// The Excel export of the score window: the workbook is written with libxlsxwriter and read back
// with openpyxl (Debian's /usr/bin/python3).
#include "modal_answers.h"
#include "score_window_fixture.h"

#include "DBGridToExcel.h"
#include "document_opener.h"
#include "pelund_texts.h"
#include "score_model.h"
#include "workbook_app.h"

#include "gbk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>


using namespace pelund;
using namespace pelund::test;

namespace {

// Takes the place of the desktop's opener: it notes what it was asked to open and gives the fixed
// answer from its constructor, so a test can play a machine with or without a spreadsheet program.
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

// The workbook's first sheet as rows of cells: texts as strings, numbers as "#" and their repr,
// empty cells as null.
QJsonArray readWorkbook(const QString &path) {
    QProcess python;
    // The "#" keeps the number 100 apart from the text "100", which would otherwise look the same
    // after the trip through JSON.
    python.start("/usr/bin/python3",
                 {"-c", "import json,sys,openpyxl\n"
                        "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                        "print(json.dumps([[c if c is None or isinstance(c,str) else '#'+repr(c) for c in r]"
                        " for r in ws.iter_rows(values_only=True)]))",
                  path});
    python.waitForFinished(60000);
    // If the script fails or takes longer than the minute, its output is not valid JSON and the
    // result is an empty array; the caller then sees a wrong size or content.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// A text as the sheet keeps it once assigned: a plain decimal number becomes a number, anything
// else (a leading zero, a percentage, a time) stays text.
QJsonValue storedCell(const QString &text) {
    // The pattern has no limit on digits, while the sheet keeps a number of sixteen digits as
    // text, so this holds for shorter numbers only. The text must also be spelled as Python's repr
    // spells it: 85.25 is, but 1.50 would come back as 1.5.
    static const QRegularExpression plainNumber(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    if (text.isEmpty())
        return QJsonValue();
    return plainNumber.match(text).hasMatch() ? QJsonValue("#" + text) : QJsonValue(text);
}

// What the window shows, as the sheet should hold it.
QJsonArray shownRows(Tmaincj &w) {
    // Reads the query's model and not the grid, so a column hidden in the grid still has its
    // values here. Compare with a sheet only while all columns are shown.
    QJsonArray rows;
    QJsonArray titles;
    for (int c = 0; c < ColumnCount; ++c)
        titles.append(w.query().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    rows.append(titles);
    for (int r = 0; r < w.query().rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < ColumnCount; ++c)
            row.append(storedCell(w.query().index(r, c).data().toString()));
        rows.append(row);
    }
    return rows;
}

// The path stands alone on the second line, which lets a test cut it out of the message again.
QString savedMessage(const QString &path) { return QString::fromUtf8("工作簿已保存在\n") + path; }

// Runs the export of a real score window into real .xlsx files; only the opening of the finished
// workbook is replaced by a recording.
class ExcelTest : public ScoreWindowFixture {
protected:
    void useWorkbooksIn(Tmaincj &w, const QString &fileName, bool appAvailable = true) {
        // The factory looks up `opener` when an export makes its workbook, not here, so it must
        // still be set then. Each call starts a new recording and drops the earlier one.
        opener = std::make_unique<RecordingOpener>(appAvailable);
        w.gridToExcel().setWorkbookFactory(
            [this, fileName] { return std::make_unique<XlsxWorkbookApp>(fileName, *opener); });
    }
    std::unique_ptr<RecordingOpener> opener;
};

TEST_F(ExcelTest, WorkbookHoldsTitlesAndRecordsOpensAndSaysWhereItIs) {
    auto w = openWindow("sample_scores.mdb");
    click(*w, "RadioButton1");
    // A row other than the first, so that the check at the end can tell a restored current record
    // from a grid that was merely reset to the top.
    grid(*w)->selectRow(2);
    const QString xlsx = dir.filePath("scores.xlsx");
    useWorkbooksIn(*w, xlsx);
    int progressCalls = 0;
    // Called once for each record while the transfer runs, which makes it the place to see the
    // disabled window and the progress window; both states are over when click() returns.
    w->gridToExcel().OnProgress = [&](TDBGridToExcel *) {
        ++progressCalls;
        EXPECT_FALSE(w->isEnabled());
        ASSERT_TRUE(w->gridToExcel().progressWindow());
        // The bar counts records, six in the sample, and leaves out the title row.
        EXPECT_EQ(w->gridToExcel().progressWindow()->findChild<QProgressBar *>()->maximum(), 6);
    };
    // Has to exist before the click: the export, its closing message box included, runs to the end
    // inside click().
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    EXPECT_EQ(progressCalls, 6);
    EXPECT_EQ(opener->opened, QStringList{xlsx});
    EXPECT_EQ(opener->lastMime, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QString::fromUtf8("Excel处理"));
    EXPECT_EQ(answers.seen()[0].text, savedMessage(xlsx));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Information);
    const QJsonArray sheet = readWorkbook(xlsx);
    // Both sides follow the window's order, so this also checks that the rows were not shuffled on
    // the way.
    EXPECT_EQ(sheet, shownRows(*w)) << QJsonDocument(sheet).toJson().toStdString();
    // Number order; numbers as numbers, a percentage and a time as the texts they are.
    EXPECT_EQ(sheet[1].toArray(), QJsonArray({"#1", QString::fromUtf8("何静"), "#1700", "#0", "100%", "07:35", "#600",
                                              "#1700", "#100", QString::fromUtf8("湖州市第一中学")}));
    EXPECT_EQ(grid(*w)->currentIndex().row(), 2); // the current record is back
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->gridToExcel().progressWindow());
}

TEST_F(ExcelTest, CellTextsBecomeNumbersOnlyWhereTheyArePlainNumbers) {
    const struct {
        const char *text;
        QJsonValue stored;
    } cases[] = {
        {"100", "#100"},         {"85.25", "#85.25"},     {"0", "#0"},           {"-3", "#-3"},
        {"0.5", "#0.5"},         {"007", "007"},          {"00", "00"},          {"07:35", "07:35"},
        {"99.7%", "99.7%"},      {"1e3", "1e3"},          {" 5", " 5"},          {"5.", "5."},
        {".5", ".5"},            {"+5", "+5"},            {"1,000", "1,000"},    {"123456789012345", "#123456789012345"},
        {"1234567890123456", "1234567890123456"},         {"何静", QString::fromUtf8("何静")},
    };
    const QString xlsx = dir.filePath("cells.xlsx");
    RecordingOpener opener(true);
    {
        XlsxWorkbookApp app(xlsx, opener);
        ASSERT_TRUE(app.addWorkbook(QString()));
        // setCell() counts rows and columns from 1, while the sheet read back is counted from 0:
        // the case at index 0 goes to row 1.
        int row = 1;
        for (const auto &c : cases)
            ASSERT_TRUE(app.setCell(row++, 1, gbk::fromUtf8(c.text)));
        // makeVisible() brings up the box that says where the workbook is, so an answer must be
        // waiting although no window takes part.
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        app.makeVisible();
    }
    const QJsonArray sheet = readWorkbook(xlsx);
    ASSERT_EQ(sheet.size(), int(std::size(cases)));
    for (int i = 0; i < sheet.size(); ++i)
        EXPECT_EQ(sheet[i].toArray()[0], cases[i].stored) << cases[i].text;
}

TEST_F(ExcelTest, WithoutAChosenNameTheWorkbookGoesToTheDocumentsFolder) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    // An empty home and no XDG_CONFIG_HOME leave no user setting that could name another documents
    // folder, so the expected place is plain Documents under the temporary home.
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    auto w = openWindow("sample_scores.mdb");
    useWorkbooksIn(*w, QString());
    QStringList saved;
    for (int run = 0; run < 2; ++run) { // two exports in a row: two workbooks
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(*w, "excel");
        ASSERT_EQ(answers.seen().size(), 1u);
        // The part after the first line break is the path, as savedMessage() puts it together.
        saved << answers.seen()[0].text.section('\n', 1);
    }
    qputenv("HOME", savedHome);
    // qgetenv() gives a null array for a variable that was not set; such a one stays unset rather
    // than coming back as an empty text.
    if (!savedConfig.isNull())
        qputenv("XDG_CONFIG_HOME", savedConfig);
    // The time in the name goes down to the second, and two quick exports can share one. The
    // optional number at the end leaves room for a second name, which must differ from the first.
    const QRegularExpression name(QString::fromUtf8("^成绩-\\d{8}-\\d{6}(-\\d+)?\\.xlsx$"));
    for (const QString &path : saved) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), home.filePath("Documents"));
        EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        // The title row and the six records.
        EXPECT_EQ(readWorkbook(path).size(), 7) << path.toStdString();
    }
    EXPECT_NE(saved.value(0), saved.value(1));
    EXPECT_EQ(opener->opened, saved);
}

TEST_F(ExcelTest, HiddenColumnLeavesItsSheetColumnEmptyAndEmptyTableGivesTitlesOnly) {
    auto w = openWindow("sample_scores.mdb");
    // Column 2, counted from 0, is the one between the name and the wrong characters.
    grid(*w)->setColumnHidden(2, true);
    useWorkbooksIn(*w, dir.filePath("hidden.xlsx"));
    {
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(*w, "excel");
    }
    const QJsonArray sheet = readWorkbook(dir.filePath("hidden.xlsx"));
    ASSERT_EQ(sheet.size(), 7);
    EXPECT_TRUE(sheet[0].toArray()[2].isNull());
    // The later columns keep their places: column 3 is still at index 3 and does not move up into
    // the gap.
    EXPECT_EQ(sheet[0].toArray()[3].toString(), QString::fromUtf8("错误字数"));
    EXPECT_TRUE(sheet[1].toArray()[2].isNull());
    EXPECT_EQ(sheet[1].toArray()[1].toString(), QString::fromUtf8("何静"));

    auto empty = openWindow("sample_empty.mdb");
    useWorkbooksIn(*empty, dir.filePath("empty.xlsx"));
    {
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(*empty, "excel");
    }
    const QJsonArray titles = readWorkbook(dir.filePath("empty.xlsx"));
    // With no records the title row is still written, and the export ends with the usual message
    // instead of an error.
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0].toArray()[0].toString(), QString::fromUtf8("考生编号"));
}

TEST_F(ExcelTest, CancelAnsweredCancelGoesOnAndOkStopsAfterTheCurrentRecord) {
    auto w = openWindow("sample_scores.mdb");
    // The question asks whether to stop, so Cancel means going on: all six records are written. Ok
    // stops the transfer, but the record in hand is finished, which leaves three.
    for (const auto &[answer, rowsWritten] : {std::pair{int(QMessageBox::Cancel), 6}, std::pair{int(QMessageBox::Ok), 3}}) {
        const QString xlsx = dir.filePath(QString("cancel%1.xlsx").arg(answer));
        useWorkbooksIn(*w, xlsx);
        // Declared outside the callback because it must live on after it: its second answer is for
        // the message that comes when the transfer is over.
        std::unique_ptr<ModalAnswers> answers;
        int records = 0;
        w->gridToExcel().OnProgress = [&](TDBGridToExcel *component) {
            // Acts on the third record only; the count goes on rising, so a transfer that
            // continues is not asked again.
            if (++records != 3)
                return;
            // Answers are used in order: first the question about stopping, then the message with
            // the path.
            answers = std::make_unique<ModalAnswers>(
                std::vector<ModalAnswers::Answer>{ModalAnswers::press(answer), ModalAnswers::press(QMessageBox::Ok)});
            component->progressWindow()->findChild<QPushButton *>("CancelButton")->click();
        };
        click(*w, "excel");
        // The pointer is still null if the third record was never reached, so it is tested before
        // it is used.
        ASSERT_TRUE(answers && answers->seen().size() == 2u);
        EXPECT_EQ(answers->seen()[0].title, QString::fromUtf8("确 认"));
        EXPECT_EQ(answers->seen()[0].text, QString::fromUtf8("真的要终止数据的导出吗？"));
        EXPECT_EQ(answers->seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(answers->seen()[1].text, savedMessage(xlsx)); // the rows so far are kept either way
        // The title row comes on top: 7 rows after Cancel, 4 after Ok.
        EXPECT_EQ(readWorkbook(xlsx).size(), 1 + rowsWritten) << answer;
        EXPECT_EQ(opener->opened.size(), 1);
        EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(w->gridToExcel().progressWindow());
    }
}

// The progress window as the operator sees it, taken at one moment.
struct ProgressLook {
    QSize size;
    QPoint centre;
    QString label;
    QPoint labelAt;
    QRect bar;
    // No real bar is expected to have this value, so a look that was never taken cannot pass for
    // one.
    int barMaximum = -1;
    QString button;
    QRect buttonAt;
    QString family;
    int pointSize = 0;
    bool frameless = false;
};

ProgressLook lookAt(const QWidget *form) {
    ProgressLook look;
    // Without a window the look keeps its defaults, so the test fails on a wrong size instead of
    // on a null pointer.
    if (!form)
        return look;
    const auto *label = form->findChild<QLabel *>();
    const auto *bar = form->findChild<QProgressBar *>();
    const auto *button = form->findChild<QPushButton *>("CancelButton");
    // Filled by position: the order here must stay that of the fields in ProgressLook.
    look = {form->size(), form->frameGeometry().center(), label->text(), label->pos(), bar->geometry(),
            bar->maximum(), button->text(), button->geometry(), form->font().family(), form->font().pointSize(),
            bool(form->windowFlags() & Qt::FramelessWindowHint)};
    return look;
}

TEST_F(ExcelTest, ProgressWindowLayoutAndCaptions) {
    auto w = openWindow("sample_scores.mdb");
    const QString xlsx = dir.filePath("progress.xlsx");
    // Set up by hand instead of through useWorkbooksIn(), because the factory itself has to take a
    // look at the window.
    opener = std::make_unique<RecordingOpener>(true);
    ProgressLook whileStarting, whileTransferring;
    // The workbook is made while the window shows its first caption.
    w->gridToExcel().setWorkbookFactory([&] {
        whileStarting = lookAt(w->gridToExcel().progressWindow());
        return std::make_unique<XlsxWorkbookApp>(xlsx, *opener);
    });
    w->gridToExcel().OnProgress = [&](TDBGridToExcel *component) {
        // The size is empty until the first look is stored, so the first record's state is kept
        // and later ones do not replace it.
        if (whileTransferring.size.isEmpty())
            whileTransferring = lookAt(component->progressWindow());
    };
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    // The layout must be the same in both phases; just the caption and the bar's maximum change
    // between them.
    for (const ProgressLook *look : {&whileStarting, &whileTransferring}) {
        EXPECT_EQ(look->size, QSize(280, 120));
        // One pixel is allowed for, since halving an odd size has to round.
        EXPECT_LE((look->centre - w->frameGeometry().center()).manhattanLength(), 1); // centred over the window
        EXPECT_TRUE(look->frameless);
        EXPECT_EQ(look->labelAt, QPoint(20, 25));
        EXPECT_EQ(look->bar, QRect(20, 50, 240, 18));
        EXPECT_EQ(look->button, QString::fromUtf8("取 消"));
        EXPECT_EQ(look->buttonAt, QRect(110, 80, 75, 25));
        EXPECT_EQ(look->family, QString::fromUtf8("宋体"));
        EXPECT_EQ(look->pointSize, 10);
    }
    EXPECT_EQ(whileStarting.label, QString::fromUtf8("正在激活Excel，请稍候..."));
    // While the workbook is being made the bar has a maximum of 100; the transfer then sets it to
    // the number of records.
    EXPECT_EQ(whileStarting.barMaximum, 100);
    EXPECT_EQ(whileTransferring.label, QString::fromUtf8("请等待，正在导出数据..."));
    EXPECT_EQ(whileTransferring.barMaximum, 6);
    EXPECT_FALSE(w->gridToExcel().progressWindow());
}

TEST_F(ExcelTest, WithProgressOffThereIsNoWindowAndNothingElseRunsMeanwhile) {
    auto w = openWindow("sample_scores.mdb");
    const QString xlsx = dir.filePath("quiet.xlsx");
    useWorkbooksIn(*w, xlsx);
    w->gridToExcel().ShowProgress = false;
    bool otherWorkRan = false;
    // A timer of zero fires as soon as events are processed, so it gives away any event handling
    // in the middle of the transfer. The flag is checked in the callback only, because the message
    // box at the end runs events of its own.
    QTimer::singleShot(0, [&] { otherWorkRan = true; });
    int records = 0;
    w->gridToExcel().OnProgress = [&](TDBGridToExcel *component) {
        ++records;
        EXPECT_FALSE(component->progressWindow());
        EXPECT_FALSE(w->isEnabled());
        EXPECT_FALSE(otherWorkRan) << "pending events were processed during the transfer";
        // With no override cursor this is null, and the assertion leaves the callback before the
        // next line would read its shape.
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    };
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    EXPECT_EQ(records, 6);
    EXPECT_EQ(readWorkbook(xlsx), shownRows(*w));
    EXPECT_TRUE(w->isEnabled());
    // The wait cursor has to be taken off again, or the whole application would go on showing it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExcelTest, TitleNamesTheWorkbookWhenSet) {
    auto w = openWindow("sample_scores.mdb");
    auto titleOf = [](const QString &path) {
        QProcess python;
        // repr() puts quotes around a text and prints a missing title as bare None, so the two
        // cases cannot be mixed up.
        python.start("/usr/bin/python3", {"-c", "import sys,openpyxl\n"
                                                "print(repr(openpyxl.load_workbook(sys.argv[1]).properties.title))",
                                          path});
        python.waitForFinished(60000);
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    };
    // The second pass uses the same window with an empty title, which shows that the first title
    // is not carried over.
    for (const auto &[title, shown] : {std::pair{QString::fromUtf8("春季赛成绩"), QString::fromUtf8("'春季赛成绩'")},
                                       std::pair{QString(), QStringLiteral("None")}}) {
        const QString xlsx = dir.filePath(title.isEmpty() ? "untitled.xlsx" : "titled.xlsx");
        useWorkbooksIn(*w, xlsx);
        w->gridToExcel().Title = title;
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(*w, "excel");
        EXPECT_EQ(titleOf(xlsx), shown);
    }
}

TEST_F(ExcelTest, NoSpreadsheetApplicationGivesOneMessageWithThePath) {
    auto w = openWindow("sample_scores.mdb");
    const QString xlsx = dir.filePath("kept.xlsx");
    // The opener still records the call but answers false, as if nothing on the machine could open
    // the file.
    useWorkbooksIn(*w, xlsx, false);
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    ASSERT_EQ(answers.seen().size(), 1u);
    // Both sentences stand in one box, the second following directly on the first, so the operator
    // learns the path even though nothing opened.
    EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8("没有可以打开工作簿的电子表格程序。") + savedMessage(xlsx));
    EXPECT_EQ(readWorkbook(xlsx).size(), 7);
}

TEST_F(ExcelTest, WorkbookThatCannotBeMadeGivesTheErrorBoxAndLeavesNothingBehind) {
    auto w = openWindow("sample_scores.mdb");
    // The folders in this path do not exist, so the file cannot be created there.
    useWorkbooksIn(*w, dir.filePath("no/such/folder/x.xlsx"));
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QString::fromUtf8("错 误"));
    EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8("连接Excel失败，可能没有安装Excel,无法导出..."));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    // A workbook that was not made must not be offered for opening either.
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_FALSE(w->gridToExcel().progressWindow());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ExcelTest, AfterAFailedChangeOfOrderEveryOutputReportsTheClosedQuery) {
    auto w = openWindow("sample_scores.mdb");
    // The window already holds its rows; a change of order opens the database again, so with the
    // file gone that step fails and the query is left without a table.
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
    // One closed query serves all three buttons in turn, so each must leave the window enabled and
    // usable for the next.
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
    // The database was removed above, so a file listed here could only have been left by one of
    // the three outputs.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// A workbook that stops taking cells after a few.
class FailingWorkbook : public WorkbookApp {
public:
    explicit FailingWorkbook(int cells, bool *shown) : cells_(cells), shown_(shown) {}
    bool addWorkbook(const QString &) override { return true; }
    // Accepts as many cells as the constructor was given and refuses from then on: with 25, the
    // 26th call is the first to return false.
    bool setCell(int, int, QByteArrayView) override { return cells_-- > 0; }
    void makeVisible() override { *shown_ = true; }

private:
    int cells_;
    // Points to a flag of the test, because the workbook itself is handed over to the export and
    // cannot be asked afterwards.
    bool *shown_;
};

TEST_F(ExcelTest, FailedTransferShowsTheErrorBoxAndStillFinishes) {
    auto w = openWindow("sample_scores.mdb");
    bool shown = false;
    // Seven rows of ten columns make up to 70 cells, so a refusal after 25 falls in the middle of
    // the transfer and not at its start.
    w->gridToExcel().setWorkbookFactory([&] { return std::make_unique<FailingWorkbook>(25, &shown); });
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    click(*w, "excel");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8("连接Excel失败，可能没有安装Excel,无法导出..."));
    // A refused cell does not skip makeVisible(): the workbook is shown with what it took so far.
    // This one shows no message of its own, so the error box is the single one seen.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->gridToExcel().progressWindow());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExcelTest, WithoutAGridTheExportSignalsItsError) {
    QWidget owner;
    TDBGridToExcel component(&owner);
    // Called directly, RunExport() throws instead of showing a box, so the text reaches its caller
    // in GBK and has to be presented there.
    try {
        component.RunExport();
        FAIL() << "no error";
    } catch (const ExportError &error) {
        EXPECT_EQ(error.gbkMessage, gbk::fromUtf8("没有指定数据集，请指定数据集控件！"));
    }
    // The error comes without a progress window being left open.
    EXPECT_FALSE(component.progressWindow());
}

} // namespace

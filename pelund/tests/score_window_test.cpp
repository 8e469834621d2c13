// The score window on the real Jet samples: opening, layout, orders, row colours.
#include "jet_fixtures.h"
#include "modal_answers.h"

#include "Unit1.h"
#include "pelund_texts.h"
#include "score_csv.h"
#include "score_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using namespace pelund;
using namespace pelund::test;

namespace {

// Drives the score window on copies of Jet samples, from opening through layout, record order and
// row colours to closing. openWindow puts a sample into the test's own temporary folder as
// pelund.dcd, so a test can delete or swap that file while the window is open. Checks then reach
// the widgets through their object names and the records through query(), the item model that also
// hands out the loaded table. Where a message box is expected, a ModalAnswers object has to exist
// before the call that opens it, since the box blocks that call until it is answered.
class ScoreWindowTest : public ::testing::Test {
protected:
    // The sample as the database file of a fresh window.
    std::unique_ptr<Tmaincj> openWindow(const char *sample, const char *password = "plumtea") {
        // QFile::copy does not overwrite, so an earlier sample has to go first. On the first call
        // nothing is there and the failed removal is ignored.
        QFile::remove(dbPath());
        EXPECT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(sample)), dbPath()));
        auto window = std::make_unique<Tmaincj>(ScoreSource{dbPath(), QString::fromLatin1(password)});
        // FormCreate is the step that opens the database and says whether it worked; the
        // constructor alone reports nothing. The check is non-fatal because a function that
        // returns a value cannot use ASSERT.
        EXPECT_TRUE(window->FormCreate());
        window->show();
        return window;
    }
    QString dbPath() const { return dir.filePath("pelund.dcd"); }
    // Gives null when no child has both this name and this type, so a test that dereferences the
    // result at once depends on the object names staying as they are.
    template <typename T> static T *child(Tmaincj &w, const char *name) {
        return w.findChild<T *>(QString::fromLatin1(name));
    }
    // Display texts of one column from top to bottom, which makes the record order comparable as a
    // single joined string.
    static QStringList column(const Tmaincj &w, int c) {
        QStringList values;
        for (int r = 0; r < w.query().rowCount(); ++r)
            values << w.query().index(r, c).data().toString();
        return values;
    }
    // Outlives the windows, which are locals of the test body, and deletes the folder with the
    // database copy when the fixture goes.
    QTemporaryDir dir;
};

TEST_F(ScoreWindowTest, UnopenableDatabaseShowsTheWarningOnceAndNoWindow) {
    QTemporaryDir files;
    const QByteArray good = readFile(fixturePath("sample_scores.mdb"));
    // Four ways to fail: no file, a file of zero bytes, the first half of a good database, and a
    // complete sample that does not open with the password given below. All of them must end in
    // the same warning.
    const QString cases[] = {
        files.filePath("absent.dcd"),
        writeFile(files, "empty.dcd", {}),
        writeFile(files, "cut.dcd", good.left(good.size() / 2)),
        fixturePath("sample_wrongpw.mdb"),
    };
    for (const QString &path : cases) {
        // One answer per case, in place before FormCreate runs. A new object for each pass starts
        // the count of seen boxes at zero again.
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        Tmaincj window(ScoreSource{path, "plumtea"});
        EXPECT_FALSE(window.FormCreate()) << path.toStdString();
        // Fatal, because the next lines read the first entry and would run past the end of an
        // empty list.
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].title, shown(texts::databaseWarningCaption()));
        EXPECT_EQ(answers.seen()[0].text, shown(texts::databaseWarning()));
        EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(ScoreWindowTest, LayoutCaptionsAndKeyboardOrder) {
    auto w = openWindow("sample_scores.mdb");
    // The two panels fill this height exactly: 233 for the grid panel and 69 for the button panel
    // make 302.
    EXPECT_EQ(w->size(), QSize(652, 302));
    // Equal minimum and maximum sizes are what keep the user from resizing the window, so the
    // fixed positions below stay valid.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("网络Tavrin - 成绩处理模块"));
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(w->windowIcon().isNull());
    // Positions are relative to the parent widget, not to the window. GroupBox1 at y 34 with
    // height 33 ends at 67, inside the 69 pixels of Panel2. A null caption marks a control whose
    // text is not checked.
    const struct {
        const char *name;
        QRect geometry;
        const char *caption;
    } controls[] = {
        {"Panel1", {0, 0, 652, 233}, nullptr},          {"DBGrid1", {2, 2, 648, 229}, nullptr},
        {"Panel2", {0, 233, 652, 69}, nullptr},         {"button1", {102, 7, 89, 25}, "打印成绩"},
        {"excel", {220, 8, 89, 25}, "Excel处理"},        {"Button2", {340, 7, 89, 25}, "导出成绩"},
        {"button3", {454, 7, 89, 25}, "退出处理"},       {"GroupBox1", {2, 34, 648, 33}, nullptr},
        {"RadioButton1", {130, 13, 98, 17}, "按编号顺序"}, {"RadioButton2", {378, 13, 98, 17}, "按成绩顺序"},
    };
    for (const auto &c : controls) {
        QWidget *control = child<QWidget>(*w, c.name);
        ASSERT_TRUE(control) << c.name;
        EXPECT_EQ(control->geometry(), c.geometry) << c.name;
        if (auto *b = qobject_cast<QAbstractButton *>(control); b && c.caption)
            EXPECT_EQ(b->text(), QString::fromUtf8(c.caption)) << c.name;
    }
    EXPECT_TRUE(child<QRadioButton>(*w, "RadioButton2")->isChecked());
    EXPECT_TRUE(child<QPushButton>(*w, "excel")->icon().isNull());
    EXPECT_FALSE(child<QPushButton>(*w, "button1")->icon().isNull());

    // Keyboard order inside the lower panel.
    QStringList order;
    QWidget *widget = child<QWidget>(*w, "button1");
    // Walks the focus chain for six stops, button1 included. The chain also links widgets that Tab
    // skips, such as containers, so the inner loop passes over those without the TabFocus bit.
    for (int i = 0; i < 6; ++i, widget = widget->nextInFocusChain()) {
        while (!(widget->focusPolicy() & Qt::TabFocus))
            widget = widget->nextInFocusChain();
        order << widget->objectName();
    }
    // The order differs from the order on screen: excel is the second button from the left but the
    // last stop.
    EXPECT_EQ(order.join(' '), "button1 Button2 button3 RadioButton1 RadioButton2 excel");
}

TEST_F(ScoreWindowTest, GridColumnsTitlesWidthsAndAlignments) {
    auto w = openWindow("sample_numeric.mdb");
    auto *grid = child<QTableView>(*w, "DBGrid1");
    // Cells and titles are aligned independently. The two number columns set their cells right
    // under left-aligned titles, while the last column sets its cells left under a centred title.
    const struct {
        const char *title;
        int width;
        int cellAlign;
        int titleAlign;
    } columns[] = {
        {"考生编号", 60, Qt::AlignCenter, Qt::AlignCenter},
        {"用户姓名", 80, Qt::AlignCenter, Qt::AlignCenter},
        {"正确字数", 52, Qt::AlignCenter, Qt::AlignCenter},
        {"错误字数", 52, Qt::AlignCenter, Qt::AlignCenter},
        {"正确率", 45, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter}, // text column
        {"用时", 50, Qt::AlignCenter, Qt::AlignCenter},
        {"总时间", 45, Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter}, // number column
        {"总字数", 40, Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter},
        {"考试分数", 60, Qt::AlignCenter, Qt::AlignCenter},
        {"单位", 120, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter},
    };
    // Fatal, because the loop indexes the ten expected entries and the model's columns side by
    // side.
    ASSERT_EQ(w->query().columnCount(), 10);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(w->query().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(columns[c].title));
        EXPECT_EQ(grid->columnWidth(c), columns[c].width) << c;
        // Reads the alignment from the first record, so the sample needs at least one; an invalid
        // index would give 0 here.
        EXPECT_EQ(w->query().index(0, c).data(Qt::TextAlignmentRole).toInt(), columns[c].cellAlign) << c;
        EXPECT_EQ(w->query().headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), columns[c].titleAlign) << c;
        EXPECT_FALSE(grid->isColumnHidden(c));
    }
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    // The view's edit triggers and the model's flags block editing separately, and each is checked
    // by itself.
    EXPECT_FALSE(w->query().flags(w->query().index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->tabKeyNavigation());
}

TEST_F(ScoreWindowTest, RadioButtonsSwitchOrderAndRereadTheDatabase) {
    auto w = openWindow("sample_scores.mdb");
    auto *byNumber = child<QRadioButton>(*w, "RadioButton1");
    auto *byScore = child<QRadioButton>(*w, "RadioButton2");
    auto *grid = child<QTableView>(*w, "DBGrid1");
    // Score is the starting order, in step with RadioButton2 being the button checked at the
    // start.
    EXPECT_EQ(formatScoreCsv(*w->query().table()), expectedCsv("sample_scores", "score"));
    // The scores behind these numbers are 100, 90, 90, 72.5, 41.5 and 0, so they run downwards.
    // Records 8 and 4 tie at 90, and 8 comes first.
    EXPECT_EQ(column(*w, Number).join(','), "1,8,4,30,15,200");

    byNumber->click();
    EXPECT_EQ(formatScoreCsv(*w->query().table()), expectedCsv("sample_scores", "number"));
    // A switch loads the records anew and puts the current row back on the first one.
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // A new file under the same name shows after a switch: the order re-reads the database.
    QFile::remove(dbPath());
    ASSERT_TRUE(QFile::copy(fixturePath("sample_numeric.mdb"), dbPath()));
    byScore->click();
    EXPECT_EQ(formatScoreCsv(*w->query().table()), expectedCsv("sample_numeric", "score"));

    // Clicking the selected button reads nothing, so a vanished file goes unnoticed.
    QFile::remove(dbPath());
    byScore->click();
    // Still the four records of the second sample, although its file is gone by now: the grid
    // shows what was last read.
    EXPECT_EQ(w->query().rowCount(), 4);

    // Reopening fails: the error report, and an empty grid until an order opens again.
    {
        // The answers live only in this block, so they are gone before the successful switch
        // further down.
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        byNumber->click();
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].text, shown(texts::cannotOpenDatabase()));
        EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    }
    EXPECT_EQ(w->query().rowCount(), 0);
    // A null table means that nothing could be opened. It differs from an opened table without
    // records, which is not null and also has a row count of 0.
    EXPECT_FALSE(w->query().table());
    ASSERT_TRUE(QFile::copy(fixturePath("sample_scores.mdb"), dbPath()));
    // byNumber stayed selected although its read failed, so this click is a real change of order
    // and opens the database again.
    byScore->click();
    EXPECT_EQ(w->query().rowCount(), 6);
}

TEST_F(ScoreWindowTest, EmptyTableShowsTitlesOnlyInBothOrders) {
    auto w = openWindow("sample_empty.mdb");
    EXPECT_EQ(w->query().rowCount(), 0);
    child<QRadioButton>(*w, "RadioButton1")->click();
    // The table must exist even though it holds no records; a failed open would give the same row
    // count but no table.
    EXPECT_TRUE(w->query().table());
    EXPECT_EQ(w->query().rowCount(), 0);
}

// Reads one pixel of the painted grid, so it sees what the user sees and not just what the model
// returns. The cell rectangle and the grabbed image both use viewport coordinates, so the headers
// need no offset. The two match only at a device pixel ratio of 1.
QRgb cellBackground(QTableView *grid, int row) {
    // Left edge of the name column, clear of its centred text.
    const QRect cell = grid->visualRect(grid->model()->index(row, Name));
    grid->viewport()->repaint();
    const QImage image = grid->viewport()->grab().toImage();
    return image.pixel(cell.left() + 3, cell.center().y());
}

TEST_F(ScoreWindowTest, RowsAlternateByRecordNumberAndSelectionKeepsItsLook) {
    auto w = openWindow("sample_scores.mdb");
    auto *grid = child<QTableView>(*w, "DBGrid1");
    // Colours follow the record number, which is the row index plus one: row 0 is record 1 and
    // green, row 1 is record 2 and rose.
    const QRgb green = kOddRecordColour.rgb(), rose = kEvenRecordColour.rgb();
    // Record 1 is the current, selected one.
    EXPECT_NE(cellBackground(grid, 0), green);
    EXPECT_NE(cellBackground(grid, 0), rose);
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(cellBackground(grid, row), row % 2 ? rose : green) << row;

    child<QRadioButton>(*w, "RadioButton1")->click();
    // Row 3 is record 4 and would be rose if it were not selected. Row 0, which was selected
    // before, has to return to green.
    grid->selectRow(3);
    EXPECT_EQ(cellBackground(grid, 0), green);
    EXPECT_EQ(cellBackground(grid, 1), rose);
    EXPECT_NE(cellBackground(grid, 3), rose);
    EXPECT_EQ(cellBackground(grid, 4), green);
}

TEST_F(ScoreWindowTest, CloseButtonEndsTheModalWindow) {
    auto w = openWindow("sample_scores.mdb");
    // A window that is already visible does not become modal, so it is hidden first and exec()
    // shows it again.
    w->hide();
    // Set up before exec() because that call blocks; the timer fires inside its event loop. With
    // the window as context, the click is dropped if the window is destroyed first.
    QTimer::singleShot(50, w.get(), [&] { child<QPushButton>(*w, "button3")->click(); });
    w->exec(); // returns only when the button closed it
    EXPECT_FALSE(w->isVisible());
}

} // namespace

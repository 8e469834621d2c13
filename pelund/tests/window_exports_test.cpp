// Two of the window's outputs: the text file through the save dialog and the printed report (as
// PDF, read back with pdftotext). The Excel export has a file of its own.
#include "modal_answers.h"
#include "score_window_fixture.h"

#include "pelund_texts.h"
#include "score_model.h"
#include "score_report.h"
#include "text_export.h"

#include "gbk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

using namespace pelund;
using namespace pelund::test;

namespace {

// Covers two ways the scores leave the window: the text file through the save dialog and the
// printed report. Window tests click the real buttons, with the answers to the coming dialogs
// queued beforehand in ModalAnswers. Report tests mostly go round the window, print a table to PDF
// through ScoreReport, and read the file back with pdftotext as running text or as words with
// their boxes. Everything is written into the fixture's temporary folder, so listing that folder
// also shows stray files.
class ExportsTest : public ScoreWindowFixture {};

// ---- text export ----

TEST_F(ExportsTest, TextExportWritesTheShownOrderWithTxtAppended) {
    auto w = openWindow("sample_scores.mdb");
    // Moves away from the starting score order, so an export that read the database in its own
    // order would not match.
    click(*w, "RadioButton1");
    const QByteArray expected = formatTextExport(*w->query().table()).content;
    ASSERT_TRUE(expected.startsWith(texts::textExportHeader()));

    const std::pair<const char *, const char *> cases[] = {{"scores", "scores.txt"}, {"scores.txt", "scores.txt.txt"}};
    for (const auto &[typed, written] : cases) {
        // The path is given as typed; the .txt is added after the dialog has closed. A new set of
        // answers for each pass lets each export meet its own dialog.
        ModalAnswers answers({ModalAnswers::acceptFile(dir.filePath(typed))});
        click(*w, "Button2");
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_EQ(readFile(dir.filePath(written)), expected) << typed;
    }
    // Index 5 is the last of six records: the export moves the grid's current row along.
    EXPECT_EQ(grid(*w)->currentIndex().row(), 5); // the list was read to its last record
    // By number: 1, 4, 8, 15, 30, 200.
    EXPECT_TRUE(expected.mid(texts::textExportHeader().size() + 2).startsWith("       1   "));
}

// A save dialog in `folder` closed with OK and `typed` in its name field, whatever the dialog
// itself would make of it (an empty name is what a dialog may return).
ModalAnswers::Answer acceptTyped(const QString &folder, const QString &typed) {
    // Captures by value, because the answer runs later, when the caller's strings may be gone.
    return [folder, typed](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->setDirectory(folder);
        // This is the object name of the line edit inside Qt's own file dialog; a native dialog
        // has no such child.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(typed);
        // done() is protected in QFileDialog but public in QDialog, hence the cast. Calling it
        // directly skips the checks in accept(), which would not let an empty name through.
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    };
}

TEST_F(ExportsTest, SaveWarningWhenNothingCanBeSavedAndTheEarlierFileStays) {
    auto w = openWindow("sample_scores.mdb");
    writeFile(dir, "earlier.txt", "earlier export");
    // The third case asks for plain/scores. As plain is a file, no folder of that name can hold
    // the target and the write has to fail.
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
        // Two modals follow each other within one click, so the answers are queued in that order:
        // first the dialog, then the warning box.
        ModalAnswers answers({c.dialog, ModalAnswers::press(QMessageBox::Ok)});
        click(*w, "Button2");
        ASSERT_EQ(answers.seen().size(), 2u) << c.what;
        EXPECT_EQ(answers.seen()[0].className, "QFileDialog") << c.what;
        const auto &warning = answers.seen()[1];
        EXPECT_EQ(warning.title, shown(texts::saveWarningCaption())) << c.what;
        EXPECT_EQ(warning.text, shown(texts::saveWarning())) << c.what;
        EXPECT_EQ(warning.icon, QMessageBox::Warning) << c.what;
        EXPECT_EQ(readFile(dir.filePath("earlier.txt")), "earlier export") << c.what;
        // The full listing also catches a half-written or temporary file left behind by the failed
        // save.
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
    // A copy of the sample in which one column heading is changed, kept in its own folder so that
    // the file count at the end is simple.
    const QString path = writeFile(files, "pelund.dcd",
                                   withColumnRenamed(readFile(fixturePath("sample_scores.mdb")),
                                                     QStringLiteral("正确率"), QStringLiteral("准确率")));
    // Built directly, since openWindow copies samples as they are.
    Tmaincj w(ScoreSource{path, "plumtea"});
    ASSERT_TRUE(w.FormCreate());
    // The window still opens without the column and shows its cells blank. Only the outputs that
    // need it refuse.
    EXPECT_TRUE(w.query().index(0, Accuracy).data().toString().isEmpty());
    for (const char *button : {"Button2", "button1"}) {
        // The error box is the only modal seen for either button, so the column check comes before
        // the save dialog and before the preview.
        ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
        click(w, button);
        ASSERT_EQ(answers.seen().size(), 1u) << button;
        EXPECT_EQ(answers.seen()[0].text, shown(texts::missingColumn("正确率"))) << button;
        EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    }
    // The database itself is the one file, so nothing was written next to it.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files).size(), 1);
}

// ---- printed report ----

QString pdfText(const QString &pdf) {
    // If the tool is missing or fails, its output and so the result is empty; callers check for
    // that first, to tell it from a wrong report.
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
    // The file is read while the printer object still exists, so print() has to finish its
    // painting before it returns.
    ScoreReport::print(printer, table);
    return pdfText(path);
}

TEST_F(ExportsTest, ReportListsTheRowsInOrderUnderThePageHeader) {
    const auto query = openScoreQuery({fixturePath("sample_scores.mdb"), "plumtea"}, ScoreOrder::ByNumber);
    ASSERT_TRUE(query.table);
    const QString text = printToPdf(*query.table, dir.filePath("scores.pdf"));
    ASSERT_FALSE(text.isEmpty()) << "pdftotext missing or failed";
    // pdftotext ends every page with a form feed, so counting them counts pages.
    EXPECT_EQ(text.count('\f'), 1); // one page
    for (const char *heading : {"Tavrin成绩公告", "用户编号", "用户姓名", "正确字数", "错误字数", "正确率", "耗时", "单"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
    // Records in number order, and the two columns the report leaves out are not there.
    qsizetype at = text.indexOf(QString::fromUtf8("用户编号"));
    for (const char *name : {"何静", "胡蝶", "孙悦", "林小雨", "马超", "高远"}) {
        // Each search starts where the last name was found. A name out of order gives -1 and fails
        // the comparison.
        const qsizetype next = text.indexOf(QString::fromUtf8(name), at);
        EXPECT_GT(next, at) << name;
        at = next;
    }
    EXPECT_TRUE(text.contains(QString::fromUtf8("湖州市第一中学")));
    EXPECT_FALSE(text.contains(QString::fromUtf8("总字数")));
    const QString heLine = text.section('\n', 0, -1).split('\n').filter(QString::fromUtf8("何静")).value(0);
    // simplified() reduces the column gaps to single spaces. The value 1700 appears once although
    // the total also is 1700, because the total columns are left out.
    EXPECT_EQ(heLine.simplified(), QString::fromUtf8("1 何静 1700 0 100% 07:35 100 湖州市第一中学"));
}

struct PdfWord {
    QString text;
    double left, top, right, bottom; // millimetres from the page's top-left corner
};

// Every word of the first page with its box, from pdftotext -bbox.
std::vector<PdfWord> pdfWords(const QString &pdf) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-bbox", "-l", "1", pdf, "-"});
    pdftotext.waitForFinished(30000);
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // The groups follow the order of the attributes, left, top, right, bottom, with the word
    // itself as the fifth. PdfWord wants the text first.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    // PDF lengths are in points, 72 to the inch; 72 points become 25.4 mm.
    constexpr double mmPerPoint = 25.4 / 72;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        words.push_back({w.captured(5), w.captured(1).toDouble() * mmPerPoint, w.captured(2).toDouble() * mmPerPoint,
                         w.captured(3).toDouble() * mmPerPoint, w.captured(4).toDouble() * mmPerPoint});
    }
    return words;
}

// The word whose box starts at (left, top) on the page, within half a millimetre.
const PdfWord *wordAt(const std::vector<PdfWord> &words, double left, double top) {
    for (const PdfWord &w : words)
        if (std::abs(w.left - left) < 0.5 && std::abs(w.top - top) < 0.5)
            return &w;
    // Null is also a wanted result: the layout test uses it to prove that an empty field prints
    // nothing.
    return nullptr;
}

TEST_F(ExportsTest, ReportLayoutInMillimetresAndPrinterSettings) {
    const auto query = openScoreQuery({fixturePath("sample_scores.mdb"), "plumtea"}, ScoreOrder::ByNumber);
    ASSERT_TRUE(query.table);
    printToPdf(*query.table, dir.filePath("layout.pdf"));
    const std::vector<PdfWord> words = pdfWords(dir.filePath("layout.pdf"));
    ASSERT_FALSE(words.empty()) << "pdftotext missing or failed";
    // Band positions do not include the page margin, so it is added to each one. The first
    // heading, at 67.73 and 2.12, is looked up at 77.73 and 12.12 on the page.
    constexpr double margin = 10, headerBand = 24.08, detailBand = 6.88;

    // Page header: (first word of the label, left, top) in the band, as laid out.
    const struct {
        const char *word;
        double left, top;
    } headings[] = {
        {"Tavrin", 67.73, 2.12},   {"用户编号", 6.35, 16.93}, {"用户姓名", 27.52, 16.93}, {"正确字数", 48.68, 16.93},
        {"错误字数", 67.73, 16.93}, {"正确率", 88.90, 16.93},  {"耗时", 105.83, 16.93},    {"得", 120.65, 16.93},
        {"单", 143.93, 16.93},
    };
    for (const auto &h : headings) {
        const PdfWord *w = wordAt(words, margin + h.left, margin + h.top);
        ASSERT_TRUE(w) << h.word;
        EXPECT_EQ(w->text, QString::fromUtf8(h.word));
    }
    // The title is set in 15 point, the column headings in the report's 10 point.
    const PdfWord *title = wordAt(words, margin + 67.73, margin + 2.12);
    const PdfWord *heading = wordAt(words, margin + 6.35, margin + 16.93);
    // The ratio of the box heights stands in for the font sizes, 15 / 10 = 1.5, as long as both
    // use the same font.
    EXPECT_NEAR((title->bottom - title->top) / (heading->bottom - heading->top), 1.5, 0.05);

    // Detail bands: one per record, each field at its box, cut at the box's right edge.
    const struct {
        ScoreColumn column;
        double left, width;
    } fields[] = {
        {Number, 8.47, 15.08},   {Name, 27.52, 17.20},     {Right, 50.80, 15.08}, {Wrong, 69.85, 12.96},
        {Accuracy, 89.96, 12.96}, {TimeUsed, 107.95, 12.96}, {Score, 121.97, 17.20}, {Organisation, 141.02, 32.81},
    };
    for (std::size_t record = 0; record < query.table->rowCount(); ++record) {
        // Bands are stacked without gaps and the text starts 1.32 mm down. Record 0 is at 10 +
        // 24.08 + 1.32 = 35.40 mm, record 5 at 35.40 + 5 * 6.88 = 69.80 mm.
        const double top = margin + headerBand + record * detailBand + 1.32;
        for (const auto &f : fields) {
            const QString value = gbk::toDisplay(query.table->field(record, f.column));
            const PdfWord *w = wordAt(words, margin + f.left, top);
            if (value.isEmpty()) {
                EXPECT_FALSE(w) << record << " " << f.column;
                continue;
            }
            ASSERT_TRUE(w) << record << " " << f.column;
            // Only the beginning has to agree, since a value may be cut at its box or split into
            // several words.
            EXPECT_TRUE(value.startsWith(w->text)) << w->text.toStdString();
            // A word may pass the right edge of its box by 0.3 mm at most, which leaves room for
            // rounding.
            EXPECT_LE(w->right, margin + f.left + f.width + 0.3) << w->text.toStdString();
        }
    }
    // 总时间 and 总字数 are not printed.
    for (const PdfWord &w : words)
        EXPECT_NE(w.text, "600");

    QPrinter printer(QPrinter::HighResolution);
    ScoreReport::setUpPrinter(printer);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_EQ(printer.duplex(), QPrinter::DuplexNone);
    EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
    EXPECT_EQ(printer.paperSource(), QPrinter::Auto);
    // With fullPage off, painting starts at the margins and not at the paper's edge, which is why
    // the positions above add the margin.
    EXPECT_FALSE(printer.fullPage());
    EXPECT_EQ(printer.docName(), QString::fromUtf8("成绩打印预览"));
}

TEST_F(ExportsTest, ReportRepeatsThePageHeaderAndPrintsAnEmptyTable) {
    ScoreTable many;
    many.present.fill(true);
    // Four records more than one page holds, so the report needs exactly two pages whatever that
    // number is.
    const int rows = ScoreReport::recordsPerPage() + 4;
    for (int i = 1; i <= rows; ++i) {
        const QByteArray number = QByteArray::number(i), name = "N" + number;
        ScoreFields row;
        row[Number] = number;
        row[Name] = name;
        many.appendRow(row);
    }
    const QString text = printToPdf(many, dir.filePath("many.pdf"));
    EXPECT_EQ(text.count('\f'), 2);
    EXPECT_EQ(text.count(QString::fromUtf8("Tavrin成绩公告")), 2);
    const QString second = text.section('\f', 1, 1);
    // The word boundaries keep N1 from matching inside N12.
    auto name = [](int i) { return QRegularExpression(QString("\\bN%1\\b").arg(i)); };
    EXPECT_TRUE(second.contains(name(ScoreReport::recordsPerPage() + 1)));
    // The last record of a full page must stay on the first page; this and the next check fix the
    // break exactly between two records.
    EXPECT_FALSE(second.contains(name(ScoreReport::recordsPerPage())));
    EXPECT_TRUE(text.section('\f', 0, 0).contains(name(ScoreReport::recordsPerPage())));

    ScoreTable empty;
    empty.present.fill(true);
    // Without records there is still one page with its headings.
    const QString none = printToPdf(empty, dir.filePath("empty.pdf"));
    EXPECT_EQ(none.count('\f'), 1);
    EXPECT_TRUE(none.contains(QString::fromUtf8("用户姓名")));
}

TEST_F(ExportsTest, PrintButtonOpensThePreviewOnA4) {
    auto w = openWindow("sample_scores.mdb");
    // Moves off the first row, so that the last check can tell whether printing moved it back.
    grid(*w)->selectRow(3);
    QPageLayout layout;
    ModalAnswers answers({[&](QWidget *modal) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(modal);
        if (preview) {
            // Copied out here because the dialog's printer cannot be relied on after the click
            // returns.
            layout = preview->printer()->pageLayout();
            EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
        }
        // Closes whatever modal has come up, even an unexpected one, so the click below returns
        // and the checks can report it.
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

} // namespace

// Two of the window's outputs: the text file through the save dialog and the printed report (as
// PDF, read back with pdftotext). The Excel export has a file of its own.
#include "modal_answers.h"
#include "score_window_fixture.h"

#include "pelund_texts.h"
#include "score_model.h"
#include "score_report.h"
#include "text_export.h"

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

using namespace pelund;
using namespace pelund::test;

namespace {

class ExportsTest : public ScoreWindowFixture {};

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

} // namespace

// The console's exports as the teacher makes them: the save dialog answered with a name that has
// no extension, the file written under the name with it. Offscreen, the real engine.
#include "engine_fixture.h"

#include "console_window.h"
#include "save_path.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QTimer>

using namespace tavrin::server;

namespace {

TEST(SavePath, TheExtensionIsAddedWhenTheNameLacksIt) {
    const struct {
        const char *typed, *extension, *saved;
    } cases[] = {
        {"/tmp/成绩", "csv", "/tmp/成绩.csv"},
        {"/tmp/成绩.csv", "csv", "/tmp/成绩.csv"},
        {"/tmp/成绩.CSV", "csv", "/tmp/成绩.CSV"},
        {"/tmp/三班.2024", "csv", "/tmp/三班.2024.csv"}, // a suffix, but not this kind's
        {"/tmp/排名.csv", "xlsx", "/tmp/排名.csv.xlsx"},
        {"", "csv", ""},                                 // cancelled
    };
    for (const auto &c : cases)
        EXPECT_EQ(withExtension(QString::fromUtf8(c.typed), QString::fromLatin1(c.extension)), QString::fromUtf8(c.saved))
            << c.typed;
}

class ConsoleExports : public EngineFixture {
protected:
    // Chooses the menu entry and answers its save dialog with `typedName` in the temporary folder.
    void exportThrough(ConsoleWindow &console, const QString &entry, const QString &typedName) {
        QAction *action = nullptr;
        for (QAction *a : console.menuBar()->findChildren<QAction *>())
            if (a->text() == entry)
                action = a;
        ASSERT_NE(action, nullptr) << entry.toStdString();
        bool answered = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }, 5000));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            dialog->selectFile(dir_.filePath(typedName));
            static_cast<QDialog *>(dialog)->accept(); // as the Save button does
            answered = true;
        });
        action->trigger();
        EXPECT_TRUE(answered);
    }
};

TEST_F(ConsoleExports, CsvAndWorkbookEndInTheirExtension) {
    startServer();
    Client *li = readyClient("1001", "Li");
    li->setScore({300, 812, 9});
    li->submit();
    ASSERT_TRUE(waitFor([&] { return !li->confirmation().isEmpty(); }));
    ConsoleWindow console(*engine_);

    exportThrough(console, QStringLiteral("导出成绩 (CSV)…"), QStringLiteral("三班成绩"));
    QFile csv(dir_.filePath(QStringLiteral("三班成绩.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "the dialog's name without .csv";
    EXPECT_TRUE(csv.readAll().contains(",1001,Li,"));
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("三班成绩"))));

    exportThrough(console, QStringLiteral("导出成绩排名 (Excel)…"), QStringLiteral("三班排名"));
    QFile book(dir_.filePath(QStringLiteral("三班排名.xlsx")));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    EXPECT_TRUE(book.read(2) == "PK"); // a workbook is a zip archive; its cells are read back in ranking_workbook_test
}

} // namespace

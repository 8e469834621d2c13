// The captions the contestant reads: every message box's caption and icon, the application's
// title and the labels of the login fields, byte for byte.
#include "gbk.h"
#include "mg_login.h"
#include "shell_texts.h"
#include "status_text.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace tavrin {
namespace {

// A message box as the contestant saw it.
struct SeenBox {
    QByteArray caption; // the bytes the box was given
    QString title;      // what its title bar shows
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Watches the next `count` message boxes, each closed with `answer`.
std::shared_ptr<std::vector<SeenBox>> watchBoxes(int count, int answer) {
    // The list is shared because the handlers run later, when the boxes open, after this function
    // has returned. The caller reads it once the boxes are closed.
    auto seen = std::make_shared<std::vector<SeenBox>>();
    for (int i = 0; i < count; ++i)
        test::onNextModal<QMessageBox>([seen, answer](QMessageBox *box) {
            // The box is recorded before done() closes it, while its properties can still be read.
            seen->push_back({test::messageCaption(box), box->windowTitle(), box->icon(), box->standardButtons()});
            box->done(answer);
        });
    return seen;
}

// The captions are spelled out as GBK bytes so that they can be compared before any decoding;
// expectBox() then checks the decoded title as well.
const QByteArray kProduct("\xD7\xA8\xD3\xC3\xCD\xF8\xC2\xE7Tavrin\xC8\xED\xBC\xFE"); // 专用网络Tavrin软件
const QByteArray kNetwork("\xCD\xF8\xC2\xE7Tavrin\xC8\xED\xBC\xFE");                 // 网络Tavrin软件
const QByteArray kSubmit("\xB3\xC9\xBC\xA8\xC9\xCF\xBD\xBB");                        // 成绩上交

void expectBox(const SeenBox &box, const QByteArray &caption, QMessageBox::Icon icon,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.title, gbk::toDisplay(caption));
    EXPECT_EQ(box.icon, icon);
    EXPECT_EQ(box.buttons, buttons);
}

// Logging in, taking a text, setting the clock and starting come first, to bring the window to the
// point where submitting asks its question. The box is answered with No.
TEST(Captions, SubmitQuestionAsksUnderItsOwnCaption) {
    test::MainFixture f;
    f.main->login()->Edit2->setText("Li");
    f.main->login()->Edit3->setText("1001");
    f.main->login()->Edit4->setText("3");
    f.main->login()->Button1Click();
    test::acceptText(*f.main, QByteArray(500, 'a'));
    f.main->setContestSeconds("600");
    f.main->beginksClick();
    // The watcher has to be in place before the click, because a modal box holds submitClick()
    // until something closes it.
    const auto seen = watchBoxes(1, QMessageBox::No);
    f.main->submitClick();
    // A fatal check, since reading the first element of an empty list below would be undefined.
    ASSERT_EQ(seen->size(), 1u);
    expectBox((*seen)[0], kSubmit, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
}

// Quits once with a writable client.ini and once without. The second run expects one box more, and
// both boxes must carry the same caption and icon.
TEST(Captions, QuittingSaysGoodbyeUnderTheNetworkCaption) {
    for (const bool recordWritable : {true, false}) {
        test::MainFixture f;
        if (!recordWritable) {
            // A file of that name would make mkpath() fail, so it goes first. A folder in its
            // place cannot be opened for writing as a file.
            QFile::remove(f.iniPath);
            ASSERT_TRUE(QDir().mkpath(f.iniPath)); // a folder where client.ini should be
        }
        const int boxes = recordWritable ? 1 : 2;
        const auto seen = watchBoxes(boxes, QMessageBox::Ok);
        f.main->quitClick();
        ASSERT_EQ(seen->size(), size_t(boxes)) << recordWritable;
        // The run with two boxes checks both alike, so their order does not matter here.
        for (const SeenBox &box : *seen)
            expectBox(box, kNetwork, QMessageBox::Warning);
    }
}

// The refusal has to come as exactly one warning box, raised while the login button's click is
// being handled.
TEST(Captions, LoginRefusalUsesTheNetworkCaption) {
    test::MainFixture f;
    f.main->login()->Edit2->setText(QString::fromUtf8("Li·Si"));
    f.main->login()->Edit3->setText("7");
    f.main->login()->Edit4->setText("3");
    const auto seen = watchBoxes(1, QMessageBox::Ok);
    f.main->login()->Button1Click();
    ASSERT_EQ(seen->size(), 1u);
    expectBox((*seen)[0], kNetwork, QMessageBox::Warning);
}

// Two captions with four icons each make eight boxes on one fixture. Each is watched and checked
// on its own, so a failure in one pairing does not hide behind another.
TEST(Captions, ServerMessagesShowTheirCaptionAndIcon) {
    // (icon the protocol asks for, icon shown)
    const std::pair<MessageIcon, QMessageBox::Icon> icons[] = {
        {MessageIcon::Error, QMessageBox::Critical},
        {MessageIcon::Warning, QMessageBox::Warning},
        {MessageIcon::Question, QMessageBox::Question},
        {MessageIcon::Information, QMessageBox::Information},
    };
    test::MainFixture f;
    for (const QByteArray &caption : {kProduct, kNetwork}) {
        for (const auto &[asked, shown] : icons) {
            const auto seen = watchBoxes(1, QMessageBox::Ok);
            f.main->showMessage(gbk::fromUtf8("\r信息提示:\r\r　　x"), caption, asked);
            ASSERT_EQ(seen->size(), 1u);
            expectBox((*seen)[0], caption, shown);
        }
    }
}

TEST(Captions, ApplicationTitle) {
    EXPECT_EQ(texts::kApplicationTitle, QByteArray("\xD7\xA8\xD3\xC3\xCD\xF8\xC2\xE7Tavrin\xBF\xCD\xBB\xA7\xB6\xCB"));
}

// Finds each label by where it stands, not by name, so the test also fails when a label is no
// longer level with its field.
TEST(Captions, LoginFieldLabelsBesideTheirFields) {
    QTemporaryDir dir;
    Tlogin login(dir.filePath("client.ini"));
    // (field, the label beside it, its colour)
    const struct {
        QLineEdit *field;
        QByteArray label;
        QColor colour;
    } rows[] = {
        {login.Edit2, QByteArray("\xD0\xD5  \xC3\xFB:"), QColor(0, 0, 255)},          // 姓  名:
        {login.Edit3, QByteArray("\xB1\xE0\xA1\xA1\xBA\xC5:"), QColor(0, 0, 255)},   // 编　号:
        {login.Edit4, QByteArray("\xB0\xE0\xA1\xA1\xBC\xB6:"), QColor(0, 0, 255)},   // 班　级:
        {login.Edit1, QByteArray("\xB5\xD8\xA1\xA1\xD6\xB7:"), QColor(255, 0, 0)},   // 地　址:
    };
    const QList<StatusText *> labels = login.findChildren<StatusText *>();
    for (const auto &row : rows) {
        const StatusText *beside = nullptr;
        // A label counts as beside a field when it ends left of the field and their vertical
        // centres differ by at most 3 pixels. Should several fit, the last one found is taken.
        for (const StatusText *label : labels)
            if (label->geometry().right() < row.field->x() &&
                std::abs(label->geometry().center().y() - row.field->geometry().center().y()) <= 3)
                beside = label;
        // Also fatal: the checks below read through the pointer.
        ASSERT_TRUE(beside) << row.field->objectName().toStdString();
        EXPECT_EQ(beside->bytes(), row.label) << row.field->objectName().toStdString();
        EXPECT_EQ(beside->text(), gbk::toDisplay(row.label));
        // The window is never shown here, and polishing normally happens on showing. Doing it by
        // hand settles the palette before the colour is read.
        login.ensurePolished();
        EXPECT_EQ(beside->palette().color(QPalette::WindowText), row.colour)
            << row.field->objectName().toStdString();
    }
}

// Runs only in the suite's 640 x 480 run (its name is the filter).
TEST(OtherScreen, TooSmallScreenMessageUsesTheProductCaption) {
    // The screen size is fixed for the whole process, so in a run on another screen the test can
    // only skip itself.
    if (QGuiApplication::primaryScreen()->size() != QSize(640, 480))
        GTEST_SKIP() << "runs on a 640 x 480 screen";
    // The watcher comes before the fixture because the message appears while the fixture is being
    // built.
    const auto seen = watchBoxes(1, QMessageBox::Ok);
    test::MainFixture f;
    ASSERT_EQ(seen->size(), 1u);
    expectBox((*seen)[0], kProduct, QMessageBox::Warning);
}

} // namespace
} // namespace tavrin

// Renders the shell's windows into PNG files for the documentation:
//   QT_QPA_PLATFORM="offscreen:configfile=screens/800x600.json" shell_screenshots docs/screenshots
// The main window runs a contest against a recorded link, as the tests drive it.
#include "KorvelImageButton.h"
#include "gbk.h"
#include "mg_gonggao.h"
#include "mg_login.h"
#include "mg_suoding.h"
#include "mg_welcome.h"
#include "idle_picture.h"
#include "myedit.h"
#include "shell_texts.h"
#include "status_text.h"
#include "test_support.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace tavrin;

namespace {

const QByteArray kText =
    "The quick brown fox jumps over the lazy dog. Typing contests reward steady hands more than fast ones: "
    "a wrong key costs more than a slow one. Keep your eyes on the text, not on the keys, and let the rhythm "
    "carry you from one line to the next. Every character you type is judged at once, blue when it is right "
    "and red when it is wrong. When the page is full, the next one appears by itself. Good luck!";

// A window as it sits on the 800 x 600 screen, over what lies beneath it.
QImage onScreen(const QImage &below, QWidget &window) {
    // Painting detaches this copy, so the caller's image stays unchanged and can be used again.
    QImage screen = below;
    QPainter painter(&screen);
    const QImage shot = window.grab().toImage();
    // Centres the window: one of 400 x 300 goes to (200, 150) on the 800 x 600 screen.
    painter.drawImage((screen.width() - shot.width()) / 2, (screen.height() - shot.height()) / 2, shot);
    return screen;
}

QImage desktop() {
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, 600);
    fill.setColorAt(0, QColor(58, 110, 165));
    fill.setColorAt(1, QColor(34, 70, 112));
    painter.fillRect(image.rect(), fill);
    return image;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QDir out(argc > 1 ? argv[1] : ".");
    const auto save = [&out](const QImage &image, const char *name) { image.save(out.filePath(name)); };

    Twelcome splash;
    splash.Image1->setPixmap(QPixmap::fromImage(LoadIdlePicture()));
    save(onScreen(desktop(), splash), "splash.png");

    // The fixture's constructor closes the splash it opens itself. The one saved above is a
    // separate object.
    test::MainFixture f;
    Tmain &main = *f.main;
    Tlogin &login = *main.login();
    // Filled in before the shot, and still in place when Button1Click() runs below.
    login.Edit2->setText(QString::fromUtf8("李明"));
    login.Edit3->setText("20260815");
    login.Edit4->setText(QString::fromUtf8("三年级二班"));
    save(onScreen(desktop(), login), "login.png");

    // Handlers are called directly from here on, in the order of a contest: login, text, time,
    // start.
    login.Button1Click();
    test::acceptText(main, kText);
    main.setContestSeconds("600");
    main.show();
    save(main.grab().toImage(), "main.png");

    main.beginksClick();
    const QByteArray typed = kText.left(150);
    // Three of the 150 keys are wrong on purpose: the text has 'o', 't' and a space at 17, 58 and
    // 101. That leaves 147 right, as the notice below says.
    for (int i = 0; i < typed.size(); ++i)
        QTest::keyClick(main.temp, i == 17 || i == 58 || i == 101 ? 'x' : typed[i]);
    // Calling the handler 83 times instead of waiting matches the 83 seconds in the notice.
    for (int tick = 0; tick < 83; ++tick)
        main.Timer2Timer();
    // With Timer1 stopped and curflash shown by hand, the picture does not depend on when it is
    // taken.
    main.Timer1.stop();
    main.curflash->show();
    // Kept in a variable because it is also the background of the notice.
    const QImage contest = main.grab().toImage();
    save(contest, "main-contest.png");

    Tchengji notice(nullptr);
    notice.setSubmissionKind(texts::kByContestant);
    // This text is written by hand and not taken from the contest, so change its figures together
    // with the typing and tick loops above.
    notice.confirm(gbk::fromUtf8("20260815 李明\r\n用时 83 秒，正确 147 字，错误 3 字\r\n成绩已记录"));
    save(onScreen(contest, notice), "notice.png");

    Tsuoding lock;
    lock.setLockState(texts::kLocked);
    lock.show();
    // Saved alone, without a screen behind it.
    save(lock.grab().toImage(), "lock.png");
    lock.hide();
    return 0;
}

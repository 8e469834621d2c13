/*
 * Plays the person at the keyboard against the client's real windows, driven by a 5 ms timer that
 * keeps firing inside the event loops of modal dialogs. Each tick either advances the splash, or
 * first checks for lock faults and then answers the window in front. What it sees goes into the
 * public lists and counters, which outlive the windows. The timer has to start before the main
 * window is built and stop before it is destroyed, since a tick reaches into both.
 */
#include "contestant.h"

#include "KorvelImageButton.h"
#include "gbk.h"
#include "input_methods.h"
#include "message_box.h"
#include "mg_gonggao.h"
#include "mg_login.h"
#include "mg_suoding.h"
#include "mg_welcome.h"
#include "myedit.h"
#include "status_text.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace tavrin;

namespace fault {
namespace {

// Longer than the client needs to react to anything on loopback, short enough to keep rows fast.
constexpr int kReactionMs = 750;
// A window is read for this long before it is answered, so the watchers see it too.
constexpr int kReadingMs = 30;
// Above kReactionMs, so a fault that lasts behind an unread window is reported before that window
// gets its answer.
constexpr int kSlowReadingMs = 1000;

QString describe(const QWidget *window) {
    if (qobject_cast<const QMessageBox *>(window))
        return QStringLiteral("message box \"%1\"")
            .arg(gbk::toDisplay(window->property(kMessageTextProperty).toByteArray()).simplified());
    if (qobject_cast<const Tchengji *>(window))
        return QStringLiteral("score notice");
    return QString::fromLatin1(window->metaObject()->className());
}

// Whether the window is one the contestant must answer.
bool answerable(const QWidget *window) {
    // The login window is left out: one lying under the lock is no violation for watch(), but
    // hasWayForward() still refuses it through covered().
    return qobject_cast<const QMessageBox *>(window) || qobject_cast<const Tchengji *>(window);
}

} // namespace

Contestant::Contestant(const QString &folder, const ChannelSettings &channel, Seat seat,
                       std::function<bool()> lockIsLive)
    : folder_(folder), seat_(std::move(seat)), lockIsLive_(std::move(lockIsLive)) {
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &Contestant::tick);
    poll_.start(); // before the window exists: its creation shows the splash modally

    TmainSetup setup;
    setup.iniPath = iniPath();
    // The channel settings are captured by copy, because a link may be made after the
    // constructor's reference argument is gone.
    setup.makeLink = [channel](ContestClient &client) { return std::make_unique<ControlChannel>(client, channel); };
    // As the program's end does: every event loop ends, the modal windows' ones included.
    setup.endProgram = [this] {
        ended_ = true;
        // Copied while the windows still exist, so the counts stay readable whatever becomes of
        // them later.
        countsAtEnd_ = {main_->StaticText2->bytes(), main_->StaticText1->bytes(), main_->usertime->bytes()};
        QCoreApplication::exit(0);
    };
    setup.inputMethods = std::make_unique<FixedInputMethods>();
    main_ = std::make_unique<Tmain>(std::move(setup));
}

Contestant::~Contestant() {
    poll_.stop();
    main_.reset(); // first: its windows tell this contestant of their end
    // Notices belong to no window; one left open when the program ended goes with it.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<Tchengji *>(window))
            delete window;
}

// True exactly once per episode. Polled every 5 ms with `now` true, it returns false up to 750 ms,
// true on the first poll after that, then false again. A single poll with `now` false ends the
// episode and restarts the clock.
bool Contestant::Lasting::outlasted(bool now) {
    if (!now) {
        since.invalidate();
        reported = false;
        return false;
    }
    if (!since.isValid())
        since.start();
    if (reported || since.elapsed() <= kReactionMs)
        return false;
    reported = true;
    return true;
}

QString Contestant::iniPath() const { return QDir(folder_).filePath("client.ini"); }

// Returns at once; the dialog's loop starts from the event queue. wantLogin_ is never cleared, so
// answer() fills in the login again after a failed attempt.
void Contestant::logIn() {
    wantLogin_ = true;
    QTimer::singleShot(0, main_->login(), [login = main_->login()] { login->exec(); });
}

bool Contestant::loggedIn() const { return main_->isVisible() && !main_->login()->isVisible(); }

void Contestant::type(const QByteArray &keys) {
    // Into the capture control even when it is hidden: an input method may still commit text to it.
    QTest::keyClicks(main_->temp, QString::fromLatin1(keys));
    if (QWidget *focus = QApplication::focusWidget(); focus && focus != main_->temp)
        QTest::keyClicks(focus, QString::fromLatin1(keys));
}

void Contestant::tick() {
    QWidget *modal = QApplication::activeModalWidget();
    // Handled before main_ is looked at: the splash runs inside Tmain's constructor, when main_ is
    // still null.
    if (auto *splash = qobject_cast<Twelcome *>(modal)) {
        splash->Timer1Timer();
        return;
    }
    if (!main_ || ended_)
        return;
    // Before answer(), which may close the very window whose state is being judged.
    watch();
    answer(modal);
}

void Contestant::watch() {
    if (lockWithoutLiveLock_.outlasted(main_->suoding()->isVisible() && !lockIsLive_()))
        violations << QStringLiteral("the lock window stays up without a live lock from the server");
    if (hiddenUnderLock_.outlasted(answerableUnderLock()))
        violations << QStringLiteral("the lock window covers a window the contestant must answer");
}

bool Contestant::covered(const QWidget *window) const {
    const Tsuoding *lock = main_->suoding();
    if (window == lock || !lock->isVisible())
        return false;
    return QApplication::activeModalWidget() == lock || QApplication::activeWindow() == lock;
}

// Goes through all top-level windows, because activeModalWidget() gives only the front one and
// would miss a box beneath the lock.
bool Contestant::answerableUnderLock() const {
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && answerable(window) && covered(window))
            return true;
    return false;
}

void Contestant::answer(QWidget *modal) {
    // A window that comes back to the front gets its full reading time again, but seen_ keeps its
    // text from being recorded twice.
    if (modal != front_) {
        front_ = modal;
        frontSince_.start();
        if (modal && !seen_.contains(modal)) {
            seen_.insert(modal);
            // Forgets the address on destruction; otherwise a new window allocated at the same
            // place would count as already seen.
            connect(modal, &QObject::destroyed, this, [this, modal] { seen_.remove(modal); });
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                messages << box->property(kMessageTextProperty).toByteArray();
            if (auto *notice = qobject_cast<Tchengji *>(modal)) {
                noticeKinds << notice->Label4->bytes();
                if (!notice->resu->bytes().isEmpty())
                    ++noticesConfirmedAtOpening;
            }
        }
    }
    if (!modal || covered(modal) || frontSince_.elapsed() < (slowToRead ? kSlowReadingMs : kReadingMs))
        return; // nothing to answer, or nothing the contestant can reach yet
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        box->done(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
    } else if (auto *notice = qobject_cast<Tchengji *>(modal)) {
        if (!notice->Button1->isEnabled()) {
            if (hurryCountdown)
                notice->Timer1Timer();
            return;
        }
        // Read before the click, which may end the notice. An empty text gets into `confirmations`
        // only when closeUnconfirmedNotice is set.
        const QByteArray confirmation = notice->resu->bytes();
        if (confirmation.isEmpty() && !closeUnconfirmedNotice)
            return;
        confirmations << confirmation;
        notice->Button1Click();
    } else if (Tlogin *login = main_->login(); modal == login && wantLogin_ && login->Button1->isEnabled()) {
        login->Edit1->setText("127.0.0.1");
        login->Edit2->setText(QString::fromLatin1(seat_.name));
        login->Edit3->setText(QString::fromLatin1(seat_.number));
        login->Edit4->setText(QString::fromLatin1(seat_.className));
        login->Button1Click();
    }
}

// Judges this instant only: it is false while a login attempt has the button disabled, so callers
// should allow for passing states. `why` is left untouched on success.
bool Contestant::hasWayForward(QString *why) const {
    // Returns false so that `condition || no(reason)` fills in the reason only when the condition
    // fails.
    const auto no = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (ended_)
        return true;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && covered(modal))
        return no(describe(modal) + " lies under the lock window");
    if (answerableUnderLock())
        return no("the lock window covers a window the contestant must answer");
    if (modal == main_->suoding())
        return lockIsLive_() || no("the lock window is up without a live lock from the server");
    if (qobject_cast<QMessageBox *>(modal))
        return true;
    // A disabled button is acceptable while the countdown still runs.
    if (auto *notice = qobject_cast<Tchengji *>(modal))
        return notice->Button1->isEnabled() || notice->Timer1.isActive() || no("the score notice can never be closed");
    if (modal == main_->login())
        return main_->login()->Button1->isEnabled() || no("the login window's button is disabled");
    if (modal)
        return no(describe(modal) + " is in front");
    if (!main_->isVisible())
        return no("no window is shown");
    if (main_->submit->isEnabled() || main_->quit->isEnabled() || main_->beginks->isEnabled())
        return true;
    return no("the main window has no button to press");
}

// The exit is queued first, so the exec() below returns as soon as it handles events instead of
// blocking.
void allowEventLoopsAgain() {
    // QCoreApplication::exec clears the "quit now" state that the end left behind when it returns.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace fault

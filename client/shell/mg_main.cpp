#include "mg_main.h"

#include "KorvelImageButton.h"
#include "bevel_panel.h"
#include "board_panel.h"
#include "copy_data_event.h"
#include "cursor_bar.h"
#include "frame.h"
#include "gbk.h"
#include "idle_picture.h"
#include "input_methods.h"
#include "message_box.h"
#include "mg_gonggao.h"
#include "mg_login.h"
#include "mg_suoding.h"
#include "mg_welcome.h"
#include "myedit.h"
#include "result_report.h"
#include "shell_texts.h"
#include "status_text.h"
#include "vcl_look.h"
#include "wire_constants.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace tavrin {
namespace {

constexpr int kTopHeight = 41;
constexpr int kBottomHeight = 65;
// Controls anchored to the right or bottom keep their distance from the edge they were laid out
// against on the 620 x 476 design, whose board panel measured 620 x 370.
constexpr int kDesignWidth = 620;
constexpr int kDesignBoardHeight = 476 - kTopHeight - kBottomHeight;

const QByteArray kTotalPageCaption = gbk::fromUtf8("总页数");
const QByteArray kAuthorLine = gbk::fromUtf8("Tavrin 6.3.0 网络打字竞赛客户端");
const QByteArray kShortAuthorLine("Tavrin 6.3.0");

StatusText *statusField(QWidget *parent, const char *name, const char *caption, const QColor &colour, QRect place) {
    auto *field = new StatusText(gbk::fromUtf8(caption), parent);
    field->setObjectName(name);
    field->setGeometry(place);
    field->setAlignment(Qt::AlignCenter);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setLineWidth(1);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, colour);
    field->setPalette(palette);
    return field;
}

TKorvelButton *imageButton(QWidget *parent, const char *name, const QByteArray &caption, int left) {
    auto *button = new TKorvelButton(parent);
    button->setObjectName(name);
    button->setCaption(caption);
    button->setGeometry(left, 15, 100, 41);
    button->setCursor(Qt::PointingHandCursor);
    button->setARoundColor(look::clYellow);
    return button;
}

QLabel *titleLabel(QWidget *parent, const QColor &colour, QRect place) {
    auto *label = new QLabel(gbk::toDisplay(texts::kProductCaption), parent);
    label->setFont(look::windowFont(19, true));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(colour.name()));
    label->setGeometry(place);
    return label;
}

} // namespace

Tmain::Tmain(TmainSetup setup)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      setup_(std::move(setup)) {
    Q_ASSERT(setup_.makeLink && setup_.endProgram);
    edition_ = ReadEdition(setup_.iniPath);
    if (!setup_.inputMethods)
        setup_.inputMethods = std::make_unique<FixedInputMethods>();
    setObjectName("main");
    setWindowTitle(gbk::toDisplay(kAuthorLine));
    setFont(look::windowFont(12));
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, look::clBtnFace);
    setPalette(face);
    resize(kWidth, kHeight);

    buildTopPanel();
    buildBoard();
    buildBottomPanel();

    temp = new Tmyedit(this);
    temp->setObjectName("temp");
    temp->setGeometry(24, 40, 249, 0);
    temp->setInputMethods(setup_.inputMethods.get());

    Timer1.setInterval(600);
    Timer2.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &Tmain::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &Tmain::Timer2Timer);
    connect(beginks, &TKorvelButton::OnClick, this, &Tmain::beginksClick);
    connect(submit, &TKorvelButton::OnClick, this, &Tmain::submitClick);
    connect(quit, &TKorvelButton::OnClick, this, &Tmain::quitClick);

    board_ = std::make_unique<TypingBoard>(
        clientpan, BoardFields{StaticText2, StaticText1, currentpa, totalpage, totaolzishu, inputhelp, curflash, temp});
    link_ = setup_.makeLink(*this);
    FormCreate();
    suoding_ = new Tsuoding(this);
}

Tmain::~Tmain() {
    // The capture control uses the input methods of setup_, which go before the child widgets do.
    delete temp;
}

void Tmain::buildTopPanel() {
    topPan = new BevelPanel(this);
    topPan->setObjectName("topPan");
    // The grey copy one pixel lower reads as the shadow of the red title.
    Label1 = titleLabel(topPan, look::clBtnShadow, QRect(192, 3, 254, 26));
    Label1->setObjectName("Label1");
    Label1->setEnabled(false);
    Label2 = titleLabel(topPan, look::clRed, QRect(192, 2, 249, 26));
    Label2->setObjectName("Label2");
    usertime = statusField(topPan, "usertime", "剩余时间", look::clRed, {8, 21, 60, 17});
    zztime = statusField(topPan, "zztime", "总时间", look::clBlue, {73, 21, 60, 17});
    usernumbLabel = statusField(topPan, "usernumb", "用户编号", look::clBlue, {478, 21, 65, 17});
    usernameLabel = statusField(topPan, "username", "用户姓名", look::clBlue, {548, 21, 65, 17});
    Edit1 = new QLineEdit(topPan);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(152, 16, 0, 21);
    Edit1->setEnabled(false);
    Edit1->setReadOnly(true);
}

void Tmain::buildBoard() {
    clientpan = new BoardPanel(this);
    clientpan->setObjectName("clientpan");
    auto *bar = new CursorBar(clientpan);
    bar->setObjectName("curflash");
    bar->move(40, 24);
    curflash = bar;
    inputhelp = new StatusText(gbk::fromUtf8("输入提示打开"), clientpan);
    inputhelp->setObjectName("inputhelp");
    inputhelp->setGeometry(8, 64, 120, 18);
    inputhelp->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Text from the frame's inner edge, as a static text has it: a framed label's default indent
    // of half an "x" would cut the end of the longest hints off the fixed 120 pixels.
    inputhelp->setIndent(0);
    inputhelp->setAutoFillBackground(true);
    inputhelp->hide();

    // The cover over the grid while no contest runs; created last, so it lies above the rest.
    auto *cover = new BevelPanel(clientpan);
    cover->setObjectName("imagepan");
    imagepan = cover;
    Image1 = new QLabel(imagepan);
    Image1->setObjectName("Image1");
    Label3 = new StatusText(kShortAuthorLine, imagepan);
    Label3->setObjectName("Label3");
    Label3->setEnabled(false);
    Label3->setStyleSheet("color: rgb(255,255,0); background: transparent");
    Label3->setFont(look::windowFont(11));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void Tmain::buildBottomPanel() {
    bottomPan = new BevelPanel(this);
    bottomPan->setObjectName("bottomPan");
    currentpa = statusField(bottomPan, "currentpa", "当前页", look::clRed, {8, 9, 60, 17});
    totalpage = statusField(bottomPan, "totalpage", "总页数", look::clBlue, {73, 9, 60, 17});
    StaticText2 = statusField(bottomPan, "StaticText2", "正确字", look::clBlue, {485, 9, 60, 17});
    StaticText1 = statusField(bottomPan, "StaticText1", "错误字", look::clRed, {553, 9, 60, 17});
    submit = imageButton(bottomPan, "submit", texts::kSubmit, 156);
    beginks = imageButton(bottomPan, "beginks", texts::kBegin, 0);
    quit = imageButton(bottomPan, "quit", texts::kQuit, 0);
    totaolzishu = new StatusText(bottomPan);
    totaolzishu->setObjectName("totaolzishu");
    totaolzishu->setGeometry(48, 32, 0, 0);
    totaolzishu->hide();
}

void Tmain::FormCreate() {
    auto *welcome = new Twelcome;
    const QImage picture = LoadIdlePicture(setup_.idlePicture.isEmpty() ? kIdlePictureResource : setup_.idlePicture);
    Image1->setPixmap(QPixmap::fromImage(picture));
    welcome->Image1->setPixmap(QPixmap::fromImage(picture));
    hints_ = HintDictionary::fromResource();
    board_->setHintLookup([this](const QByteArray &cell) { return hints_.LookupHint(cell); });
    board_->setContestText({});

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(kWidth, kHeight);
    if (screenSize.width() < kWidth || screenSize.height() < kHeight) {
        // Too small for the board even as a window.
        showMessage(texts::kResolutionTooLow, texts::kProductCaption, MessageIcon::Warning);
        endProgram();
    }
    welcome->exec();
    delete welcome;

    placeOnScreen();
    // The buttons' places follow the window's width, 800 on the contest screen: 330 and 524.
    beginks->move(width() / 2 - 70, beginks->y());
    quit->move(width() - 120 - submit->x(), quit->y());
    Image1->setScaledContents(true);
    curflash->move(curflash->x(), 59);
    inputhelp->move(inputhelp->x(), 3);
    temp->move(temp->x(), 41);

    login_ = new Tlogin(setup_.iniPath, this);
    login_->setWindowModality(Qt::ApplicationModal);
    connect(login_, &Tlogin::loginRequested, this, &Tmain::loginRequested);
    connect(login_, &Tlogin::closing, this, &Tmain::loginClosing);
    connect(login_, &Tlogin::exitRequested, this, &Tmain::endProgram);

    submit->setEnabled(false);
    submit->setFaceColor(look::clSkyBlue);
    quit->setEnabled(false);
    quit->setFaceColor(look::clSkyBlue);
    temp->hide();
}

void Tmain::placeOnScreen() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // On the 800 x 600 contest screen the window fills the work area; where the screen could not
    // be switched it stays an 800 x 600 window in the middle of the desktop, board and all.
    windowed_ = !screen || screen->size() != QSize(kWidth, kHeight);
    if (windowed_) {
        setFixedSize(kWidth, kHeight);
        if (screen)
            move(screen->availableGeometry().center() - rect().center());
    } else {
        setGeometry(screen->availableGeometry());
    }
    layoutPanels();
}

void Tmain::layoutPanels() {
    const int w = width(), h = height();
    const int boardHeight = qMax(0, h - kTopHeight - kBottomHeight);
    topPan->setGeometry(0, 0, w, kTopHeight);
    clientpan->setGeometry(0, kTopHeight, w, boardHeight);
    bottomPan->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    const int dx = w - kDesignWidth;
    const int dy = boardHeight - kDesignBoardHeight;
    Label1->setGeometry(192, 3, 254 + dx, 26);
    Label2->setGeometry(192, 2, 249 + dx, 26);
    usernumbLabel->move(478 + dx, 21);
    usernameLabel->move(548 + dx, 21);
    StaticText2->move(485 + dx, 9);
    StaticText1->move(553 + dx, 9);
    imagepan->setGeometry(clientpan->contentsRect());
    Image1->setGeometry(imagepan->rect().adjusted(2, 2, -2, -2));
    Label3->setGeometry(500 + dx, 346 + dy, 105, 17);
}

void Tmain::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutPanels();
}

bool Tmain::event(QEvent *event) {
    if (event->type() == CopyDataEvent::eventType()) {
        // Only a running contest counts keystrokes: after a submission the counts are the result.
        if (contestRunning_)
            board_->WMCopyData(*static_cast<CopyDataEvent *>(event)); // WMCopyData
        return true;
    }
    return QWidget::event(event);
}

void Tmain::closeEvent(QCloseEvent *event) {
    // FormCloseQuery: the close box does nothing; the program ends through `quit`.
    event->ignore();
}

// --- login ---

void Tmain::loginRequested(const QByteArray &name, const QByteArray &number, const QString &host) {
    usernameLabel->setBytes(name);
    usernumbLabel->setBytes(number);
    link_->open(host);
}

void Tmain::loginClosing() {
    // Closed before the control channel connected: the contestant chose not to log in.
    if (!link_->isConnected())
        endProgram();
}

// --- contest clock and submissions ---

void Tmain::beginksClick() {
    if (board_->ContestText().isEmpty() || totalpage->bytes() == kTotalPageCaption) {
        link_->close();
        // Back to a fresh login: after an accepted login its button was left disabled.
        login_->enableLoginButton(gbk::fromUtf8("  登   陆"));
        login_->exec();
        return;
    }
    Timer1.start();
    imagepan->hide();
    beginks->setARoundColor(look::clRed);
    temp->show();
    temp->setFocus();
    beginks->setEnabled(false);
    board_->loadFirstPage(); // cursor to 0, first page, currentpa "1", counters and totals 0
    link_->send(wire::BuildFrame(wire::StartNotice, link_->localAddress()));
    contestRunning_ = true;
    contestStarted_ = true;
    submit->setEnabled(true);
    quit->setEnabled(false);
    beginks->setFaceColor(look::clMoneyGreen);
    beginks->setCaption(texts::kRunning);
    usertime->setNumber(0);
    Timer2.start();
}

void Tmain::Timer1Timer() { curflash->setVisible(!curflash->isVisible()); }

void Tmain::Timer2Timer() {
    usertime->setNumber(usertime->number().value_or(0) + 1);
    // Compared as numbers, so a length sent as "0300" ends the contest at 300 seconds; a length
    // of 0 or less never ends it by the clock.
    const std::optional<int> limit = zztime->number();
    if (!limit || *limit <= 0 || *usertime->number() < *limit)
        return;
    finishContest(texts::kByClock, ReportOrder::NoticeFirst);
}

void Tmain::submitClick() {
    if (!contestRunning_)
        return;
    const auto answer = ShowMessageBox(this, MessageIcon::Question, texts::kSubmitCaption, texts::kSubmitQuestion,
                                       QMessageBox::Yes | QMessageBox::No);
    // The clock may have submitted while the question was open: one submission only.
    if (answer != QMessageBox::Yes || !contestRunning_)
        return;
    finishContest(texts::kByContestant, ReportOrder::NoticeFirst);
}

void Tmain::forceSubmit() {
    finishContest(texts::kByServer, ReportOrder::ReportFirst);
}

void Tmain::closeContest() {
    submit->setFaceColor(look::clMoneyGreen);
    submit->setEnabled(false);
    contestRunning_ = false;
    submit->setARoundColor(look::clRed);
    quit->setEnabled(true);
}

Tchengji *Tmain::newNotice() {
    auto *notice = new Tchengji(temp);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice_ = notice;
    return notice;
}

void Tmain::finishContest(const QByteArray &howSubmitted, ReportOrder order) {
    closeContest();
    submissionKind_ = howSubmitted;
    if (order == ReportOrder::ReportFirst)
        SendResultReport();
    Tchengji *notice = newNotice();
    if (order == ReportOrder::NoticeFirst)
        SendResultReport();
    // A report that never reaches the server can still be collected here: keep the record now.
    SaveLocalRecord();
    notice->setSubmissionKind(howSubmitted);
    notice->exec();
    imagepan->show();
}

ResultFields Tmain::resultFields() const {
    return {usernumbLabel->bytes(), usernameLabel->bytes(), usertime->bytes(), StaticText2->bytes(),
            StaticText1->bytes(),   totaolzishu->bytes(),   login_->className()};
}

void Tmain::SendResultReport() {
    Timer1.stop();
    Timer2.stop();
    link_->sendResultReport(ResultReportMessage(resultFields(), ClientScrambleParams(setup_.iniPath)));
}

bool Tmain::SaveLocalRecord() {
    return tavrin::SaveLocalRecord(setup_.iniPath, login_->serverAddress(), LocalRecordOf(resultFields()));
}

void Tmain::endFromOutside() {
    if (contestRunning_) {
        closeContest();
        submissionKind_ = texts::kByClock;
        SendResultReport();
        link_->flush();
    }
    if (contestStarted_)
        SaveLocalRecord();
    endProgram();
}

void Tmain::quitClick() {
    quit->setARoundColor(look::clRed);
    if (!SaveLocalRecord())
        showMessage(texts::kLocalRecordFailed, texts::kNetworkCaption, MessageIcon::Warning);
    showMessage(texts::kFarewell, texts::kNetworkCaption, MessageIcon::Warning);
    endProgram();
}

// --- ContestClient ---

QByteArray Tmain::usernumb() const { return usernumbLabel->bytes(); }
QByteArray Tmain::username() const { return usernameLabel->bytes(); }
QByteArray Tmain::loginClass() const { return login_->className(); }
void Tmain::setContestSeconds(const QByteArray &seconds) { zztime->setBytes(seconds); }
void Tmain::setTotalPage(const QByteArray &pages) { totalpage->setBytes(pages); }
void Tmain::setContestText(const QByteArray &text) { board_->setContestText(text); }
QByteArray Tmain::contestText() const { return board_->ContestText(); }
int Tmain::countTextChars() {
    const int characters = board_->CountTextChars(board_->ContestText());
    // The board counts a double-byte character as one in totaolzishu either way; only the English
    // edition refuses such a text.
    if (characters < 0 && edition_ == Edition::Chinese)
        return totaolzishu->number().value_or(0);
    return characters;
}

void Tmain::showMessage(const QByteArray &text, const QByteArray &caption, MessageIcon icon) {
    ShowMessageBox(this, icon, caption, text);
}

void Tmain::loginFailed(const QByteArray &buttonCaption) { login_->enableLoginButton(buttonCaption); }
void Tmain::closeLoginWindow() { login_->close(); }
void Tmain::showMainWindow() { show(); }
void Tmain::hideMainWindow() { hide(); }
QList<QByteArray> Tmain::installedInputMethods() const { return setup_.inputMethods->installed(); }
void Tmain::requireInputMethod(const QByteArray &name) { temp->requireInputMethod(name); }

void Tmain::setHintMode(bool on) {
    board_->setHintMode(on);
    inputhelp->setVisible(on);
}

QByteArray Tmain::lockState() const { return suoding_->lockState(); }
void Tmain::setLockState(const QByteArray &state) { suoding_->setLockState(state); }
void Tmain::stopContestClock() { Timer2.stop(); }

void Tmain::restartContestClockIfRunning() {
    if (contestRunning_)
        Timer2.start();
}

void Tmain::showLockWindowModal() { suoding_->showModalLocked(); }
void Tmain::closeLockWindow() { suoding_->close(); }

void Tmain::confirmResult(const QByteArray &text) {
    if (notice_) {
        notice_->confirm(text);
        return;
    }
    // Before any submission there is nothing to confirm.
    if (submissionKind_.isEmpty())
        return;
    // The confirmation came late, after a lost connection was taken up again, and the notice of
    // the submission is closed: the contestant still sees what the server kept.
    Tchengji *notice = newNotice();
    notice->setSubmissionKind(submissionKind_);
    notice->confirm(text);
    notice->exec();
}

void Tmain::endProgram() { setup_.endProgram(); }

} // namespace tavrin

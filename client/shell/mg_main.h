#pragma once
// Tmain, the main window: status fields, the typing board, the three buttons, the contest clock
// and the submissions. It owns everything the client keeps (board, hint dictionary, the control
// link, the timers, the login and lock windows) and is the protocol's ContestClient.
#include "client_edition.h"
#include "contest_client.h"
#include "hint_dictionary.h"
#include "mg_gonggao.h"
#include "typing_board.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace tavrin {

class BevelPanel;
class BoardPanel;
class InputMethods;
class StatusText;
class TKorvelButton;
class Tchengji;
class Tlogin;
class Tmyedit;
class Tsuoding;
struct ResultFields;

using ControlLinkFactory = std::function<std::unique_ptr<ControlLink>(ContestClient &)>;

struct TmainSetup {
    QString iniPath;                              // client.ini beside the program
    ControlLinkFactory makeLink;                  // the control channel, made for this window
    std::function<void()> endProgram;             // ends the program once control is back in a loop
    std::unique_ptr<InputMethods> inputMethods;   // the computer's input methods
    QString idlePicture;                          // the "WELJPG" resource unless a test says otherwise
};

class Tmain : public QWidget, public ContestClient {
    Q_OBJECT
public:
    explicit Tmain(TmainSetup setup);
    ~Tmain() override;

    // Window width and height on the contest screen.
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    // Controls, by the names the rest of the client knows them by.
    BevelPanel *topPan;
    QLabel *Label1;
    QLabel *Label2;
    StatusText *usertime;
    StatusText *zztime;
    StatusText *usernumbLabel; // `usernumb`: the name is taken by ContestClient::usernumb()
    StatusText *usernameLabel; // `username`
    QLineEdit *Edit1;
    BoardPanel *clientpan;
    QWidget *curflash;
    StatusText *inputhelp;
    QWidget *imagepan;
    QLabel *Image1;
    StatusText *Label3;
    BevelPanel *bottomPan;
    StatusText *currentpa;
    StatusText *totalpage;
    StatusText *StaticText2;
    StatusText *StaticText1;
    TKorvelButton *submit;
    TKorvelButton *beginks;
    TKorvelButton *quit;
    StatusText *totaolzishu;
    Tmyedit *temp;
    QTimer Timer1;
    QTimer Timer2;

    Tlogin *login() const { return login_; }
    Tsuoding *suoding() const { return suoding_; }
    TypingBoard &board() { return *board_; }
    Tchengji *currentNotice() const { return notice_; }
    bool ContestRunning() const { return contestRunning_; }
    Edition edition() const { return edition_; }
    // True when the screen could not be switched and the window runs as an 800 x 600 window.
    bool windowed() const { return windowed_; }

    // Published methods of the board.
    void gethan(int count) { board_->gethan(count); }

    // ContestClient.
    QByteArray usernumb() const override;
    QByteArray username() const override;
    QByteArray loginClass() const override;
    void setContestSeconds(const QByteArray &seconds) override;
    void setTotalPage(const QByteArray &pages) override;
    void setContestText(const QByteArray &text) override;
    QByteArray contestText() const override;
    int countTextChars() override;
    void showMessage(const QByteArray &text, const QByteArray &caption, MessageIcon icon) override;
    void loginFailed(const QByteArray &buttonCaption) override;
    void closeLoginWindow() override;
    void showMainWindow() override;
    void hideMainWindow() override;
    QList<QByteArray> installedInputMethods() const override;
    void requireInputMethod(const QByteArray &name) override;
    void setHintMode(bool on) override;
    QByteArray lockState() const override;
    void setLockState(const QByteArray &state) override;
    void stopContestClock() override;
    void restartContestClockIfRunning() override;
    void showLockWindowModal() override;
    void closeLockWindow() override;
    void forceSubmit() override;
    void confirmResult(const QByteArray &text) override;
    void endProgram() override;

    // The result operations.
    void SendResultReport();
    bool SaveLocalRecord();

    // The program is being ended from outside (a termination signal, the session's logout):
    // a running contest is submitted as the clock would, the local record is kept, then the end.
    void endFromOutside();

public slots:
    void beginksClick();
    void submitClick();
    void quitClick();
    void Timer1Timer();
    void Timer2Timer();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void buildTopPanel();
    void buildBoard();
    void buildBottomPanel();
    void placeOnScreen();
    void layoutPanels();
    void loginRequested(const QByteArray &name, const QByteArray &number, const QString &host);
    void loginClosing();
    // The finishing steps every submission shares; the server's report goes out before its
    // notice window exists, the others' after.
    enum class ReportOrder { NoticeFirst, ReportFirst };
    void finishContest(const QByteArray &howSubmitted, ReportOrder order);
    // The finishing steps up to the report, without the notice window.
    void closeContest();
    // A score notice that frees itself when closed, made the current one.
    Tchengji *newNotice();
    ResultFields resultFields() const;

    TmainSetup setup_;
    std::unique_ptr<TypingBoard> board_;
    HintDictionary hints_;
    std::unique_ptr<ControlLink> link_;
    Tlogin *login_ = nullptr;
    Tsuoding *suoding_ = nullptr;
    QPointer<Tchengji> notice_;
    QByteArray submissionKind_; // Label4 of the last submission; empty before any
    bool contestRunning_ = false;
    bool contestStarted_ = false;
    bool windowed_ = false;
    Edition edition_ = Edition::English;
};

} // namespace tavrin

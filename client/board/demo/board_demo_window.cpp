/*
 * Lays out the panels, the board and its status fields at fixed positions, then connects them to a
 * TypingBoard and runs it on a given text. Keystrokes go from the capture control to the board,
 * which writes its results into the cells and fields. The widgets are built first because the
 * board receives pointers to them.
 */
#include "board_demo_window.h"

#include "copy_data_event.h"
#include "gbk.h"

#include <QFrame>
#include <QLabel>

namespace tavrin {
namespace {

constexpr int TopHeight = 41;
constexpr int BottomHeight = 65;

QFrame *panel(QWidget *parent, const QRect &geometry) {
    auto *frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setGeometry(geometry);
    return frame;
}

StatusText *field(QWidget *parent, const char *utf8, const QRect &geometry, const QColor &colour) {
    auto *text = new StatusText(gbk::fromUtf8(utf8), parent);
    text->setGeometry(geometry);
    text->setAlignment(Qt::AlignCenter);
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, colour);
    text->setPalette(palette);
    return text;
}

} // namespace

BoardDemoWindow::BoardDemoWindow(QWidget *parent) : QWidget(parent) {
    resize(800, 600);
    QFrame *top = panel(this, QRect(0, 0, 800, TopHeight));
    auto *title = new QLabel(QString::fromUtf8("Tavrin"), top);
    title->setGeometry(192, 2, 249, 26);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 19px"));

    clientpan = new BoardPanel(this);
    clientpan->setGeometry(0, TopHeight, 800, 600 - TopHeight - BottomHeight);
    curflash = new CursorBar(clientpan);
    curflash->move(cellLeft(0), CursorBarTop);
    inputhelp = field(clientpan, "", QRect(8, HintTop, HintWidth, HintHeight), Qt::black);
    inputhelp->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    inputhelp->hide();

    QFrame *bottom = panel(this, QRect(0, 600 - BottomHeight, 800, BottomHeight));
    // These captions are not numbers, so number() is empty until start writes the counts.
    currentpa = field(bottom, "当前页", QRect(8, 9, 60, 17), Qt::red);
    totalpage = field(bottom, "总页数", QRect(73, 9, 60, 17), Qt::blue);
    StaticText2 = field(bottom, "正确字", QRect(485, 9, 60, 17), Qt::blue);
    StaticText1 = field(bottom, "错误字", QRect(553, 9, 60, 17), Qt::red);
    totaolzishu = field(bottom, "", QRect(48, 32, 0, 0), Qt::black);
    totaolzishu->hide();

    temp = new Tmyedit(this);
    // Zero height keeps the control out of sight while it can still hold the focus.
    temp->setGeometry(24, CaptureTop, 249, 0);
    // As a member, the board is destroyed before the child widgets it points to.
    board = std::make_unique<TypingBoard>(
        clientpan, BoardFields{StaticText2, StaticText1, currentpa, totalpage, totaolzishu, inputhelp, curflash, temp});
    // Without a target the tokens would go to this window, which does not handle them.
    temp->setTarget(board.get());

    blink_.setInterval(600);
    // PlaceCursor shows the bar again, so it is visible right after each move.
    connect(&blink_, &QTimer::timeout, this, [this] { curflash->setVisible(!curflash->isVisible()); });
}

void BoardDemoWindow::start(const QByteArray &text) {
    // Must precede loadFirstPage, which takes the first page's characters out of the stored text.
    board->setContestText(text);
    totalpage->setNumber(TypingBoard::pageCount(board->CountTextChars(text)));
    board->loadFirstPage();
    blink_.start();
    temp->setFocus();
}

} // namespace tavrin

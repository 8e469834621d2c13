#pragma once
// A main window in miniature around one board: the panel, the status fields, the cursor bar, the
// hint label and the capture control, wired as the real window wires them.
#include "board_panel.h"
#include "copy_data_event.h"
#include "cursor_bar.h"
#include "myedit.h"
#include "status_text.h"
#include "typing_board.h"

#include <QCoreApplication>
#include <QWidget>
#include <memory>

namespace tavrin {

struct BoardRig {
    QWidget window;
    BoardPanel *clientpan;
    StatusText *StaticText2 = new StatusText(&window);
    StatusText *StaticText1 = new StatusText(&window);
    StatusText *currentpa = new StatusText(&window);
    StatusText *totalpage = new StatusText(&window);
    StatusText *totaolzishu = new StatusText(&window);
    StatusText *inputhelp;
    CursorBar *curflash;
    Tmyedit *temp = new Tmyedit(&window);
    std::unique_ptr<TypingBoard> board;

    explicit BoardRig(BoardPanel *panel = nullptr) : clientpan(panel ? panel : new BoardPanel) {
        window.resize(800, 600);
        clientpan->setParent(&window);
        clientpan->setGeometry(0, 41, 800, 494);
        inputhelp = new StatusText(clientpan);
        inputhelp->resize(HintWidth, HintHeight);
        curflash = new CursorBar(clientpan);
        board = std::make_unique<TypingBoard>(
            clientpan, BoardFields{StaticText2, StaticText1, currentpa, totalpage, totaolzishu, inputhelp, curflash, temp});
        temp->setTarget(board.get());
        window.show();
    }

    // What the control channel and the contest start do with an accepted text.
    void start(const QByteArray &text) {
        board->setContestText(text);
        totalpage->setNumber(TypingBoard::pageCount(board->CountTextChars(text)));
        board->loadFirstPage();
    }

    // One keystroke token as the capture control sends it.
    void type(const QByteArray &token, QObject *sender = nullptr) {
        QByteArray data = token;
        data.append('\0');
        CopyDataEvent event(sender ? sender : temp, data, static_cast<int>(data.size()));
        QCoreApplication::sendEvent(board.get(), &event);
    }
    void typeEach(const QByteArray &text) {
        for (char c : text)
            type(QByteArray(1, c));
    }

    const BoardCell &source(int i) const { return clientpan->SourceCells()[i]; }
    const BoardCell &typed(int i) const { return clientpan->TypedCells()[i]; }
    QByteArray right() const { return StaticText2->bytes(); }
    QByteArray wrong() const { return StaticText1->bytes(); }
};

} // namespace tavrin

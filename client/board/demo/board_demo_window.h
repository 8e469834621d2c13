#pragma once
// A window that runs the board by itself on a given text, laid out as the contest window lays it
// out (top panel, board, bottom panel with the page and count fields), so it can be typed into.
#include "board_panel.h"
#include "cursor_bar.h"
#include "myedit.h"
#include "status_text.h"
#include "typing_board.h"

#include <QTimer>
#include <QWidget>
#include <memory>

namespace tavrin {

class BoardDemoWindow : public QWidget {
    Q_OBJECT
public:
    explicit BoardDemoWindow(QWidget *parent = nullptr);

    // What an accepted text and the contest start do: count, page count, first page, focus.
    void start(const QByteArray &text);

    BoardPanel *clientpan;
    StatusText *currentpa, *totalpage, *StaticText2, *StaticText1, *totaolzishu, *inputhelp;
    CursorBar *curflash;
    Tmyedit *temp;
    std::unique_ptr<TypingBoard> board;

private:
    QTimer blink_;
};

} // namespace tavrin

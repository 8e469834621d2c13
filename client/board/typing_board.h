#pragma once
// The typing board's logic: paging the contest text onto the grid, judging and counting key
// tokens, and the cursor. The main window `Tmain` owns one TypingBoard and forwards its published
// methods (gethan, edClick, WMCopyData) to it.
#include "board_panel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace tavrin {

class CopyDataEvent;
class StatusText;

// The main window's controls the board reads and writes; all must be set.
struct BoardFields {
    StatusText *StaticText2 = nullptr;   // right characters
    StatusText *StaticText1 = nullptr;   // wrong characters
    StatusText *currentpa = nullptr;     // current page, "1" for the first
    StatusText *totalpage = nullptr;     // page count
    StatusText *totaolzishu = nullptr;   // character count of the contest text
    StatusText *inputhelp = nullptr;     // hint label (child of clientpan)
    QWidget *curflash = nullptr;         // cursor bar (child of clientpan)
    QWidget *temp = nullptr;             // capture control (child of the main window)
};

// The hint text for a source cell's bytes (1 or 2 bytes, or empty).
using HintLookup = std::function<QByteArray(const QByteArray &)>;

class TypingBoard : public QObject {
    Q_OBJECT
public:
    TypingBoard(BoardPanel *clientpan, const BoardFields &fields, QObject *parent = nullptr);

    BoardPanel *clientpan() const { return panel_; }

    // The part of the contest text not yet put on a page.
    const QByteArray &ContestText() const { return contestText_; }
    void setContestText(const QByteArray &text) { contestText_ = text; }

    // Loads the next page: up to `count` cells from the front of ContestText; blank cells after
    // the text's end. Repaints the grid.
    void gethan(int count);
    // Character count of a text (writes totaolzishu); -1 for a text with double-byte characters.
    int CountTextChars(const QByteArray &text);
    // Pages for a character count: the count divided by the page size, rounded up.
    static int pageCount(int characters);

    // What the contest start does to the board: cursor to the first cell, first page loaded,
    // currentpa "1", both counters "0", both totals 0.
    void loadFirstPage();

    // One copy-data event; ignored unless it comes from the capture control `temp`.
    void WMCopyData(const CopyDataEvent &event);
    // Judges one key token at the cursor (the work of WMCopyData once the sender is checked).
    void takeToken(const QByteArray &token);

    void TurnPage();
    void PlaceCursor(int column, int row);
    // Click on a typed cell: the cursor moves there; nothing is judged.
    void edClick(const BoardCell &cell);
    // Two hexadecimal digits (either case) as a byte value; empty when they are not that.
    static std::optional<int> HexByte(const QByteArray &digits);

    int CursorIndex() const { return cursorIndex_; }
    int CursorColumn() const { return cursorColumn_; }
    int CursorRow() const { return cursorRow_; }
    int CorrectTotal() const { return correctTotal_; }
    int WrongTotal() const { return wrongTotal_; }
    // The first half of a character that waits for its second half (escaped form), else empty.
    QByteArray Edit1() const { return edit1_; }
    // True on the page whose number is totalpage's, or when the text has no further page.
    bool isLastPage() const;

    bool HintMode() const { return hintMode_; }
    void setHintMode(bool on) { hintMode_ = on; }
    void setHintLookup(HintLookup lookup) { lookupHint_ = std::move(lookup); }

protected:
    // Takes copy-data events sent to the board itself (so it can be the capture control's target).
    bool event(QEvent *event) override;

private:
    void judgeAndAdvance(const QByteArray &typed);
    void judge(int index, const QByteArray &typed);
    void addToCounter(StatusText *counter, int delta);
    bool acceptsKeystroke();

    BoardPanel *panel_;
    BoardFields fields_;
    HintLookup lookupHint_;
    QByteArray contestText_;
    QByteArray edit1_;
    int cursorIndex_ = 0;
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    int correctTotal_ = 0;
    int wrongTotal_ = 0;
    int pageFill_ = 0;        // cells of this page that hold text; the rest lie past the text's end
    bool hintMode_ = false;
};

} // namespace tavrin

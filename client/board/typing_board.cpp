#include "typing_board.h"

#include "copy_data_event.h"
#include "status_text.h"

#include <cctype>

namespace tavrin {
namespace {

const QByteArray Space(" ");
const QByteArray FullWidthSpace("\xA1\xA1");

bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Second bytes of a GBK character that can arrive as an ordinary (unescaped) keystroke.
bool isAsciiTrailByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Bytes of the character at the front of a text: a lead byte takes the byte after it (even one
// below 0x80); 0x80 and 0xFF lead nothing and stand alone, so they never swallow a neighbour.
int characterLength(const QByteArray &text) {
    return isLeadByte(static_cast<unsigned char>(text[0])) && text.size() >= 2 ? 2 : 1;
}

QByteArray twoBytes(int first, char second) {
    QByteArray bytes(1, char(first));
    bytes.append(second);
    return bytes;
}

// "&" and two hex digits: one byte of a character that reached the capture control as a byte.
std::optional<int> escapedByte(const QByteArray &token) {
    if (token.size() != 3 || token[0] != '&')
        return std::nullopt;
    return TypingBoard::HexByte(token.mid(1));
}

} // namespace

TypingBoard::TypingBoard(BoardPanel *clientpan, const BoardFields &fields, QObject *parent)
    : QObject(parent), panel_(clientpan), fields_(fields) {
    Q_ASSERT(panel_ && fields_.StaticText2 && fields_.StaticText1 && fields_.currentpa && fields_.totalpage &&
             fields_.totaolzishu && fields_.inputhelp && fields_.curflash && fields_.temp);
    connect(panel_, &BoardPanel::typedCellClicked, this,
            [this](int index) { edClick(panel_->TypedCells()[index]); });
}

void TypingBoard::gethan(int count) {
    count = qBound(0, count, PageSize);
    for (int i = 0; i < PageSize; ++i)
        panel_->setTypedText(i, {});
    pageFill_ = count;
    for (int i = 0; i < count; ++i) {
        if (contestText_.isEmpty()) {
            pageFill_ = i;
            for (int j = i; j < count; ++j) {
                panel_->setSourceText(j, {});
                panel_->setSourceColour(j, notJudgedColour());
            }
            break;
        }
        const int length = characterLength(contestText_);
        panel_->setSourceText(i, contestText_.left(length));
        panel_->setSourceColour(i, notJudgedColour());
        contestText_.remove(0, length);
    }
    panel_->repaint();
}

int TypingBoard::CountTextChars(const QByteArray &text) {
    int single = 0;
    int high = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 20 && b <= 126)
            ++single;
        else if (b >= 127)
            ++high;
    }
    const int pairs = high / 2;
    fields_.totaolzishu->setNumber(single + pairs);
    return pairs > 0 ? -1 : single;
}

int TypingBoard::pageCount(int characters) {
    return characters <= 0 ? 0 : (characters + PageSize - 1) / PageSize;
}

void TypingBoard::loadFirstPage() {
    cursorIndex_ = cursorColumn_ = cursorRow_ = 0;
    edit1_.clear();
    gethan(PageSize);
    fields_.currentpa->setNumber(1);
    fields_.StaticText2->setNumber(0);
    fields_.StaticText1->setNumber(0);
    correctTotal_ = wrongTotal_ = 0;
}

bool TypingBoard::isLastPage() const {
    if (contestText_.isEmpty())
        return true;   // a further page would be blank
    // Page numbers compare as numbers: as texts, "10" after "9" or a count of "0" never matches.
    const std::optional<int> current = fields_.currentpa->number();
    const std::optional<int> total = fields_.totalpage->number();
    return !current || !total || *current >= *total;
}

bool TypingBoard::event(QEvent *event) {
    if (event->type() != CopyDataEvent::eventType())
        return QObject::event(event);
    WMCopyData(*static_cast<CopyDataEvent *>(event));
    return true;
}

void TypingBoard::WMCopyData(const CopyDataEvent &event) {
    if (event.sender() == nullptr || event.sender() != fields_.temp)
        return;
    takeToken(event.token());
}

bool TypingBoard::acceptsKeystroke() {
    if (cursorIndex_ >= PageSize) {
        if (isLastPage())
            return false;
        TurnPage();   // the keystroke then goes to the first cell of the new page
    }
    return cursorIndex_ < pageFill_;   // nothing is typed past the end of the text
}

void TypingBoard::takeToken(const QByteArray &token) {
    if (token.isEmpty() || !acceptsKeystroke())
        return;
    if (const std::optional<int> byte = escapedByte(token)) {
        if (!edit1_.isEmpty()) {
            const QByteArray character = twoBytes(*HexByte(edit1_.mid(1)), char(*byte));
            edit1_.clear();
            judgeAndAdvance(character);
        } else if (isLeadByte(static_cast<unsigned char>(*byte))) {
            edit1_ = token;   // the first half waits for the second
        } else {
            judgeAndAdvance(QByteArray(1, char(*byte)));
        }
        return;
    }
    if (!edit1_.isEmpty()) {
        const int lead = *HexByte(edit1_.mid(1));
        edit1_.clear();
        if (token.size() == 1 && isAsciiTrailByte(static_cast<unsigned char>(token[0]))) {
            judgeAndAdvance(twoBytes(lead, token[0]));
            return;
        }
        // A second half that cannot follow: the lone first half is a keystroke of its own.
        judgeAndAdvance(QByteArray(1, char(lead)));
        takeToken(token);
        return;
    }
    judgeAndAdvance(token);
}

void TypingBoard::judgeAndAdvance(const QByteArray &typed) {
    panel_->setTypedText(cursorIndex_, typed, true);
    judge(cursorIndex_, typed);
    ++cursorIndex_;
    ++cursorColumn_;
    if (cursorIndex_ == PageSize) {
        if (!isLastPage())
            TurnPage();
        return;   // on the last page the cursor stays past the end until a click
    }
    if (cursorIndex_ % CellsPerRow == 0) {
        cursorColumn_ = 0;
        ++cursorRow_;
    }
    PlaceCursor(cursorColumn_, cursorRow_);
}

void TypingBoard::judge(int index, const QByteArray &typed) {
    const BoardCell &source = panel_->SourceCells()[index];
    QColor verdict;
    if (typed == source.bytes && source.bytes != Space)
        verdict = rightColour();
    else if (source.bytes != Space && typed != Space && typed != FullWidthSpace)
        verdict = wrongColour();
    else
        return;   // neutral: the cell keeps its colour, no counter moves
    const QColor before = source.fontColour;
    if (verdict == before)
        return;   // typed again with the same verdict: still one character
    panel_->setSourceColour(index, verdict, true);
    // The counters always equal the colours: a cell that changes its verdict moves its count.
    if (before == rightColour())
        addToCounter(fields_.StaticText2, -1);
    else if (before == wrongColour())
        addToCounter(fields_.StaticText1, -1);
    addToCounter(verdict == rightColour() ? fields_.StaticText2 : fields_.StaticText1, 1);
}

void TypingBoard::addToCounter(StatusText *counter, int delta) {
    counter->setNumber(counter->number().value_or(0) + delta);
}

void TypingBoard::TurnPage() {
    const CellArray &cells = panel_->SourceCells();
    for (int i = 0; i < PageSize; ++i) {
        if (cells[i].fontColour == rightColour())
            ++correctTotal_;
        else if (cells[i].fontColour == wrongColour())
            ++wrongTotal_;
    }
    fields_.StaticText2->setNumber(correctTotal_);
    fields_.StaticText1->setNumber(wrongTotal_);
    gethan(PageSize);
    cursorIndex_ = cursorColumn_ = cursorRow_ = 0;
    PlaceCursor(0, 0);
    fields_.currentpa->setNumber(fields_.currentpa->number().value_or(0) + 1);
}

void TypingBoard::PlaceCursor(int column, int row) {
    Q_ASSERT(column >= 0 && column < CellsPerRow && row >= 0 && row < PageRows);
    cursorIndex_ = row * CellsPerRow + column;
    if (hintMode_) {
        // Above the source line, and kept inside the board at its right edge.
        const int left = qBound(0, cellLeft(column), qMax(0, panel_->width() - HintWidth));
        fields_.inputhelp->move(left, RowPitch * row + HintTop);
        const QByteArray &source = panel_->SourceCells()[cursorIndex_].bytes;
        fields_.inputhelp->setBytes(lookupHint_ ? lookupHint_(source) : QByteArray());
    }
    fields_.curflash->move(cellLeft(column), RowPitch * row + CursorBarTop);
    fields_.curflash->show();
    fields_.temp->move(cellLeft(column), RowPitch * row + CaptureTop);
    // The capture control never shows a caret (it is read-only to the keyboard), so there is none to hide.
}

void TypingBoard::edClick(const BoardCell &cell) {
    const int column = (cell.rect.left() - GridLeft) / CellWidth;
    for (int row = 0; row < PageRows; ++row) {
        if (cell.rect.top() == typedTop(row) && column >= 0 && column < CellsPerRow) {
            cursorColumn_ = column;
            cursorRow_ = row;
            PlaceCursor(column, row);
            return;
        }
    }
}

std::optional<int> TypingBoard::HexByte(const QByteArray &digits) {
    if (digits.size() != 2 || !isxdigit(static_cast<unsigned char>(digits[0])) ||
        !isxdigit(static_cast<unsigned char>(digits[1])))
        return std::nullopt;
    return digits.toInt(nullptr, 16);
}

} // namespace tavrin

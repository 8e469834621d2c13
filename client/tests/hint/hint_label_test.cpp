// The hint label on a board in hint mode, fed by the real dictionary.
#include "board_rig.h"
#include "hint_dictionary.h"

#include "gbk.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct Stop {
    int index;             // cell the cursor stands on
    const char *expected;  // UTF-8 hint; "" for none
};

TEST(HintLabel, ShowsTheDictionaryHintOfTheCellUnderTheCursor) {
    const HintDictionary dictionary = HintDictionary::fromResource();
    BoardRig rig;
    rig.board->setHintLookup([&dictionary](const QByteArray &cell) { return dictionary.LookupHint(cell); });
    rig.board->setHintMode(true);   // what HintOn does
    rig.inputhelp->show();
    // Row 0: 成 绩 a 行 <lead byte + A> 　 x...; row 1 starts with 重.
    QByteArray text = gbk::fromUtf8("成绩a行") + "\xD0" "A" + gbk::fromUtf8("　");
    const int rowZeroCells = 6;
    text += QByteArray(CellsPerRow - rowZeroCells, 'x') + gbk::fromUtf8("重了");
    rig.start(text);
    rig.board->PlaceCursor(0, 0);

    const Stop stops[] = {
        {0, "成①CHENG②DNNT"},
        {1, "绩①JI②XGMY"},
        {2, ""},
        {3, "行①XING②TFHH"},
        {4, "              "},    // a lead byte and "A": no character of the dictionary
        {5, "              "},    // full-width space
        {6, ""},
        {70, "重①ZHONG②TGJF"},
        {71, "了①LE②BNH"},
    };
    for (const Stop &stop : stops) {
        while (rig.board->CursorIndex() < stop.index)
            rig.type(rig.source(rig.board->CursorIndex()).bytes);
        ASSERT_EQ(rig.board->CursorIndex(), stop.index);
        const QByteArray hint = gbk::fromUtf8(stop.expected);
        EXPECT_EQ(rig.inputhelp->bytes(), hint) << stop.index;
        EXPECT_EQ(rig.inputhelp->text(), gbk::toDisplay(hint)) << stop.index;
        EXPECT_TRUE(rig.inputhelp->isVisible());
        const QRect label = rig.inputhelp->geometry();
        EXPECT_FALSE(label.intersects(rig.typed(stop.index).rect)) << stop.index;
        EXPECT_FALSE(label.intersects(rig.source(stop.index).rect)) << stop.index;
    }
}

} // namespace
} // namespace tavrin

/*
 * Checks the control that turns key presses and input-method commits into GBK tokens and holds a
 * required input method in place. Most token tests point the control at a Receiver, which stores
 * copies of the copy-data events for comparison; one instead sends keystrokes through a whole
 * BoardRig and reads the judged cells. The control's own text doubles as the language lock, so the
 * tests write "1" or "0" into it and expect typing to leave it alone. Switching is tested against
 * FixedInputMethods, so it does not depend on the engines installed.
 */
#include "board_rig.h"
#include "input_methods.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Holds values taken out of the event, since a Qt receiver must not keep the event itself after
// its handler returns. The sender is only compared as an address.
struct Delivery {
    QObject *sender;
    QByteArray token;
    int byteCount;
    QByteArray data;
};

// Stands in for the main window: keeps every copy-data event it receives.
class Receiver : public QObject {
public:
    QList<Delivery> received;

protected:
    bool event(QEvent *event) override {
        // The type is compared first because the static_cast below is valid only for a
        // CopyDataEvent; other events keep their normal QObject handling.
        if (event->type() != CopyDataEvent::eventType())
            return QObject::event(event);
        const auto *copy = static_cast<CopyDataEvent *>(event);
        received.append({copy->sender(), copy->token(), copy->byteCount(), copy->data()});
        return true;
    }
};

struct KeyCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    QByteArray token;   // empty: no token
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class KeyTokenTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTokenTest, KeyPressGivesToken) {
    const KeyCase &c = GetParam();
    QWidget window;
    // The parent window deletes the control, so the test has no delete of its own.
    auto *temp = new Tmyedit(&window);
    Receiver receiver;
    temp->setTarget(&receiver);
    temp->setText(QStringLiteral("1"));
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
    // sendEvent returns after delivery, so the receiver can be read straight away without an event
    // loop.
    QCoreApplication::sendEvent(temp, &press);
    if (c.token.isEmpty()) {
        EXPECT_TRUE(receiver.received.isEmpty());
    } else {
        ASSERT_EQ(receiver.received.size(), 1);
        const Delivery &d = receiver.received[0];
        EXPECT_EQ(d.sender, temp);
        EXPECT_EQ(d.token, c.token);
        // The byte count includes the closing zero: "a" is sent as 2 bytes and the two bytes of 成
        // as 3.
        EXPECT_EQ(d.byteCount, c.token.size() + 1);
        EXPECT_EQ(d.data, c.token + QByteArray(1, '\0'));
    }
    EXPECT_EQ(temp->text(), QStringLiteral("1"));   // the keyboard never edits the lock
}

// Control characters are not all treated alike: Control+A arrives as byte 1, while tab, line feed
// and the editing keys send nothing. Characters that GBK lacks are dropped, not replaced,
// including the emoji, which takes two QChars. Case names become test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTokenTest,
    ::testing::Values(
        KeyCase{"letter", Qt::Key_A, {}, "a", "a"},
        KeyCase{"capital", Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        KeyCase{"space", Qt::Key_Space, {}, " ", " "},
        KeyCase{"ampersand", Qt::Key_Ampersand, Qt::ShiftModifier, "&", "&"},
        KeyCase{"control_a", Qt::Key_A, Qt::ControlModifier, QString(QChar(1)), "\x01"},
        KeyCase{"tab_swallowed", Qt::Key_Tab, {}, "\t", ""},
        KeyCase{"line_feed_swallowed", Qt::Key_J, Qt::ControlModifier, "\n", ""},
        KeyCase{"backspace_left_to_edit", Qt::Key_Backspace, {}, "\b", ""},
        KeyCase{"return_left_to_edit", Qt::Key_Return, {}, "\r", ""},
        KeyCase{"escape_left_to_edit", Qt::Key_Escape, {}, QString(QChar(27)), ""},
        KeyCase{"delete_left_to_edit", Qt::Key_Delete, {}, QString(QChar(127)), ""},
        KeyCase{"zero_character", Qt::Key_At, Qt::ControlModifier, QString(QChar(0)), ""},
        KeyCase{"arrow", Qt::Key_Left, {}, "", ""},
        KeyCase{"euro_is_byte_80", Qt::Key_unknown, {}, QString::fromUtf8("€"), "&80"},
        KeyCase{"gbk_character", Qt::Key_unknown, {}, QString::fromUtf8("成"), "\xB3\xC9"},
        KeyCase{"full_width_space", Qt::Key_unknown, {}, QString::fromUtf8("\u3000"), "\xA1\xA1"},
        KeyCase{"not_in_gbk", Qt::Key_unknown, {}, QString::fromUtf8("\uAC00"), ""},
        KeyCase{"astral_not_in_gbk", Qt::Key_unknown, {}, QString::fromUtf8("😀"), ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Tmyedit, TabDoesNotMoveTheFocus) {
    QWidget window;
    auto *temp = new Tmyedit(&window);
    // Gives Tab somewhere to go; with the control alone in the window the focus could not move and
    // the test would prove nothing.
    new QLineEdit(&window);
    window.show();
    temp->setFocus();
    // hasFocus is true only for a widget in the active window.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(temp, Qt::Key_Tab);
    EXPECT_TRUE(temp->hasFocus());
}

TEST(Tmyedit, InputMethodCommitsGiveTokens) {
    Tmyedit temp;
    Receiver receiver;
    temp.setTarget(&receiver);
    // Preedit text is still being composed, so it must send no token.
    QInputMethodEvent preedit(QStringLiteral("cheng"), {});
    QCoreApplication::sendEvent(&temp, &preedit);
    EXPECT_TRUE(receiver.received.isEmpty());

    QInputMethodEvent commit;
    // Four characters but three tokens: each Chinese character travels as one two-byte token, and
    // the tab is dropped as it is for a key press.
    commit.setCommitString(QString::fromUtf8("成绩a\t"));
    QCoreApplication::sendEvent(&temp, &commit);
    ASSERT_EQ(receiver.received.size(), 3);
    EXPECT_EQ(receiver.received[0].token, "\xB3\xC9");
    EXPECT_EQ(receiver.received[0].byteCount, 3);
    EXPECT_EQ(receiver.received[1].token, "\xBC\xA8");
    EXPECT_EQ(receiver.received[2].token, "a");
    EXPECT_EQ(receiver.received[2].byteCount, 2);
    EXPECT_TRUE(temp.text().isEmpty());
    // Qt offers input methods only to a widget that answers this query with true.
    EXPECT_TRUE(temp.inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST(Tmyedit, TargetDefaultsToItsWindow) {
    QWidget window;
    auto *temp = new Tmyedit(&window);
    EXPECT_EQ(temp->target(), &window);
}

TEST(Tmyedit, KeystrokesReachTheBoard) {
    BoardRig rig;
    // Typing a, x and 成 against a, b and 成 judges the cells right, wrong, right. The two-byte
    // character fills one cell, so the cursor ends at 3, not 4.
    rig.start("ab\xB3\xC9" + QByteArray(500, 'c'));
    QTest::keyClicks(rig.temp, QStringLiteral("ax"));
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("成"));
    QCoreApplication::sendEvent(rig.temp, &commit);
    EXPECT_EQ(rig.board->CursorIndex(), 3);
    EXPECT_EQ(rig.source(0).fontColour, rightColour());
    EXPECT_EQ(rig.source(1).fontColour, wrongColour());
    EXPECT_EQ(rig.source(2).fontColour, rightColour());
    EXPECT_EQ(rig.typed(2).bytes, "\xB3\xC9");
    EXPECT_EQ(rig.right(), "2");
    EXPECT_EQ(rig.wrong(), "1");
}

TEST(Tmyedit, LockHoldsTheRequiredInputMethod) {
    FixedInputMethods methods({"xkb:us::eng", "wubi-jidian86", "pinyin"});   // outlives the control
    QWidget window;
    auto *temp = new Tmyedit(&window);
    auto *other = new QLineEdit(&window);
    // The method in use before the control gains focus; it is the one expected back when the focus
    // leaves.
    methods.activate("xkb:us::eng");
    methods.activations.clear();
    temp->setInputMethods(&methods);
    EXPECT_FALSE(temp->isLanguageLocked());

    // Naming a required method also turns the lock on; no separate setText("1") is needed.
    temp->requireInputMethod("wubi-jidian86");
    EXPECT_TRUE(temp->isLanguageLocked());
    EXPECT_EQ(temp->inputMethodName(), "wubi-jidian86");
    window.show();
    QApplication::setActiveWindow(&window);
    temp->setFocus();
    EXPECT_EQ(methods.current(), "wubi-jidian86");

    methods.activate("pinyin");   // the contestant switches
    // The test reports the switch itself, and the locked control answers by activating the
    // required method again.
    temp->inputLanguageChanged();
    EXPECT_EQ(methods.current(), "wubi-jidian86");

    // These keys send no token and are left to the edit, yet they must not erase the text that
    // carries the lock.
    QTest::keyClick(temp, Qt::Key_Backspace);
    QTest::keyClick(temp, Qt::Key_Delete);
    EXPECT_TRUE(temp->isLanguageLocked());

    other->setFocus();   // leaving the control brings the earlier input method back
    EXPECT_EQ(methods.current(), "xkb:us::eng");

    // The lock is released before the focus returns, so the later change to pinyin is not undone.
    temp->setText(QStringLiteral("0"));
    temp->setFocus();
    methods.activate("pinyin");
    temp->inputLanguageChanged();   // unlocked: the switch stands
    EXPECT_EQ(methods.current(), "pinyin");
}

TEST(InputMethodList, ParsesTheFrameworkEngineList) {
    const QByteArray output = "language: English\n"
                              "  xkb:us::eng - English (US)\n"
                              "language: Chinese\n"
                              "  pinyin - Intelligent Pinyin\n"
                              "  wubi-jidian86 - WubiJiDian86\n";
    // An engine line is cut at its description, not at a colon, since "xkb:us::eng" contains
    // colons itself. The "language:" headings are left out.
    EXPECT_EQ(SystemInputMethods::parseEngineList(output),
              (QList<QByteArray>{"xkb:us::eng", "pinyin", "wubi-jidian86"}));
    EXPECT_TRUE(SystemInputMethods::parseEngineList("").isEmpty());
    // An error message in place of the list must not be taken for an engine name.
    EXPECT_TRUE(SystemInputMethods::parseEngineList("Can't connect to IBus.\n").isEmpty());
}

} // namespace
} // namespace tavrin

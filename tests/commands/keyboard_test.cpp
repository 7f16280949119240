/*
 * Feeds key codes to a Keyboard and checks the calls that come out. One Recorder plays both parts
 * the Keyboard talks to, the runner of table commands and the window, and writes what it is asked
 * to do as short strings into one record, so the order between the two kinds shows. Keys ties it
 * to a ViewState and a list; Press sends a key down and up, and Take hands over the calls so far
 * and empties the record. Tests of repeated or crossed keys call KeyDown and KeyUp themselves.
 */
#include "commands/keyboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

// Records what the keys asked for: the commands of the table, and the window's own calls.
class Recorder final : public WindowCommands, public CommandTarget {
  public:
    bool foreground = true;
    std::vector<std::string> calls;
    void Run(const CommandRow& row) override {
        switch (row.command) {
            case Command::Close:
                calls.push_back("close");
                break;
            case Command::CloseAndErase:
                calls.push_back("close+erase");
                break;
            case Command::Zoom:
                calls.push_back("zoom");
                break;
            case Command::Hide:
                calls.push_back("hide");
                break;
            case Command::Switch:
                // The switches share one command and differ in what they toggle: full screen is
                // told by its member pointer, the others by the row's key.
                calls.push_back(row.toggles.field == &ViewState::IsFullScreen ? "fullscreen"
                                                                              : row.toggles.key);
                break;
            case Command::Recycle:
                calls.push_back("recycle");
                break;
            case Command::MoveToStasis:
                calls.push_back("stash");
                break;
            case Command::Undo:
                calls.push_back("undo");
                break;
            case Command::Random:
            case Command::GoRight:
            case Command::GoLeft:
            case Command::Back:
                // Space gives show0, Right show1, Left show2 and Backspace show6; Navigate writes
                // the same form with its mode.
                calls.push_back("show" + std::to_string(row.index));
                break;
            default:
                // A command without a case above still leaves a trace, so a comparison of the
                // whole record fails on it.
                calls.push_back("command " + std::to_string(static_cast<int>(row.command)));
                break;
        }
    }
    bool IsForeground() const override { return foreground; }
    void Navigate(std::uint8_t mode) override { calls.push_back("show" + std::to_string(mode)); }
    void ShowMessage(std::uint8_t code, const std::string&, const std::string& text2) override {
        // The first text is dropped: code 4 with the second text "1#" becomes "msg4:1#".
        calls.push_back("msg" + std::to_string(code) + (text2.empty() ? "" : ":" + text2));
    }
    void SetStatusVisible(bool visible) override {
        calls.push_back(visible ? "label on" : "label off");
    }
    void StoreSetting(const std::string& key, const std::string& value) override {
        calls.push_back("store " + key + "=" + value);
    }
};

struct Keys {
    ViewState state;
    PictureList list;
    Recorder target;
    // Built from the three members above it, so it must stay declared after them; target is handed
    // over twice, once for each of its roles.
    Keyboard keyboard{state, list, target, target};
    // Twenty entries of one path by default: the tests look at counts and indexes only, and 21 is
    // the first file id out of range.
    explicit Keys(int entries = 20) {
        for (int i = 0; i < entries; ++i)
            list.Append("p.jpg");
        list.ResetLap();
        list.CountLive();
        state.ShowMessages = true;
    }
    void Press(int code, int shift = 0) {
        keyboard.KeyDown(code, shift);
        keyboard.KeyUp(code, shift);
    }
    std::vector<std::string> Take() { return std::exchange(target.calls, {}); }
};

using Calls = std::vector<std::string>;

TEST(Keyboard, KeyUpRunsOnlyForThePressThisWindowSaw) {
    Keys k;
    for (int i = 0; i < 5; ++i)
        k.keyboard.KeyDown(32, 0);  // auto-repeat
    k.keyboard.KeyUp(32, 0);
    EXPECT_EQ(k.Take(), Calls{"show0"});
    k.keyboard.KeyUp(32, 0);  // a second release: its press went nowhere
    EXPECT_EQ(k.Take(), Calls{});

    k.keyboard.KeyDown(32, 0);
    k.keyboard.KeyDown(16, 1);  // Shift pressed while Space is down
    // Space went down with shift 0 and comes up with shift 1, another key having gone down in
    // between: the release runs nothing.
    k.keyboard.KeyUp(32, 1);
    EXPECT_EQ(k.Take(), Calls{});

    for (int shift : {1, 2, 4})
        k.Press(32, shift);  // a modifier held throughout changes nothing
    EXPECT_EQ(k.Take(), (Calls{"show0", "show0", "show0"}));

    k.target.foreground = false;  // a message box has the focus
    k.Press(13);
    EXPECT_EQ(k.Take(), Calls{});
    // The last key before was Space (32), so 13 shows that the press was recorded although the
    // window was not in front.
    EXPECT_EQ(k.state.LastKeyCode, 13) << "a refused key-up leaves the record";
}

TEST(Keyboard, CtrlZUndoesOncePerPressWhicheverKeyGoesUpFirst) {
    Keys k;
    k.Press(90, 2);
    EXPECT_EQ(k.Take(), Calls{"undo"}) << "nothing to undo: Undo says so itself";
    k.state.UndoWhat = "move to recycle";
    k.Press(90, 0);
    EXPECT_EQ(k.Take(), Calls{}) << "Z alone is no command";
    k.Press(90, 2);
    // 3 is Shift's 1 plus Ctrl's 2: Ctrl counts as a bit, not as the whole value.
    k.Press(90, 3);  // Ctrl+Shift+Z: Ctrl held
    k.Press(32, 2);  // Ctrl+Space: still Space
    EXPECT_EQ(k.Take(), (Calls{"undo", "undo", "show0"}));

    // Ctrl let go before Z (as xdotool does it); Z held down (its presses repeat).
    k.keyboard.KeyDown(17, 0);
    k.keyboard.KeyDown(90, 2);
    k.keyboard.KeyDown(90, 2);
    k.keyboard.KeyUp(17, 0);
    // Z comes up with shift 0, yet its undo counts: what was held at the press decides. Three
    // key-downs of Z make two undos, the second being a repeat.
    k.keyboard.KeyUp(90, 0);
    k.keyboard.KeyDown(90, 2);
    k.keyboard.KeyUp(90, 2);
    EXPECT_EQ(k.Take(), (Calls{"undo", "undo"}));
}

// With the slideshow on, the keys that move to another picture fall silent while the rest work as
// before. An empty string in a row stands for no call at all.
TEST(Keyboard, CommandTableWithTheSlideshowOffAndOn) {
    struct Row {
        int code;
        std::string off, on;
    };
    const Row rows[] = {
        {27, "close", "close"},
        {107, "zoom", "zoom"},
        {77, "hide", "hide"},
        {13, "fullscreen", "fullscreen"},
        {39, "show1", ""},
        {37, "show2", ""},
        {8, "show6", ""},  // Backspace: back
        {46, "recycle", "recycle"},
        {40, "recycle", "recycle"},
        {38, "stash", "stash"},
        {32, "show0", ""},
        {65, "", ""},
        {187, "", ""},
    };
    for (const Row& row : rows) {
        for (const bool slideshow : {false, true}) {
            // Fresh for each case, so no key or state is carried over from the one before.
            Keys k;
            k.state.SlideInterval = slideshow ? 3000 : 0;
            k.Press(row.code);
            const std::string& expected = slideshow ? row.on : row.off;
            EXPECT_EQ(k.Take(), expected.empty() ? Calls{} : Calls{expected})
                << row.code << " slideshow " << slideshow;
        }
    }
}

TEST(CommandTable, EachNameAndKeyRunsOneCommand) {
    std::set<std::string> names;
    std::set<int> keys;
    for (const CommandRow& row : CommandTable()) {
        // Rows may go without a name; insert's second is false when the name is already taken. Key
        // 0 below is likewise an unused place.
        EXPECT_TRUE(std::string(row.name).empty() || names.insert(row.name).second) << row.name;
        for (const int key : row.keys) {
            EXPECT_TRUE(key == 0 || keys.insert(key).second) << "key " << key << " twice";
            if (key != 0) {
                // Addresses are compared: CommandOfKey must point into the very table walked here,
                // not at an equal row.
                EXPECT_EQ(CommandOfKey(key), &row) << key;
            }
        }
    }
}

TEST(Keyboard, FileIdEntry) {
    struct Row {
        std::vector<int> keys;
        std::int32_t current;  // CurrentIndex after the entry (5 when it did not move)
        std::string last;      // the last call
    };
    // Digits gather until Enter: 1, 2, Backspace, Enter leaves 1. Eleven nines are far above
    // 2147483647 and must be refused, not wrapped into some valid id. In the last row Left, Delete
    // and keypad +, commands elsewhere, leave the entry at 4.
    const Row rows[] = {
        {{49, 98, 13}, 12, "show4"},     // 1 (main row), 2 (keypad), Enter
        {{48, 48, 55, 13}, 7, "show4"},  // leading zeros
        {{49, 50, 8, 13}, 1, "show4"},   // Backspace
        {{48, 13}, 5, "msg6"},           // 0: back to the normal line
        {{13}, 5, "msg6"},               // empty
        {{50, 49, 13}, 5, "msg6"},       // 21 > LiveCount
        {{57, 57, 57, 57, 57, 57, 57, 57, 57, 57, 57, 13}, 5, "msg6"},  // too large for 32 bits
        {{49, 27}, 5, "msg6"},                                          // Escape ends the entry
        {{65, 37, 46, 107, 52, 13}, 4, "show4"},  // letters, arrows, Delete, keypad + do nothing
    };
    for (const Row& row : rows) {
        Keys k;
        // A valid place that no accepted row leads to, so 5 afterwards means the entry moved
        // nothing.
        k.state.CurrentIndex = 5;
        k.state.GotoActive = true;
        for (int key : row.keys)
            k.Press(key);
        const Calls calls = k.Take();
        EXPECT_EQ(k.state.CurrentIndex, row.current);
        // Only the last call counts here; those before it may be the entry's text shown as it
        // grows.
        EXPECT_EQ(calls.back(), row.last);
        EXPECT_FALSE(k.state.GotoActive);
        EXPECT_EQ(k.state.GotoText, "");
    }

    Keys k;
    k.state.GotoActive = true;
    k.Press(49);
    EXPECT_EQ(k.Take(), Calls{"msg4:1#"});
    k.Press(27);
    // Drops what the first Escape caused, so the next Take shows the second one alone.
    k.Take();
    k.Press(27);  // a second Escape closes the viewer
    EXPECT_EQ(k.Take(), Calls{"close"});

    Keys quiet;
    quiet.state.ShowMessages = false;
    quiet.state.SlideInterval = 2000;
    quiet.state.GotoActive = true;
    quiet.Press(27);
    // With messages off and a slideshow running, Escape hides the label first and then ends on
    // msg2, where the rows above ended on msg6.
    EXPECT_EQ(quiet.Take(), (Calls{"label off", "msg2"}));
    Keys none(0);
    none.state.GotoActive = true;
    none.Press(13);
    // An empty list answers msg1, not the msg6 of an empty entry over a filled list.
    EXPECT_EQ(none.Take(), Calls{"msg1"});
}

}  // namespace
}  // namespace korvane

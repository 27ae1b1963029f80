/*
 * Plays message boxes over the demo game one update at a time and checks when characters appear,
 * how the box looks and what answers it stores. Most tests build a box, set Shown if the opening
 * should be skipped, call Start, add lines and then step frames, because Start fixes the position
 * and the opening state before anything is typed. Timing is read from pixels that differ from the
 * empty frame image. Looks are compared by a checksum of a board drawn with a plain reference
 * window. The choice tests also need a started script frame to receive the answer, and the last
 * test runs the real main form under a harness.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoWindows.h"

#include "app/GameMain.h"
#include "app/GameWindows.h"
#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "demo/DemoGame.h"
#include "game/MessagePool.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"
#include "support/ExpectMessage.h"
#include "support/Harness.h"
#include "support/ScratchFolder.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

// The message box over the demo game (its skin, faces, actors and items)
// with the whole game state; frames are stepped by hand, frame 1 being the
// first update after the box was started.
class MessageTest : public test::DemoWindowsTest {
protected:
    void SetUp() override { StartDemo(scField); }
    void TearDown() override {
        // IsTestPlay is global, so a test that turns it on would otherwise change typing speed and
        // waits for the tests after it.
        IsTestPlay = false;
        DemoWindowsTest::TearDown();
    }
    // A box that is already on screen (no opening), with one line.
    void StartShown(TQyrMessageWindow& w, const std::string& line) {
        // Shown has to be set before Start, which reads it: with 1 the box is open at once and
        // typing begins in frame 1, with 0 the opening comes first.
        w.Shown = 1;
        w.Start();
        w.AddLine(line);
    }
    TQyrSystemGraphic& Graphic() { return *GameSystem->Graphic; }

    // The first frame in which each 6-pixel cell of a text row shows ink
    // (its columns 1..4, clear of the shadow of the character before); -1
    // for a cell that stays empty. keyFrames: frames whose update sees the
    // decision key.
    std::vector<int> Arrivals(TQyrMessageWindow& w, int cells, int frames, int row = 0,
                              int left = 8, std::vector<int> keyFrames = {}) {
        std::vector<int> first(static_cast<size_t>(cells), -1);
        for (int f = 1; f <= frames; ++f) {
            bool key = false;
            for (int k : keyFrames)
                key = key || k == f;
            // Press steps the box as well, so it replaces Frame here; calling both would count one
            // frame twice and shift the later numbers.
            if (key)
                Press(w, vkReturn);
            else
                Frame(w);
            for (int c = 0; c < cells; ++c) {
                if (first[static_cast<size_t>(c)] >= 0) continue;
                // Text of row r is drawn from y = 16r + 8, so the scan covers 13 pixel rows
                // starting two below that. For row 0, left 8 and cell 2 it looks at x 21 to 24 and
                // y 10 to 22. Any pixel that differs from the background in FrameImage counts as
                // ink.
                for (int y = row * 16 + 10; y < row * 16 + 23; ++y)
                    for (int x = left + 6 * c + 1; x <= left + 6 * c + 4; ++x)
                        if (w.Image.ScanLine(y)[x] != w.FrameImage.ScanLine(y)[x])
                            first[static_cast<size_t>(c)] = f;
            }
        }
        return first;
    }

    // The board of the box at the bottom with the given text lines drawn
    // where the box should type them, its arrow, and a face.
    uint32_t ExpectedBoard(const std::vector<std::pair<int, std::string>>& texts, int colour = 0,
                           int textLeft = 8, bool arrow = true, const TNimbraSheet* face = nullptr,
                           int faceX = 0) {
        // A plain window of the box's size and place draws the whole text in one call, so the
        // expected picture does not depend on the typing code.
        TQyrWindow ref;
        ref.Setup(0, 160, 320, 80, false);
        for (const auto& [row, text] : texts)
            ref.DrawText(textLeft, row * 16 + 8, text, colour, true);
        Board().Clear();
        ref.Draw();
        if (face) {
            // The face is const and its transparency has to be switched on for drawing, so the
            // pixels and palette go into a copy. The colour table is updated once the palette is
            // in place.
            TNimbraSheet copy;
            copy.SetSize(face->Width(), face->Height());
            for (int y = 0; y < face->Height(); ++y)
                for (int x = 0; x < face->Width(); ++x)
                    copy.ScanLine(y)[x] = face->ScanLine(y)[x];
            copy.Palette = face->Palette;
            copy.Transparent = 1;
            copy.UpdateColorTable();
            // The face top is 16 pixels below the top of the box, 160 + 16 = 176.
            Board().Draw(faceX, 176, copy, copy.GetBoundsRect());
        }
        // The arrow begins 8 pixels above the lower edge of the box, which is at 160 + 80 = 240.
        if (arrow) Graphic().DrawDownArrow(Board(), 152, 232);
        return test::BoardCrc(Board());
    }
    ::testing::AssertionResult BoxLooks(TQyrMessageWindow& w, uint32_t expected,
                                        const std::string& name) {
        // The board is shared with ExpectedBoard. That is why the expectation is passed as a
        // finished checksum, and why the reference picture is wiped before the box is drawn.
        Board().Clear();
        w.Draw();
        return test::BoardMatches(Board(), expected, name);
    }
};

// Wipes the reference window's picture down to index 0, which leaves a window without a visible
// background.
void ClearSheet(TNimbraSheet& sheet) {
    sheet.FillRect(sheet.GetBoundsRect(), 0);
}

// Frames has one entry for each visible cell, not for each byte of Text, as codes take up no cell.
// The entries must not decrease, because the last one decides how long the test runs.
struct TTypingCase {
    const char* Name;
    const char* Text;
    std::vector<int> Frames;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const TTypingCase& c, std::ostream* out) {
    *out << c.Name;
}

class TypingTest : public MessageTest, public ::testing::WithParamInterface<TTypingCase> {};

// At speed 1 two one-byte characters a frame (one before a backslash or a
// dollar sign); at speed s a unit of n bytes is followed by (n s) div 2
// frames of wait; a one-byte code stops the frame with a wait of s - 1 at
// least; the colour and speed codes go on at once.
TEST_P(TypingTest, EachCharacterAppearsInItsFrame) {
    const TTypingCase& c = GetParam();
    TQyrMessageWindow w;
    StartShown(w, c.Text);
    // Three frames beyond the last expected one let a character that comes slightly late show up
    // with its real frame number rather than as -1.
    const int frames = c.Frames.empty() ? 1 : c.Frames.back() + 3;
    EXPECT_EQ(Arrivals(w, static_cast<int>(c.Frames.size()), frames), c.Frames);
}

// At speed 20 a one-byte character waits 20 div 2 = 10 frames, so A comes in frame 1 and B in
// frame 12; speeds 99 and 0 behave like 20 and 1. Speeds 2 and 3 look alike because both halve to
// 1. For the code at speed 3, A waits through frame 2, the code takes frame 3 and waits 3 - 1 = 2
// frames, and B comes in frame 6. The short wait takes its code in frame 2, holds 15 more frames
// and lets B appear in 18; the long one holds 60.
INSTANTIATE_TEST_SUITE_P(
    Codes, TypingTest,
    ::testing::Values(
        TTypingCase{"speed1_pairs", "ABCDE", {1, 1, 2, 2, 3}},
        TTypingCase{"speed2", "\\S[2]ABC", {1, 3, 5}},
        TTypingCase{"speed3", "\\S[3]ABC", {1, 3, 5}}, TTypingCase{"speed20", "\\s[20]AB", {1, 12}},
        TTypingCase{"speed_clamped_up", "\\S[99]AB", {1, 12}},
        TTypingCase{"speed_clamped_down", "\\S[0]AB", {1, 1}},
        TTypingCase{"colour_goes_on", "\\C[2]\\c[25]ABC", {1, 1, 2}},
        TTypingCase{"short_wait", "A\\.B", {1, 18}}, TTypingCase{"long_wait", "A\\|B", {1, 63}},
        TTypingCase{"short_wait_at_speed2", "\\S[2]A\\.B", {1, 19}},
        TTypingCase{"code_waits_speed_less_one", "\\S[3]A\\^B", {1, 6}},
        TTypingCase{"unknown_code_skipped", "A\\zBC", {1, 3, 3}},
        TTypingCase{"instant_skips_waits", "\\>ABCDEF\\.G\\|H", {1, 1, 1, 1, 1, 1, 1, 1}},
        TTypingCase{"instant_ends", "\\>AB\\<CD", {1, 1, 2, 2}},
        TTypingCase{"instant_at_speed20", "\\S[20]\\>ABC", {1, 1, 1}},
        TTypingCase{"doubled_backslash", "A\\\\B", {1, 2, 2}},
        TTypingCase{"dollars", "A$$B", {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MessageTest, SecondLineFollowsTheWaitOfTheFirstLinesLastCharacter) {
    TQyrMessageWindow w;
    w.Shown = 1;
    w.Start();
    w.AddLine("\\S[2]AB");
    w.AddLine("CD");
    // Row 1 is the second line; its speed carries over from the first.
    std::vector<int> arrivals;
    // At speed 2 A is typed in frame 1 and B in frame 3. Line moves on in the very frame that
    // types B, although B's wait is still to come.
    for (int f = 1; f <= 10; ++f) {
        Frame(w);
        if (w.Line == 1 && arrivals.empty()) arrivals.push_back(f);
    }
    EXPECT_EQ(arrivals, (std::vector<int>{3}));
    // A second box is needed because Arrivals counts from the first update. B's wait fills frame
    // 4, so C appears in 5 and, at the speed carried over, D in 7.
    TQyrMessageWindow v;
    v.Shown = 1;
    v.Start();
    v.AddLine("\\S[2]AB");
    v.AddLine("CD");
    EXPECT_EQ(Arrivals(v, 2, 10, 1), (std::vector<int>{5, 7}));
}

TEST_F(MessageTest, ABoxThatWasNotShownOpensInSevenFramesBeforeTyping) {
    TQyrMessageWindow w;
    w.Start();
    w.AddLine("AB");
    EXPECT_EQ(w.OpenStage, 1);
    // The opening goes from stage 1 to 8 in seven updates, and the update that completes it
    // already types the first pair.
    EXPECT_EQ(Arrivals(w, 2, 9), (std::vector<int>{7, 7}));
    EXPECT_EQ(w.Shown, 1);
}

TEST_F(MessageTest, KeyWaitHoldsTheTextUntilAKey) {
    TQyrMessageWindow w;
    StartShown(w, "A\\!B");
    // The 0 and 8 repeat the default row and left edge, only to reach the key argument. B appears
    // in the same frame that sees the key, not in the one after.
    EXPECT_EQ(Arrivals(w, 2, 8, 0, 8, {6}), (std::vector<int>{1, 6}));
    // The key that let the text go on does not close the box.
    EXPECT_EQ(w.CloseStage, 0);
}

TEST_F(MessageTest, ShiftInTestPlayTypesAtOnceAndSkipsWaits) {
    IsTestPlay = true;
    // The key is held down directly, not through Press, because it must stay down during the
    // frames that Arrivals steps.
    P.Keys.Press(vkShift);
    TQyrMessageWindow w;
    StartShown(w, "A\\.BCD\\|E");
    EXPECT_EQ(Arrivals(w, 5, 2), (std::vector<int>{1, 1, 1, 1, 1}));
    P.Keys.Release(vkShift);
}

TEST_F(MessageTest, AfterTheLastCharacterOneFramePassesBeforeAKeyCloses) {
    TQyrMessageWindow w;
    StartShown(w, "AB");
    // Frame 1 types both characters. Return in frame 2 is ignored, and Escape in frame 3 closes
    // the box, so either key can do it.
    Frame(w);
    Press(w, vkReturn);
    EXPECT_EQ(w.CloseStage, 0);
    Press(w, vkEscape);
    EXPECT_EQ(w.CloseStage, 1);
    // Closing begins at stage 1 and takes seven updates. The box is still visible after six, and
    // the seventh hides it, resets Shown and drops the lines.
    for (int i = 0; i < 6; ++i)
        Frame(w);
    EXPECT_TRUE(w.IsVisible());
    Frame(w);
    EXPECT_FALSE(w.IsVisible());
    EXPECT_EQ(w.Shown, 0);
    EXPECT_EQ(w.LineCount(), 0);
}

TEST_F(MessageTest, CloseCodeClosesTheBoxWithoutAKey) {
    TQyrMessageWindow w;
    StartShown(w, "AB\\^");
    std::vector<int> stages;
    for (int f = 1; f <= 6; ++f) {
        Frame(w);
        stages.push_back(w.CloseStage);
    }
    // The code does not close the box in the frame that reads it: the stage stays 0 for four
    // frames, becomes 1 in the fifth and then rises by one a frame.
    EXPECT_EQ(stages, (std::vector<int>{0, 0, 0, 0, 1, 2}));
}

// Shown is the text left once the codes are replaced, and Colour applies to all of it. The colour
// case therefore also proves that the out-of-range code 25 leaves colour 2 in force for the C.
struct TLookCase {
    const char* Name;
    const char* Text;
    const char* Shown;
    int Colour;
};

void PrintTo(const TLookCase& c, std::ostream* out) {
    *out << c.Name;
}

class LookTest : public MessageTest, public ::testing::WithParamInterface<TLookCase> {};

// The finished text: where each unit lands, its colour, the arrow.
TEST_P(LookTest, TypedTextLooksLikeTheTextDrawnWhereItBelongs) {
    const TLookCase& c = GetParam();
    GameSystem->SetVariable(3, 42);
    // Without member 1 the first party place belongs to Bren. This tells the two meanings of the
    // name code apart: number 1 names the actor Ari even though he has left, while 0 names whoever
    // leads the party.
    GamePartyInfo->RemoveMember(1);
    TQyrMessageWindow w;
    StartShown(w, c.Text);
    // Line reaches LineCount when all text is typed. The limit of 80 makes a box that never
    // finishes fail on its picture instead of looping forever.
    for (int f = 0; f < 80 && w.Line < w.LineCount(); ++f)
        Frame(w);
    // One more frame brings the box to its wait for a key, when the arrow that the expected board
    // contains is drawn.
    Frame(w);
    const uint32_t expected = ExpectedBoard({{0, c.Shown}}, c.Colour);
    EXPECT_TRUE(BoxLooks(w, expected, std::string("message_") + c.Name));
}

// The narrow space is expected as byte 1 in the drawn text. Its literal is split before the B
// because B is a hexadecimal digit and would otherwise become part of the escape. In the long case
// characters are 6 pixels wide from x = 8, so the fifty that are kept end at 308. A variable
// number that cannot be read gives 0.
INSTANTIATE_TEST_SUITE_P(
    Codes, LookTest,
    ::testing::Values(
        TLookCase{"plain", "Hello", "Hello", 0}, TLookCase{"colour", "\\C[2]AB\\C[25]C", "ABC", 2},
        TLookCase{"doubled_backslash", "A\\\\B", "A\\B", 0},
        TLookCase{"dollars", "A$$B", "A$$B", 0}, TLookCase{"extra_glyph", "$Ax", "$Ax", 0},
        TLookCase{"narrow_space", "A\\_B",
                  "A\x01"
                  "B",
                  0},
        TLookCase{"variable", "V\\V[3]!", "V42!", 0},
        TLookCase{"missing_variable", "\\v[x]", "0", 0}, TLookCase{"actor", "\\N[1]:", "Ari:", 0},
        TLookCase{"first_member", "\\n[0]", "Bren", 0},
        TLookCase{"past_the_right_edge", "0123456789012345678901234567890123456789012345678901234",
                  "01234567890123456789012345678901234567890123456789", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MessageTest, AnActorThatDoesNotExistRaises) {
    TQyrMessageWindow w;
    w.Start();
    // The name is looked up while the line is added, so the error comes from AddLine and no frame
    // has to be stepped.
    EXPECT_TRUE(test::RaisesMessage([&w] { w.AddLine("\\N[99]"); },
                                    "Event script referenced a hero that does not exist."));
}

TEST_F(MessageTest, AFifthLineIsDropped) {
    TQyrMessageWindow w;
    w.Start();
    for (const char* line : {"1", "2", "3", "4", "5"})
        w.AddLine(line);
    // Four rows of 16 pixels fill the box of 80 less 8 at the top and bottom. A further line is
    // ignored without an error and the earlier ones stay.
    EXPECT_EQ(w.Lines, (std::vector<std::string>{"1", "2", "3", "4"}));
}

struct TFaceCase {
    const char* Name;
    int Right;
    int Mirror;
};

void PrintTo(const TFaceCase& c, std::ostream* out) {
    *out << c.Name;
}

class FaceTest : public MessageTest, public ::testing::WithParamInterface<TFaceCase> {};

// The face stands at 16 on the left with the text from 80, or at 256 on
// the right with the text from 8; text stops at pen 226.
TEST_P(FaceTest, FaceAndTextStandOnTheirSides) {
    const TFaceCase& c = GetParam();
    GameSystem->FaceName = "Faces";
    GameSystem->FaceIndex = 5;
    // The first load is unmirrored so that the expected cell can be turned by hand; reading a
    // sheet the game had already mirrored would compare the mirroring with itself.
    GameSystem->FaceMirror = 0;
    GameSystem->LoadFace();
    // The cell as the image holds it, mirrored here by hand.
    TNimbraSheet cell;
    cell.SetSize(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            cell.ScanLine(y)[x] = GameSystem->FaceSheet.ScanLine(y)[c.Mirror ? 47 - x : x];
    cell.Palette = GameSystem->FaceSheet.Palette;
    GameSystem->FaceRight = c.Right;
    GameSystem->FaceMirror = static_cast<uint8_t>(c.Mirror);
    GameSystem->FaceShown = 1;
    // Loading again after the mirror flag has changed makes the sheet match the case before the
    // box uses it.
    GameSystem->LoadFace();
    // More characters than fit, to reach the limit. The pen moves 6 pixels each time: after 37 it
    // is at 222, below 226, so one more is typed, and at 228 the typing stops with 38.
    const std::string text(45, 'W');
    TQyrMessageWindow w;
    StartShown(w, text);
    for (int f = 0; f < 40; ++f)
        Frame(w);
    const uint32_t expected = ExpectedBoard({{0, std::string(38, 'W')}}, 0, c.Right ? 8 : 80, true,
                                            &cell, c.Right ? 256 : 16);
    EXPECT_TRUE(BoxLooks(w, expected, std::string("message_face_") + c.Name));
}

INSTANTIATE_TEST_SUITE_P(Sides, FaceTest,
                         ::testing::Values(TFaceCase{"left", 0, 0}, TFaceCase{"right", 1, 0},
                                           TFaceCase{"left_mirrored", 0, 1},
                                           TFaceCase{"right_mirrored", 1, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MessageTest, AvoidingTheHeroMovesTheBox) {
    struct Case {
        int Position;
        int HeroY;
        int Expected;
    };
    // Position 0 is the top, 1 the middle and 2 the bottom, and the pairs sit on both sides of
    // each limit. A middle box goes to the top for a hero at 120 or lower on the screen and to the
    // bottom at 119. A top box moves down for 112 but stays for 113, and a bottom box moves up for
    // 152 but stays for 151.
    const Case cases[] = {{1, 120, 0}, {1, 119, 2}, {0, 112, 2}, {0, 113, 0}, {2, 151, 2},
                          {2, 152, 0}, {2, 112, 2}, {2, 130, 2}, {0, 200, 0}};
    for (const Case& c : cases) {
        GameSystem->MessagePosition = c.Position;
        TQyrMessageWindow w;
        // The callback must be set before Start, which asks for the hero's height when it chooses
        // the position.
        w.HeroScreenY = [&c] { return c.HeroY; };
        w.Start();
        EXPECT_EQ(w.Position, c.Expected) << c.Position << " " << c.HeroY;
        EXPECT_EQ(w.Y, c.Expected * 80);
    }
    // Without the option the message position stands.
    GameSystem->MessageAvoidHero = 0;
    GameSystem->MessagePosition = 1;
    TQyrMessageWindow w;
    w.HeroScreenY = [] { return 200; };
    w.Start();
    EXPECT_EQ(w.Position, 1);
    // Outside the field the box is at the top, without opening.
    GameSystem->Scene = scMenu;
    // Shown is cleared because a box already shown would skip the opening anyway. Here Start must
    // reach stage 8 by itself, and the message position of 1 must be ignored.
    w.Shown = 0;
    w.Start();
    EXPECT_EQ(w.Position, 0);
    EXPECT_EQ(w.OpenStage, 8);
}

// The gold display's text: the amount right-aligned before the currency.
uint32_t GoldTextCrc(TNimbraBoard& board, int y, bool withText) {
    TQyrWindow ref;
    ref.Setup(232, y, 88, 32, false);
    if (withText) {
        // The amount is padded to six characters of 6 pixels, so it runs from 38 to 74, exactly
        // where the currency begins. The currency in turn ends 6 pixels before the window's right
        // edge.
        ref.DrawText(88 - 6 - 44, 8, "   123", 0, true);
        ref.DrawText(88 - 6 - 8, 8, "G", 1, true);
    }
    board.Clear();
    ref.Draw();
    return test::BoardCrc(board);
}

TEST_F(MessageTest, GoldCodeOpensTheGoldWindowOppositeTheBox) {
    GamePartyInfo->GainGold(123);
    for (int position : {2, 0}) {
        GameSystem->MessagePosition = position;
        GameSystem->MessageAvoidHero = 0;
        TQyrMessageWindow w;
        w.Shown = 1;
        w.Start();
        w.AddLine("\\$AB");
        // A box at the bottom puts the gold at the top, and a box at the top puts it at 240 - 32 =
        // 208, so the two never overlap.
        const int y = position == 0 ? 208 : 0;
        EXPECT_EQ(w.GoldWindow.Y, y);
        // The gold window begins to open while the line is being added, before any frame has
        // passed.
        EXPECT_EQ(w.GoldWindow.OpenStage, 1);
        // The text shows once the window is fully open.
        for (int f = 0; f < 6; ++f)
            Frame(w);
        Board().Clear();
        w.GoldWindow.OpenStage = 8;
        w.GoldWindow.Draw();
        w.GoldWindow.OpenStage = 7;
        EXPECT_TRUE(test::BoardMatches(Board(), GoldTextCrc(Board(), y, false), "gold_opening"));
        // This is the seventh update since stage 1, so the stage reaches 8 and the window counts
        // as open.
        Frame(w);
        EXPECT_TRUE(w.GoldWindow.IsOpen());
        Board().Clear();
        w.GoldWindow.Draw();
        EXPECT_TRUE(test::BoardMatches(Board(), GoldTextCrc(Board(), y, true), "gold_open"));
        // It keeps the text while closing with the box.
        w.Close();
        Frame(w);
        const int stage = w.GoldWindow.CloseStage;
        w.GoldWindow.CloseStage = 0;
        Board().Clear();
        w.GoldWindow.Draw();
        w.GoldWindow.CloseStage = stage;
        EXPECT_TRUE(test::BoardMatches(Board(), GoldTextCrc(Board(), y, true), "gold_closing"));
    }
    // Not outside the field.
    GameSystem->Scene = scMenu;
    TQyrMessageWindow w;
    w.Start();
    w.AddLine("\\$A");
    EXPECT_FALSE(w.GoldWindow.IsVisible());
}

// A choice box: a question and three answers, answered into a frame's
// result byte.
class ChoiceTest : public MessageTest {
protected:
    void Ask(TQyrMessageWindow& w, int cancelChoice) {
        // A newly started frame has no answer yet, so its result is BranchNone. Cases that expect
        // no answer rely on this, since earlier boxes in the same test have stored theirs.
        GameScripter->Start(0, TQyrEventScriptList());
        w.Shown = 1;
        w.Start();
        w.AddLine("Stay?");
        for (const char* answer : {"Yes", "No", "Maybe"})
            w.AddChoice(answer);
        w.CancelChoice = cancelChoice;
        w.ChoiceResult = GameScripter->BranchResultRef(GameScripter->TopFrame(), 0);
        // Typing takes 12 frames: three for the question, then three, two and four for the
        // answers, each beginning with a frame for its indent. The two spare frames also use up
        // the one in which keys are still ignored.
        for (int f = 0; f < 14; ++f)
            Frame(w);
        ASSERT_TRUE(w.Active);
    }
    int Result() { return GameScripter->TopFrame().BranchResult(0); }
};

TEST_F(ChoiceTest, ChoicesStartUnderTheQuestionAndWaitAFrameAfterTyping) {
    TQyrMessageWindow w;
    GameScripter->Start(0, TQyrEventScriptList());
    w.Shown = 1;
    w.Start();
    w.AddLine("Q");
    w.AddChoice("A");
    w.AddChoice("B");
    // One question line moves the choices down by 16 from the usual 8. They are stored as ordinary
    // lines with an indent of two spaces, which leaves the question at index 0.
    EXPECT_EQ(w.TopMargin, 24);
    EXPECT_EQ(w.ItemCount, 2);
    EXPECT_EQ(w.Lines[1], "  A");
    w.ChoiceResult = GameScripter->BranchResultRef(GameScripter->TopFrame(), 0);
    // Q; "  "; A; "  "; B: the cursor starts with the last character.
    for (int f = 0; f < 5; ++f)
        Frame(w);
    EXPECT_TRUE(w.Active);
    EXPECT_EQ(w.ItemRect(1), Rect(10, 40, 310, 56));
    // The cursor is already active, but this first key falls in the frame after the last character
    // and is ignored; the second one answers.
    Press(w, vkReturn);
    Frame(w);
    EXPECT_TRUE(w.IsOpen());
    Press(w, vkReturn);
    EXPECT_EQ(w.CloseStage, 1);
    EXPECT_EQ(Result(), 0);
}

TEST_F(ChoiceTest, DecisionAnswersTheCursorAndCancelTheCancelChoice) {
    struct Case {
        int CancelChoice;
        std::vector<int> Keys;
        int Result;
        bool Closed;
    };
    // CancelChoice counts from 1 and 0 turns cancelling off, so 2 answers 1 wherever the cursor
    // stands. With 4 the result is 3, one past the last of the three answers. The case with Up
    // shows the cursor wrapping from the first choice to the last.
    const Case cases[] = {
        {0, {vkDown, vkReturn}, 1, true},   {0, {vkUp, vkReturn}, 2, true},
        {0, {vkEscape}, BranchNone, false}, {2, {vkDown, vkDown, vkEscape}, 1, true},
        {4, {vkEscape}, 3, true},
    };
    for (const Case& c : cases) {
        TQyrMessageWindow w;
        Ask(w, c.CancelChoice);
        for (int key : c.Keys) {
            Press(w, key);
            Frame(w);
        }
        EXPECT_EQ(Result(), c.Result) << c.CancelChoice << " " << c.Keys.size();
        EXPECT_EQ(w.CloseStage > 0, c.Closed) << c.CancelChoice;
    }
}

TEST_F(ChoiceTest, DecisionAndCancelInOneFrameAnswerOnce) {
    TQyrMessageWindow w;
    Ask(w, 3);
    Press(w, vkDown);
    Frame(w);
    // Both keys go down before a single Frame so that one update sees them together. The cursor is
    // on answer 1 and cancel would give 2, so a result of 1 shows that the decision wins.
    P.Keys.Press(vkReturn);
    P.Keys.Press(vkEscape);
    Frame(w);
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(w.CloseStage, 1);
}

TEST_F(ChoiceTest, InnRefusesTheStayAnswerWithTooLittleGold) {
    // One coin short of the price. The party starts with no gold, which the later steps of 1 and
    // 50 also depend on.
    GamePartyInfo->GainGold(49);
    TQyrMessageWindow w;
    Ask(w, 2);
    // The inn fields can be set after Ask because they are looked at when an answer is decided,
    // not when the box starts. Only answer 0 is tied to the price.
    w.InnCheck = 1;
    w.InnPrice = 50;
    Press(w, vkReturn);
    Frame(w);
    EXPECT_TRUE(w.IsOpen());
    EXPECT_EQ(Result(), BranchNone);
    // Refused in the frame, cancel still answers.
    P.Keys.Press(vkReturn);
    P.Keys.Press(vkEscape);
    Frame(w);
    EXPECT_EQ(Result(), 1);
    P.Keys.Release(vkReturn);
    P.Keys.Release(vkEscape);
    Frame(w);
    // With enough gold the stay answer is taken; other answers always are.
    GamePartyInfo->GainGold(1);
    TQyrMessageWindow v;
    Ask(v, 2);
    v.InnCheck = 1;
    v.InnPrice = 50;
    Press(v, vkReturn);
    EXPECT_EQ(Result(), 0);
    GamePartyInfo->LoseGold(50);
    TQyrMessageWindow u;
    Ask(u, 2);
    u.InnCheck = 1;
    u.InnPrice = 50;
    Press(u, vkDown);
    Frame(u);
    Press(u, vkReturn);
    EXPECT_EQ(Result(), 1);
}

TEST_F(ChoiceTest, AnAnswerWithoutAResultTargetIsAnInternalError) {
    TQyrMessageWindow w;
    Ask(w, 1);
    w.ChoiceResult.reset();
    // The frame is stepped by hand so that the expected exception can come from Update alone and
    // not from the timers or the input.
    P.Keys.Press(vkReturn);
    P.Timers.Tick();
    Input.Update();
    EXPECT_THROW(w.Update(), EAssertionFailed);
    P.Keys.Release(vkReturn);
}

TEST_F(MessageTest, NumberInputWrapsDigitsAndStoresTheNumber) {
    TQyrMessageWindow w;
    StartShown(w, "How many?");
    // The digits are set while the question is still being typed, because the input is set up when
    // the typing ends, below the last line.
    w.NumberDigits = 3;
    w.NumberVariable = 7;
    for (int f = 0; f < 8; ++f)
        Frame(w);
    ASSERT_TRUE(w.Active);
    EXPECT_EQ(w.Columns, 3);
    EXPECT_EQ(w.LeftMargin, 20);
    EXPECT_EQ(w.TopMargin, 24);
    // Digits stand 12 pixels apart from 20, so the third is at 44. Its cursor cell begins 4 pixels
    // before that and is 14 wide.
    EXPECT_EQ(w.ItemRect(2), Rect(40, 24, 54, 40));
    std::vector<int> values;
    // Each digit turns on its own without a carry: Down on a zero gives 9 (200 to 290), and Up on
    // a 9 gives 0 (299 to 290). The third Left finds the cursor on the first digit and stays
    // there, so the last Down changes the hundreds from 2 to 1.
    for (int key : {vkUp, vkUp, vkRight, vkDown, vkRight, vkDown, vkUp, vkUp, vkLeft, vkLeft,
                    vkLeft, vkDown}) {
        Press(w, key);
        Frame(w);
        values.push_back(w.NumberValue);
    }
    EXPECT_EQ(values,
              (std::vector<int>{100, 200, 200, 290, 290, 299, 290, 291, 291, 291, 291, 191}));
    // The digits are drawn in their cells.
    Board().Clear();
    w.Draw();
    TQyrWindow ref;
    ref.Setup(0, 0, 320, 80, false);
    ref.DrawText(20, 24, "1", 0, true);
    ref.DrawText(32, 24, "9", 0, true);
    ref.DrawText(44, 24, "1", 0, true);
    // The cursor is on the first digit, whose cell ends at 30, so the comparison begins at 31 and
    // covers the other two. Only pixels with ink in the reference are compared.
    for (int y = 26; y < 39; ++y)
        for (int x = 31; x < 54; ++x)
            if (ref.Image.ScanLine(y)[x] != ref.FrameImage.ScanLine(y)[x]) {
                EXPECT_EQ(w.Image.ScanLine(y)[x], ref.Image.ScanLine(y)[x]) << x << "," << y;
            }
    // Cancel neither closes a number input nor stores anything; the variable is written by the
    // decision.
    Press(w, vkEscape);
    Frame(w);
    EXPECT_TRUE(w.IsOpen());
    Press(w, vkReturn);
    EXPECT_EQ(GameSystem->GetVariable(7), 191);
    EXPECT_EQ(w.CloseStage, 1);
}

TEST_F(MessageTest, WithTransparentMessagesOnlyTheTextShows) {
    GameSystem->MessageTransparent = 1;
    TQyrMessageWindow w;
    StartShown(w, "AB");
    Frame(w);
    Frame(w);
    TQyrWindow ref;
    ref.Setup(0, 160, 320, 80, false);
    // The background has to be cleared before the text is drawn, or the text would be wiped with
    // it. The arrow is still expected.
    ClearSheet(ref.Image);
    ref.DrawText(8, 8, "AB", 0, true);
    Board().Clear();
    ref.Draw();
    Graphic().DrawDownArrow(Board(), 152, 232);
    EXPECT_TRUE(BoxLooks(w, test::BoardCrc(Board()), "message_transparent"));
}

// The arrow blinks in steps of 20 frames while the box waits for a key, and
// not while it types.
TEST_F(MessageTest, DownArrowBlinksWhileTheBoxWaitsForAKey) {
    TQyrMessageWindow w;
    StartShown(w, "A\\!BCDEFGHIJ");
    // Moving FrameCounter by 20 switches the blink to its other half. If the pixel inside the
    // arrow's area stays the same in both halves, no arrow is drawn at all. The counter is put
    // back so that the check does not disturb the box.
    const auto arrowShown = [&] {
        Board().Clear();
        w.Draw();
        const uint16_t shown = Board().ScanLine(234)[160];
        w.FrameCounter += 20;
        Board().Clear();
        w.Draw();
        w.FrameCounter -= 20;
        return shown != Board().ScanLine(234)[160];
    };
    Frame(w);
    EXPECT_FALSE(arrowShown()) << "typing";
    Frame(w);
    EXPECT_TRUE(w.WaitingForKey);
    EXPECT_EQ(w.FrameCounter, 0);
    std::string blink;
    for (int f = 0; f < 80; ++f) {
        // Samples every tenth frame give two in each half of 20, hence pairs of ones and zeros.
        // The pattern holds only if the counter starts at 0 with the wait and rises by one a
        // frame.
        if (f % 10 == 0) blink += (w.FrameCounter / 20) % 2 == 0 ? '1' : '0';
        Frame(w);
    }
    EXPECT_EQ(blink, "11001100");
    EXPECT_TRUE(arrowShown());
    // Nine characters remain and two are typed a frame, so the box is still typing when the arrow
    // is checked.
    Press(w, vkReturn);
    EXPECT_FALSE(arrowShown()) << "typing again";
}

TEST_F(MessageTest, AGoldWindowThatJustBeganToCloseReopensAtOnce) {
    TQyrMessageWindow w;
    w.Shown = 1;
    w.Start();
    w.ShowGold();
    for (int f = 0; f < 8; ++f)
        Frame(w);
    EXPECT_TRUE(w.GoldWindow.IsOpen());
    // Asking for a window that is already open must leave it open and not begin the opening again.
    w.ShowGold();
    EXPECT_TRUE(w.GoldWindow.IsOpen());
    w.GoldWindow.Close();
    // No update has run since Close, so the closing is taken back and the window is at stage 8 at
    // once.
    w.ShowGold();
    EXPECT_EQ(w.GoldWindow.OpenStage, 8);
    EXPECT_EQ(w.GoldWindow.CloseStage, 0);
    // After a single update of closing it is too late to take it back, and the window opens again
    // from stage 1.
    w.GoldWindow.Close();
    w.GoldWindow.Update();
    w.ShowGold();
    EXPECT_EQ(w.GoldWindow.OpenStage, 1);
}

TEST_F(MessageTest, InTheBattleSceneTheBoxHidesAtOnce) {
    TQyrMessageWindow w;
    // The scene has to be set before the box is closed, as the battle scene makes Close hide it
    // without the closing stages.
    GameSystem->Scene = scBattle;
    w.SetupBattle();
    EXPECT_EQ(w.Height, 32);
    EXPECT_EQ(w.Speed, 0);
    w.AddLine("ABCD");
    Frame(w);
    // Speed 0 still types two characters a frame: the pen starts at 0 and stands at 2 * 6 = 12
    // after one update.
    EXPECT_EQ(w.TextX, 12);
    w.Close();
    EXPECT_FALSE(w.IsVisible());
}

// A script's digit count beyond what the box shows (the largest number, as
// a broken game may hold) gives the widest input of 16 digits, whose cursor
// moves and scrolls like any other.
TEST_F(MessageTest, ANumberInputOfTooManyDigitsShowsSixteen) {
    TQyrMessageWindow w;
    TQyrMessageWindowLink link(w);
    StartShown(w, "How many?");
    link.SetNumberInput(INT32_MAX, 7);
    EXPECT_EQ(w.NumberDigits, TQyrMessageWindow::MaxNumberDigits);
    for (int f = 0; f < 8; ++f)
        Frame(w);
    ASSERT_TRUE(w.Active);
    EXPECT_EQ(w.Columns, 16);
    EXPECT_EQ(w.ItemCount, 16);
    // Left on the first digit does nothing and Right moves one on, so the cursor ends at 1 while
    // the digits change on the way.
    for (int key : {vkLeft, vkDown, vkRight, vkUp, vkDown}) {
        Press(w, key);
        Frame(w);
    }
    EXPECT_EQ(w.Cursor, 1);
    // Only the upper end is limited; a negative count is passed on unchanged.
    link.SetNumberInput(-5, 7);
    EXPECT_EQ(w.NumberDigits, -5);
}

TEST_F(MessageTest, TheLinkShowsTheBoxToTheInterpreters) {
    TQyrMessageWindow w;
    TQyrMessageWindowLink link(w);
    EXPECT_FALSE(link.IsVisible());
    link.Start();
    link.AddLine("A");
    // Nothing has been stepped yet: a box that has just begun to open already counts as visible,
    // and Close below sets the first closing stage at once.
    EXPECT_TRUE(link.IsVisible());
    EXPECT_TRUE(link.Shown());
    EXPECT_EQ(link.LineCount(), 1);
    link.Close();
    EXPECT_EQ(link.CloseStage(), 1);
}

// The main form makes the box after the message pool and shows it to the
// interpreters; a restart hides it and empties the pool.
TEST(MessageShellTest, TheFormMakesTheBoxAndARestartHidesIt) {
    test::TGameHarness game;
    game.WriteGame();
    // The starting values are the opposite of what is expected, so a callback that never runs
    // makes the test fail.
    bool linked = false, shownBefore = false, shownAfter = true;
    int32_t pooledAfter = -1;
    game.OnShown = [&] {
        FormQyrGameMain->Scenes[scTitle] = nullptr;
        linked = MessageWindow && MessagePool && ScriptLinks.Message;
    };
    game.At(25, [] {
        // The pool gets a message before the restart, otherwise a count of 0 afterwards would
        // prove nothing.
        MessagePool->Add("Level up!");
        MessageWindow->Start();
        MessageWindow->AddLine("Hello");
    });
    game.At(28, [&] { shownBefore = ScriptLinks.Message->IsVisible(); });
    game.KeyDown(30, vkF12);
    game.KeyUp(32, vkF12);
    // The check waits until frame 80, well after F12 was pressed in frame 30, so that the restart
    // has finished.
    game.At(80, [&] {
        shownAfter = MessageWindow->IsVisible();
        pooledAfter = MessagePool->Count();
    });
    game.Run(90);
    EXPECT_TRUE(linked);
    EXPECT_TRUE(shownBefore);
    EXPECT_FALSE(shownAfter);
    EXPECT_EQ(pooledAfter, 0);
    // The box and its link are gone once the run is over, which is why everything else is read
    // inside the callbacks.
    EXPECT_EQ(MessageWindow, nullptr);
    EXPECT_EQ(ScriptLinks.Message, nullptr);
}

} // namespace
} // namespace kivo

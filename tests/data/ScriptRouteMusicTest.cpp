// Music and sound descriptors, packed event scripts and move routes.
#include <gtest/gtest.h>

#include "data/QD_EventScript.h"
#include "data/QD_MoveRoute.h"
#include "data/QD_Music.h"
#include "demo/ScriptBuilder.h"
#include "support/Bytes.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::Bytes;
using test::Hex;
using test::ToHex;
using test::LoadBytes;
using test::Written;

// A record is saved as chunks of code, length and payload, closed by a 00 byte. The name, code 1,
// goes out in all three steps, while a volume still at its reset value leaves no chunk: setting it
// to 80 adds 03 01 50.
TEST(Music, ByteExamples) {
    TQyrMusic m;
    EXPECT_EQ(ToHex(test::SaveBytes(m)), "01 05 28 4F 46 46 29 00"); // "(OFF)" alone
    m.FileName = "abc";
    m.Volume = 80;
    EXPECT_EQ(ToHex(test::SaveBytes(m)), "01 03 61 62 63 03 01 50 00");
    m.FileName = "";
    EXPECT_EQ(ToHex(test::SaveBytes(m)), "01 00 03 01 50 00"); // written even when empty
}

TEST(Music, RoundTripAssignAndEquals) {
    TQyrMusic m;
    m.FileName = "Battle1";
    m.FadeIn = 1500;
    m.Volume = 0;
    m.Tempo = 150;
    m.Balance = 100;
    const Bytes b = test::SaveBytes(m);
    TQyrMusic back;
    LoadBytes(back, b);
    EXPECT_TRUE(back.Equals(m));
    // Saving the record just read must give the same bytes, which shows up a field that the reader
    // loses and Equals does not compare.
    EXPECT_EQ(test::SaveBytes(back), b);

    TQyrMusic copy;
    copy.Assign(m);
    EXPECT_TRUE(copy.Equals(m));
    copy.FadeIn = 0;
    EXPECT_FALSE(copy.Equals(m)); // only the fade-in differs

    TQyrSound s;
    // The sound's name has to differ from the copy's, or an Assign that took it over would go
    // unnoticed below.
    s.FileName.push_back('x');
    copy.Assign(s); // another class: unchanged
    EXPECT_EQ(copy.FileName, "Battle1");
}

// The saved bytes go from code 1 straight to 3, 4 and 5, whose payloads 46, 78 and 1E are the 70,
// 120 and 30 set here.
TEST(Sound, HasNoFadeInChunk) {
    TQyrSound s;
    s.FileName = "Cursor";
    s.Volume = 70;
    s.Tempo = 120;
    s.Balance = 30;
    const Bytes b = test::SaveBytes(s);
    EXPECT_EQ(ToHex(b), "01 06 43 75 72 73 6F 72 03 01 46 04 01 78 05 01 1E 00");
    TQyrSound back;
    // Code 2 is skipped for a sound.
    LoadBytes(back, Hex("02 01 05 01 01 61 00"));
    // The reader stepped over chunk 2 by its length of 1 and so stood on the next code, 01, where
    // it found the name.
    EXPECT_EQ(back.FileName, "a");
    LoadBytes(back, b);
    EXPECT_TRUE(back.Equals(s));
    TQyrSound other;
    other.Assign(s);
    other.FileName = "cursor";
    EXPECT_FALSE(other.Equals(s)); // names compare byte for byte
}

// The bytes read as code 101 (65), a 00 for a field left alone here, the text with its length, the
// parameter count 2, then the parameters 0 and 300. Numbers are packed seven bits to a byte, high
// part first, with the top bit set on all but the last: 82 2C is 2 * 128 + 44 = 300.
TEST(EventScript, LineByteExampleAndParams) {
    TQyrEventScriptList list;
    auto line = std::make_unique<TQyrEventScriptLine>();
    line->Code = 101;
    line->Text = "abc";
    line->SetParamCount(2);
    line->SetParam(1, 300);
    line->SetParam(2, 9); // outside: ignored
    list.Add(std::move(line));
    EXPECT_EQ(ToHex(Written([&](TStream& s) { list.Encode(s); })), "65 00 03 61 62 63 02 00 82 2C");
    const TQyrEventScriptLine* l = list.GetLine(0);
    EXPECT_EQ(l->GetParam(1), 300);
    EXPECT_EQ(l->GetParam(3), 0);
    EXPECT_EQ(l->GetParam(-1), 0);
    // Lines are stricter than parameters: a parameter index outside the line reads 0, a line index
    // outside the list raises.
    EXPECT_THROW(list.GetLine(1), EListError);
}

TEST(EventScript, RoundTripAndAssign) {
    TQyrEventScriptList list;
    // Each line differs in code, text length and parameter count, so a misread length in one would
    // shift the lines after it. The first parameters are -1, -2 and -3, which also takes negative
    // numbers through the packing.
    for (int32_t i = 0; i < 3; ++i) {
        std::vector<int32_t> params(static_cast<size_t>(i + 1), 0);
        params[0] = -i - 1;
        list.Add(ScriptLine({10000 + i, params, std::string(static_cast<size_t>(i), 'x'), i}));
    }
    const Bytes b = Written([&](TStream& s) { list.Encode(s); });
    TQyrEventScriptList back;
    back.DecodeBlock(b.data(), static_cast<int64_t>(b.size()));
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetLine(2)->GetParam(0), -3);
    EXPECT_EQ(back.GetLine(2)->Text, "xx");
    EXPECT_EQ(Written([&](TStream& s) { back.Encode(s); }), b);
    TQyrEventScriptList copy;
    copy.Assign(list);
    EXPECT_EQ(Written([&](TStream& s) { copy.Encode(s); }), b);

    TQyrEventScriptList zero;
    // Four zero bytes make one whole line: code 0, a zero field, an empty text and no parameters.
    // The decoder keeps that end line in the list instead of stopping in front of it.
    const Bytes z = Hex("00 00 00 00");
    zero.DecodeBlock(z.data(), 4);
    ASSERT_EQ(zero.GetCount(), 1);
    EXPECT_EQ(zero.GetLine(0)->Code, ecEnd);
}

// The two counts unpack to -1 and to 2147483647. Both must end in the read error, so a count has
// to be checked against the bytes that are left before room is made for that many parameters.
TEST(EventScript, MalformedBlocksRaise) {
    const char* cases[] = {
        "65 00 03 61",             // text cut short
        "65 00 00 02 01",          // second parameter missing
        "65 00 00 8F FF FF FF 7F", // negative parameter count
        "65 00 00 87 FF FF FF 7F", // parameter count far beyond the block
        "65",                      // cut after the code
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const Bytes b = Hex(c);
        TQyrEventScriptList list;
        EXPECT_THROW(list.DecodeBlock(b.data(), static_cast<int64_t>(b.size())), EReadError);
    }
}

// A packed command is its code followed by just the operands that code takes. The sound gives 23,
// the name as 01 61, then 80, 100 and 50 as 50 64 32: six bytes, with no trace of the switch
// number.
TEST(MoveRoute, PackedByteExamples) {
    TQyrMoveRoute r;
    auto sound = std::make_unique<TQyrMoveRouteItem>();
    sound->Code = mvPlaySound;
    sound->SoundName = "a";
    sound->SoundVolume = 80;
    sound->SoundTempo = 100;
    sound->SoundBalance = 50;
    sound->SwitchID = 9; // not carried by a sound
    r.AddCommand(std::move(sound));
    r.Pack();
    EXPECT_EQ(ToHex(r.Packed), "23 01 61 50 64 32");
    EXPECT_EQ(r.PackedSize, 6);

    // Through on (0x24) carries no operand; switch on (0x20) a switch;
    // change graphic (0x22) a graphic; up (0x00) none.
    const Bytes b = Hex("24 20 05 22 02 68 69 03 00");
    // No length stands in front of a command, so the reader finds the next one by knowing the
    // operands of the current one. Taking a wrong number of bytes for 22 would turn the rest into
    // other commands.
    r.SetPacked(b.data(), static_cast<int32_t>(b.size()));
    ASSERT_EQ(r.GetCount(), 4);
    EXPECT_EQ(r.GetCommand(0)->Code, mvThroughOn);
    EXPECT_EQ(r.GetCommand(1)->SwitchID, 5);
    EXPECT_EQ(r.GetCommand(2)->GraphicName, "hi");
    EXPECT_EQ(r.GetCommand(2)->GraphicIndex, 3);
    EXPECT_EQ(r.GetCommand(3)->Code, mvUp);
    EXPECT_THROW(r.GetCommand(4), EListError);
}

TEST(MoveRoute, RoundTripAndChunkRules) {
    TQyrMoveRoute r;
    // Four commands: 20 with switch 3, a bare 01, 23 with its five operand bytes, and a bare 0B.
    const Bytes packed = Hex("20 03 01 23 01 61 50 64 32 0B");
    r.SetPacked(packed.data(), static_cast<int32_t>(packed.size()));
    r.Repeating = 0;
    r.Skippable = 1;
    const Bytes b = test::SaveBytes(r);
    TQyrMoveRoute back;
    LoadBytes(back, b);
    EXPECT_EQ(back.GetCount(), 4);
    EXPECT_EQ(back.Repeating, 0);
    EXPECT_EQ(back.Skippable, 1);
    EXPECT_EQ(back.Packed, packed);
    EXPECT_EQ(test::SaveBytes(back), b);

    // The end byte alone leaves the reset values: no commands and Repeating at 1, which is why the
    // round trip above uses 0.
    TQyrMoveRoute empty;
    LoadBytes(empty, Hex("00"));
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.Repeating, 1);

    // The smaller of the size chunk and the block's length counts.
    TQyrMoveRoute shorter;
    // The size chunk says 1 and the block holds 01 02 03, so the last two bytes are not read as
    // commands.
    LoadBytes(shorter, Hex("0B 01 01 0C 03 01 02 03 00"));
    EXPECT_EQ(shorter.GetCount(), 1);
    TQyrMoveRoute longer;
    // Here the size says 9 for a block of two bytes, and reading stops at the block's end with two
    // commands.
    LoadBytes(longer, Hex("0B 01 09 0C 02 01 02 00"));
    EXPECT_EQ(longer.GetCount(), 2);

    // A command cut short inside the block raises out of the load.
    TQyrMoveRoute broken;
    // The sound command claims a name of five bytes, but the block ends right after that length.
    EXPECT_THROW(LoadBytes(broken, Hex("0B 01 02 0C 02 23 05 00")), EReadError);
}

TEST(MoveRoute, SameCommandsComparesCodesOnly) {
    auto make = [](int32_t sw) {
        auto r = std::make_unique<TQyrMoveRoute>();
        auto up = std::make_unique<TQyrMoveRouteItem>();
        up->Code = mvUp;
        auto on = std::make_unique<TQyrMoveRouteItem>();
        on->Code = mvSwitchOn;
        on->SwitchID = sw;
        r->AddCommand(std::move(up));
        r->AddCommand(std::move(on));
        return r;
    };
    auto a = make(3);
    auto b = make(5);
    EXPECT_TRUE(a->SameCommands(*b));
    // With one command fewer the routes differ, although the command they still share is equal.
    b->Commands.pop_back();
    EXPECT_FALSE(a->SameCommands(*b));
}

} // namespace
} // namespace kivo

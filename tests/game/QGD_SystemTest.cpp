/*
 * Tests the game-state object TQyrgSystem: its numbered switches and variables, its saved record,
 * the overrides it lays over the database, the audio calls it makes and the face picture it
 * prepares. The fixture points GameFolder at a scratch folder with a few stub audio files, records
 * audio calls as strings and builds a new System for each test. A test then changes the system or
 * the database record behind DbSystem and checks getters, saved chunks or recorded calls. The
 * listener has to be in place before the system whose calls it records, and gone before the
 * fixture is destroyed.
 */
#include "game/QGD_System.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/QD_System.h"
#include "media/GR_System.h"
#include "media/RuntimeData.h"
#include "media/Sonvera.h"
#include "support/ImageFiles.h"
#include "support/RecordBytes.h"
#include "support/ScratchFolder.h"
#include "data/StreamUtils.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::ChunkPayload;
using test::TBytes;

// The flat audio calls as "Name(text,args...)".
std::string Describe(const TSonveraCall& call) {
    std::string text = call.Name;
    text.push_back('(');
    text.append(call.Text);
    // The comma goes before each number, so an empty text still shows: text "" with the number 250
    // gives "Name(,250)".
    for (int32_t a : call.Args) {
        text.push_back(',');
        text.append(std::to_string(a));
    }
    text.push_back(')');
    return text;
}

// Shared state for the tests: Database is declared before System, so it is built first and
// outlives it. GameFolder and the audio listener live outside the fixture, so TearDown has to put
// them back or they would leak into the next test.
class GameSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameFolder = Folder.Path();
        Folder.Write("Music/Tune.wav", std::string("RIFF"));
        // The two music files differ in extension, so a bare name such as "Tune" or "tune2" has to
        // be resolved to a file before it can be played.
        Folder.Write("Music/tune2.mid", std::string("MThd"));
        Folder.Write("Sound/Beep.wav", std::string("RIFF"));
        Folder.Write("Sound/Ding.wav", std::string("RIFF"));
        // The listener holds this fixture's address, which is why TearDown must remove it.
        SetSonveraListener([this](const TSonveraCall& call) { Calls.push_back(Describe(call)); });
        System = std::make_unique<TQyrgSystem>();
        // Drops whatever the constructor sent, so that a test sees just the calls it causes
        // itself.
        Calls.clear();
    }
    void TearDown() override {
        // The system goes first, while the listener and Calls still exist to take any call made
        // during its destruction.
        System.reset();
        SetSonveraListener(nullptr);
        GameFolder.clear();
    }

    // Nothing is put between the parts, so Folder.Path() has to end with a separator.
    std::string MusicFile(const std::string& name) { return Folder.Path() + "Music/" + name; }
    std::string SoundFile(const std::string& name) { return Folder.Path() + "Sound/" + name; }

    // Tempo and Balance keep the record's defaults, which the music steps below see as 100 and 50.
    // Callers pass the result as a temporary that dies at the end of the statement, so a setter
    // that keeps the music must copy it.
    static std::unique_ptr<TQyrMusic> Music(const std::string& name, int32_t volume = 100,
                                            int32_t fadeIn = 0) {
        auto music = std::make_unique<TQyrMusic>();
        music->FileName = name;
        music->Volume = volume;
        music->FadeIn = fadeIn;
        return music;
    }

    test::TScratchFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSystem> System;
    std::vector<std::string> Calls;
};

TEST_F(GameSystemTest, VariablesAreNumberedFromOneAndGrowOnWrite) {
    // Writing number 5 to an empty list makes five entries; 1 to 4 are filled with 0.
    System->SetVariable(5, 7);
    EXPECT_EQ(System->VariableCount, 5);
    for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(System->GetVariable(n), 0) << n;
    EXPECT_EQ(System->GetVariable(5), 7);
    // Reads outside 1 to VariableCount give 0 and do not grow the list: the count is still 5
    // further down.
    EXPECT_EQ(System->GetVariable(6), 0);
    EXPECT_EQ(System->GetVariable(0), 0);
    EXPECT_EQ(System->GetVariable(-3), 0);

    // Writes below number 1 are dropped without an error and without growth.
    System->SetVariable(0, 9);
    System->SetVariable(-1, 9);
    EXPECT_EQ(System->VariableCount, 5);
    // Values are stored unclamped, down to the lowest 32-bit integer.
    System->SetVariable(2, -9999999);
    EXPECT_EQ(System->GetVariable(2), -9999999);
    System->SetVariable(3, INT32_MIN);
    EXPECT_EQ(System->GetVariable(3), INT32_MIN);
    EXPECT_EQ(System->VariableCount, 5);
}

TEST_F(GameSystemTest, SwitchesAreNumberedFromOneAndGrowOnWrite) {
    EXPECT_EQ(System->GetSwitch(1), 0);
    System->SetSwitch(3, 1);
    EXPECT_EQ(System->SwitchCount, 3);
    EXPECT_EQ(System->GetSwitch(1), 0);
    EXPECT_EQ(System->GetSwitch(3), 1);
    EXPECT_EQ(System->GetSwitch(4), 0);
    System->SetSwitch(0, 1);
    System->SetSwitch(-5, 1);
    EXPECT_EQ(System->SwitchCount, 3);
    EXPECT_EQ(System->GetSwitch(0), 0);
    System->SetSwitch(3, 0);
    EXPECT_EQ(System->GetSwitch(3), 0);
    // Number 2 lies inside the three existing entries, so this write must not change the count.
    System->SetSwitch(2, 1);
    EXPECT_EQ(System->SwitchCount, 3);
}

TEST_F(GameSystemTest, ClearResetsEveryField) {
    // These fields are moved away from their defaults first; otherwise the checks after Clear
    // would pass even if it did nothing.
    System->Scene = scMenu;
    System->FrameCount = 99;
    System->SetSwitch(4, 1);
    System->SetVariable(4, 1);
    System->MessagePosition = 0;
    System->CanSave = 0;
    System->LastSaveSlot = 7;
    System->SetTeleportEraseTransition(5);
    System->SetBattleMusic(*Music("Tune"));
    System->Clear();
    EXPECT_EQ(System->Scene, scField);
    EXPECT_EQ(System->FrameCount, 0);
    EXPECT_EQ(System->SwitchCount, 0);
    EXPECT_TRUE(System->Switches.empty());
    EXPECT_EQ(System->VariableCount, 0);
    EXPECT_TRUE(System->Variables.empty());
    EXPECT_EQ(System->MessagePosition, 2);
    EXPECT_EQ(System->MessageAvoidHero, 1);
    EXPECT_EQ(System->CanSave, 1);
    EXPECT_EQ(System->LastSaveSlot, 1);
    EXPECT_EQ(System->CurrentMusic.FileName, "(OFF)");
    EXPECT_EQ(System->MusicOverrides[1].FileName, "");
    // 255 stands for "no override" in this array, so Clear has to fill in 255 and not 0.
    EXPECT_EQ(System->TransitionOverrides[0], 255);
    // No face was loaded here, yet the sheet has its full cell width after Clear, so it can be
    // used without calling LoadFace.
    EXPECT_EQ(System->FaceSheet.Width(), 48);
    EXPECT_EQ(System->FaceSheet.Transparent, 1);
}

TEST_F(GameSystemTest, SceneAndTransitionChunksAreWrittenAtTheirDefaults) {
    const TBytes bytes = test::SaveBytes(*System);
    const std::vector<int32_t> codes = ChunkCodes(bytes);
    // These chunks must appear even at default values, unlike the integers and Booleans checked
    // below.
    for (int32_t code : {1, 111, 112, 113, 114, 115, 116})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    EXPECT_EQ(ChunkPayload(bytes, 1), TBytes{0});
    EXPECT_EQ(ChunkPayload(bytes, 111), TBytes{255});
    // Integers and Booleans at their defaults are left out.
    for (int32_t code : {11, 31, 33, 42, 43, 121, 132})
        EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

TEST_F(GameSystemTest, SavedRecordReadsBack) {
    System->Scene = scTitle;
    System->FrameCount = 1234;
    System->SetSwitch(2, 1);
    System->SetVariable(3, -77);
    System->MessagePosition = 0;
    System->FaceRight = 1;
    System->CanEscape = 0;
    System->SavesMade = 4;
    System->LastSaveSlot = 15;
    System->BattleWaitMode = 1;
    System->MapBattleBackground = "Field";
    System->VehicleMapMusic.FileName = "Ship";
    System->SetBattleMusic(*Music("Tune", 70));
    TQyrSound ding;
    ding.FileName = "Ding";
    System->SetItemUseSound(ding);
    System->SetBattleEndShowTransition(19);
    const TBytes bytes = test::SaveBytes(*System);

    TQyrgSystem loaded;
    test::LoadBytes(loaded, bytes);
    // Saving the loaded copy again compares every stored field at once, including those not read
    // below, such as SavesMade. A field missing from both saves would slip through, so the getters
    // are checked as well.
    EXPECT_EQ(test::SaveBytes(loaded), bytes);
    EXPECT_EQ(loaded.Scene, scTitle);
    EXPECT_EQ(loaded.FrameCount, 1234);
    EXPECT_EQ(loaded.GetSwitch(2), 1);
    EXPECT_EQ(loaded.GetVariable(3), -77);
    EXPECT_EQ(loaded.BattleMusic().FileName, "Tune");
    EXPECT_EQ(loaded.BattleMusic().Volume, 70);
    EXPECT_EQ(loaded.ItemUseSound().FileName, "Ding");
    EXPECT_EQ(loaded.BattleEndShowTransition(), 19);
    EXPECT_EQ(loaded.VehicleMapMusic.FileName, "Ship");
    EXPECT_EQ(loaded.MapBattleBackground, "Field");
}

// A record whose switch or variable count its block does not match is broken:
// it raises the read error and leaves both arrays empty, whatever the count.
// So does a record that breaks off between a count and its block.
TEST_F(GameSystemTest, CountsThatTheirBlocksDoNotMatchBreakTheRecord) {
    // One record to build: the two counts as written, and the byte lengths of the blocks that
    // follow them. The counts and lengths are set apart so that they can disagree.
    struct TCase {
        int32_t Switches;
        int32_t SwitchBytes;
        int32_t Variables;
        int32_t VariableBytes;
        bool Broken;
        // The bytes of the record that are read; 0: all of them.
        int64_t Kept = 0;
    };
    // A switch takes one byte and a variable four, so 3 switches with 3 bytes and 2 variables with
    // 8 bytes are sound, while 3 variables with 16 bytes are not (12 expected). 0x40000001
    // variables with 4 bytes catches a size worked out in 32 bits: times 4 it is 0x100000004,
    // which wraps to 4 and would seem to match. The last case keeps three bytes: the code 31, then
    // the count 3 with its length before it.
    const TCase cases[] = {
        {3, 3, 2, 8, false},           {0, 0, 0, 0, false},
        {40, 2, 0, 0, true},           {2, 3, 0, 0, true},
        {0, 0, 3, 16, true},           {0, 0, 1, 0, true},
        {0x7FFFFFFF, 4, 0, 0, true},   {0, 0, 0x7FFFFFFF, 8, true},
        {-1, 0, 0, 0, true},           {0, 0, 0x40000001, 4, true},
        {3, 3, 0, 0, true, 3}, // the switch count and nothing more
    };
    for (const TCase& c : cases) {
        TMemoryStream stream;
        WriteBerInt(stream, 31);
        WriteBerInt(stream, c.Switches, true);
        WriteBerInt(stream, 32);
        WriteBerInt(stream, c.SwitchBytes);
        for (int32_t i = 0; i < c.SwitchBytes; ++i) stream.WriteByte(1);
        WriteBerInt(stream, 33);
        WriteBerInt(stream, c.Variables, true);
        WriteBerInt(stream, 34);
        WriteBerInt(stream, c.VariableBytes);
        // Each group of four bytes is 9, 0, 0, 0, the little-endian 32-bit number 9, so every
        // variable read back should be 9.
        for (int32_t i = 0; i < c.VariableBytes; ++i) stream.WriteByte(i % 4 == 0 ? 9 : 0);
        // A zero code ends the record.
        stream.WriteByte(0);
        // Cutting the stream after it is fully written leaves a record that stops in the middle,
        // without its end mark.
        if (c.Kept > 0) stream.SetSize(c.Kept);
        // Writing left the position at the end; loading has to start from the first byte.
        stream.SetPosition(0);
        TQyrgSystem loaded;
        if (!c.Broken) {
            loaded.LoadFromStream(stream);
            EXPECT_EQ(loaded.SwitchCount, c.Switches);
            EXPECT_EQ(loaded.VariableCount, c.Variables);
            // With no variables the number would be 0, which reads as 0 and not 9.
            if (c.Variables > 0) {
                EXPECT_EQ(loaded.GetVariable(c.Variables), 9);
            }
            continue;
        }
        EXPECT_THROW(loaded.LoadFromStream(stream), EReadError)
            << c.Switches << " " << c.Variables << " " << c.Kept;
        // No getter reads past a block.
        ASSERT_EQ(loaded.SwitchCount, 0) << c.Switches << " " << c.Kept;
        // ASSERT stops the test here, because a count left standing over an empty array could send
        // the getters below out of bounds. The cut-off case matters most: its switch count 3 was
        // read whole before the error, and must still be taken back.
        ASSERT_EQ(loaded.VariableCount, 0) << c.Variables << " " << c.Kept;
        EXPECT_TRUE(loaded.Switches.empty());
        EXPECT_EQ(loaded.GetSwitch(2), 0);
        EXPECT_EQ(loaded.GetVariable(1), 0);
    }
}

TEST_F(GameSystemTest, MusicOverrideEqualToTheDatabaseIsCleared) {
    DbSystem->Musics[1].FileName = "Battle1";
    DbSystem->Musics[1].Volume = 90;
    TQyrMusic same;
    same.Assign(DbSystem->Musics[1]);
    System->SetBattleMusic(*Music("Tune"));
    EXPECT_EQ(System->BattleMusic().FileName, "Tune");
    System->SetBattleMusic(same);
    EXPECT_EQ(System->MusicOverrides[1].FileName, "");
    // Comparing addresses shows that the getter hands out the database's own record, not a copy,
    // so later changes in the database show through.
    EXPECT_EQ(&System->BattleMusic(), &DbSystem->Musics[1]);
    // The save holds no file name in chunk 72.
    const TBytes music = ChunkPayload(test::SaveBytes(*System), 72);
    // Chunk 72 is still written for a cleared override; without it, looking for a name inside
    // would prove nothing.
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(ChunkPayload(music, 1), TBytes{});
    // A record that differs in one number is an override.
    same.Volume = 89;
    System->SetBattleMusic(same);
    EXPECT_EQ(System->BattleMusic().FileName, "Battle1");
    EXPECT_EQ(System->BattleMusic().Volume, 89);
    EXPECT_NE(&System->BattleMusic(), &DbSystem->Musics[1]);
}

TEST_F(GameSystemTest, TransitionOverrideEqualToTheDatabaseFollowsIt) {
    DbSystem->Transitions[0] = 3;
    System->SetTeleportEraseTransition(3);
    // The value asked for equals the database's 3, so 255 is stored in its place. That is why the
    // getter moves to 8 when the database does, while the differing 20 below stays put.
    EXPECT_EQ(System->TransitionOverrides[0], 255);
    EXPECT_EQ(System->TeleportEraseTransition(), 3);
    DbSystem->Transitions[0] = 8;
    EXPECT_EQ(System->TeleportEraseTransition(), 8);
    System->SetTeleportEraseTransition(20);
    EXPECT_EQ(System->TeleportEraseTransition(), 20);
    // Entry 5 was never overridden in this test, so its getter reads straight from the database.
    DbSystem->Transitions[5] = 1;
    EXPECT_EQ(System->BattleEndShowTransition(), 1);
}

TEST_F(GameSystemTest, SystemGraphicOverride) {
    DbSystem->SystemGraphic = "";
    DbSystem->WallpaperMode = 1;
    System->SetSystemGraphic("", 0, 1);
    EXPECT_EQ(System->SystemGraphicOverride, "");
    // The mode 0 is stored, but it counts only together with an override name. WallpaperMode()
    // therefore still answers the database's 1, and the Graphic object follows that answer rather
    // than the stored 0.
    EXPECT_EQ(System->WallpaperModeOverride, 0);
    EXPECT_EQ(System->FontIndexOverride, 1);
    EXPECT_EQ(System->WallpaperMode(), 1); // the override name is not set
    EXPECT_EQ(System->Graphic->BackgroundMode, 1);
    System->SetSystemGraphic("", 1, 0);
    EXPECT_EQ(System->FontIndexOverride, 0);
    EXPECT_EQ(System->FontIndex(), 0);
}

// One request to the music player and the exact calls it should cause, in order. File, Volume and
// Force matter for Play alone; Name labels a failure.
struct TMusicStep {
    const char* Name;
    // What is asked: play (name, volume, force), fade out, stop.
    enum { Play, Fade, Stop } Kind;
    const char* File;
    int32_t Volume;
    bool Force;
    std::vector<std::string> Expected;
};

TEST_F(GameSystemTest, PlayMusicRestartsOnlyANewOrStoppedMusic) {
    const std::string tune = MusicFile("Tune.wav");
    const std::string tune2 = MusicFile("tune2.mid");
    // The steps share one System, so each expectation depends on the steps before it and their
    // order matters. Playing the current music again sends just volume, tempo and balance; a new
    // name, an earlier fade-out or Force starts it afresh with a fade-in. "(OFF)" stops the music
    // but still sends the three settings, and a fade sends nothing once the music is faded or
    // stopped. A file that is not found is still played, with an empty path.
    const std::vector<TMusicStep> steps = {
        {"first", TMusicStep::Play, "Tune", 80, false,
         {"SonveraPlayMusic(" + tune + ")", "SonveraFadeInMusic(,250)",
          "SonveraSetMusicVolume(,80)", "SonveraSetMusicTempo(,100)",
          "SonveraSetMusicBalance(,50)"}},
        {"same, new volume", TMusicStep::Play, "Tune", 50, false,
         {"SonveraSetMusicVolume(,50)", "SonveraSetMusicTempo(,100)",
          "SonveraSetMusicBalance(,50)"}},
        {"fade out", TMusicStep::Fade, "", 0, false, {"SonveraFadeOutMusic(,1000)"}},
        {"fade out again", TMusicStep::Fade, "", 0, false, {}},
        {"same after the fade", TMusicStep::Play, "Tune", 50, false,
         {"SonveraPlayMusic(" + tune + ")", "SonveraFadeInMusic(,250)",
          "SonveraSetMusicVolume(,50)", "SonveraSetMusicTempo(,100)",
          "SonveraSetMusicBalance(,50)"}},
        {"forced", TMusicStep::Play, "Tune", 50, true,
         {"SonveraPlayMusic(" + tune + ")", "SonveraFadeInMusic(,250)",
          "SonveraSetMusicVolume(,50)", "SonveraSetMusicTempo(,100)",
          "SonveraSetMusicBalance(,50)"}},
        {"name in other letters", TMusicStep::Play, "tune2", 50, false,
         {"SonveraPlayMusic(" + tune2 + ")", "SonveraFadeInMusic(,250)",
          "SonveraSetMusicVolume(,50)", "SonveraSetMusicTempo(,100)",
          "SonveraSetMusicBalance(,50)"}},
        {"silence", TMusicStep::Play, "(OFF)", 100, false,
         {"SonveraStopMusic()", "SonveraSetMusicVolume(,100)", "SonveraSetMusicTempo(,100)",
          "SonveraSetMusicBalance(,50)"}},
        {"stop", TMusicStep::Stop, "", 0, false, {"SonveraStopMusic()"}},
        {"fade after a stop", TMusicStep::Fade, "", 0, false, {}},
        {"missing file", TMusicStep::Play, "Nowhere", 100, false,
         {"SonveraPlayMusic()", "SonveraFadeInMusic(,250)", "SonveraSetMusicVolume(,100)",
          "SonveraSetMusicTempo(,100)", "SonveraSetMusicBalance(,50)"}},
    };
    for (const TMusicStep& step : steps) {
        Calls.clear();
        switch (step.Kind) {
        case TMusicStep::Play:
            // A fade-in of 250 is asked for in every Play step; it shows up in the calls only
            // where playback starts.
            System->PlayMusic(*Music(step.File, step.Volume, 250), step.Force);
            break;
        case TMusicStep::Fade: System->FadeOutMusic(1000); break;
        case TMusicStep::Stop: System->StopMusic(); break;
        }
        EXPECT_EQ(Calls, step.Expected) << step.Name;
    }
    // The name asked for is kept even though no file was found, and the play request has ended the
    // stopped state left by the earlier steps.
    EXPECT_EQ(System->CurrentMusic.FileName, "Nowhere");
    EXPECT_EQ(System->MusicStopped, 0);
}

TEST_F(GameSystemTest, PlaySoundOffPlaysNothing) {
    TQyrSound sound;
    EXPECT_EQ(sound.FileName, "(OFF)");
    // A new sound is named "(OFF)" and makes no call at all, whereas music of that name sends a
    // stop.
    System->PlaySound(sound);
    EXPECT_TRUE(Calls.empty());
    sound.FileName = "Beep";
    sound.Volume = 40;
    sound.Tempo = 120;
    sound.Balance = 0;
    System->PlaySound(sound);
    // Volume, tempo and balance travel in the play call itself, not in separate calls as for
    // music.
    EXPECT_EQ(Calls, std::vector<std::string>{"SonveraPlaySound(" + SoundFile("Beep.wav") +
                                              ",40,120,0)"});
}

TEST_F(GameSystemTest, MenuSoundsStayPreloaded) {
    DbSystem->Sounds[0].FileName = "Beep";
    // Clear loads the menu sounds again, which is how the database name set just above reaches the
    // audio calls.
    System->Clear();
    // Guards the indexing of Calls below.
    ASSERT_GE(Calls.size(), 4u);
    EXPECT_EQ(Calls[0], "SonveraLoadSound(" + SoundFile("Beep.wav") + ")");
    EXPECT_EQ(Calls[1], "SonveraLoadSound()"); // "(OFF)" is found nowhere
    Calls.clear();
    TQyrSound ding;
    ding.FileName = "Ding";
    System->SetCursorSound(ding);
    // Just the changed slot is touched, and its old file is unloaded before the new one is loaded.
    EXPECT_EQ(Calls, (std::vector<std::string>{"SonveraUnloadSound(" + SoundFile("Beep.wav") + ")",
                                               "SonveraLoadSound(" + SoundFile("Ding.wav") + ")"}));
    EXPECT_EQ(System->CursorSound().FileName, "Ding");
    // Back to the database's record: the override goes.
    Calls.clear();
    System->SetCursorSound(DbSystem->Sounds[0]);
    EXPECT_EQ(System->SoundOverrides[0].FileName, "");
    EXPECT_EQ(Calls.back(), "SonveraLoadSound(" + SoundFile("Beep.wav") + ")");
    // Setting a slot's own record keeps it.
    System->SetCursorSound(ding);
    // The argument may be the very record the slot holds, so the setter must not wipe its slot
    // before reading from it.
    System->SetCursorSound(System->CursorSound());
    EXPECT_EQ(System->CursorSound().FileName, "Ding");
}

TEST_F(GameSystemTest, FaceCellComesFromItsIndex) {
    // Cell 5 is at (48, 48); its left column red, the rest black.
    test::Convert("-size 192x96 xc:black -fill red -draw 'rectangle 48,48 48,95' -type Palette "
                  "BMP3:" + Folder.File("FaceSet/Faces.bmp"));
    // Pixels are palette indexes whose order depends on the image tool, so colours are compared as
    // red, green and blue packed into one number, red highest.
    const auto colorAt = [&](int x, int y) {
        const TPaletteEntry& e = System->FaceSheet.Palette[System->FaceSheet.ScanLine(y)[x]];
        return static_cast<int>(e.peRed) << 16 | e.peGreen << 8 | e.peBlue;
    };
    System->FaceName = "Faces";
    // The sheet has four 48-pixel cells in a row: 5 % 4 gives column 1 and 5 / 4 gives row 1,
    // hence the cell at (48, 48).
    System->FaceIndex = 5;
    System->LoadFace();
    EXPECT_EQ(System->FaceSheet.Width(), 48);
    EXPECT_EQ(colorAt(0, 0), 0xFF0000);
    EXPECT_EQ(colorAt(0, 47), 0xFF0000);
    EXPECT_EQ(colorAt(1, 0), 0);
    System->FaceMirror = 1;
    // Mirroring is done while the sheet is filled, so the face is loaded again. Column 0 lands in
    // column 47.
    System->LoadFace();
    EXPECT_EQ(colorAt(47, 0), 0xFF0000);
    EXPECT_EQ(colorAt(0, 0), 0);

    // A loaded face is not yet visible: FaceShown must be set and a name must be present.
    EXPECT_FALSE(System->FaceVisible());
    System->FaceShown = 1;
    EXPECT_TRUE(System->FaceVisible());
    System->FaceName = "Missing";
    // A name without a file raises an error, whereas loading with no name, below, quietly blanks
    // the sheet. Pixel 47 was red from the mirrored face, so a 0 there shows that the old picture
    // is gone.
    EXPECT_ANY_THROW(System->LoadFace());
    System->FaceName.clear();
    EXPECT_FALSE(System->FaceVisible());
    System->LoadFace();
    EXPECT_EQ(System->FaceSheet.ScanLine(0)[47], 0);
}

TEST_F(GameSystemTest, NegativeFaceIndexShowsNoFace) {
    test::Convert("-size 192x96 xc:black -fill red -draw 'rectangle 48,0 95,47' -type Palette "
                  "BMP3:" + Folder.File("FaceSet/Faces.bmp"));
    System->FaceName = "Faces";
    System->FaceShown = 1;
    System->FaceIndex = 1;
    // Loads a real face first, so that the first negative index has a red pixel to clear.
    System->LoadFace();
    EXPECT_NE(System->FaceSheet.ScanLine(0)[0], 0);
    EXPECT_TRUE(System->FaceVisible());
    // Plain division would put -1 at x = -48 and -5 at (-48, -48), both off the sheet; for INT_MIN
    // the row times 48 would overflow an int. The index therefore has to be rejected before a cell
    // position is worked out.
    for (int32_t index : {-1, -5, INT_MIN}) {
        System->FaceIndex = index;
        System->LoadFace();
        EXPECT_EQ(System->FaceSheet.ScanLine(0)[0], 0) << index;
        EXPECT_FALSE(System->FaceVisible()) << index;
    }
}

} // namespace
} // namespace kivo

/*
 * Sets up a demo game in Game's folder and gives tests the means to drive it and look at the
 * result. Key presses, line watches and probes are queued on Game by frame number before the run;
 * Seen and Frames fill in as the run reaches those frames, so they are read afterwards. Save
 * headers can be written straight to the folder, and windows and sheets are drawn to a board so
 * that their pixels can be compared.
 */
#include "app/SceneScenario.h"

#include <cstdio>
#include <cstring>

#include "app/QS_Base.h"
#include "data/DataBaseObj.h"
#include "data/StreamUtils.h"
#include "demo/DemoGame.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/NimbraDraw.h"
#include "support/BoardCheck.h"
#include "support/ScratchFolder.h"

namespace kivo::test {

TSceneScenario::TSceneScenario(const std::function<void()>& edit) {
    MakeDemoGame(Game.Folder.Path());
    if (edit) {
        TQyrDataBase database;
        database.Load(Game.Folder.Path());
        // The edit takes no argument, so it has to run while the loaded database is alive and
        // before it is written back.
        edit();
        database.SaveToFile(Game.Folder.Path() + DataBaseFileName);
    }
}

void TSceneScenario::Press(int64_t frame, int virtualKey) {
    Game.KeyDown(frame, virtualKey);
    Game.KeyUp(frame + 2, virtualKey);
}

// Returns the frame after the last gap, so calls can be chained: three keys from 100 with a gap of
// 10 go down at 100, 110 and 120, and 130 comes back.
int64_t TSceneScenario::Keys(const std::vector<int>& keys, int64_t from, int64_t gap) {
    for (int key : keys) {
        Press(from, key);
        from += gap;
    }
    return from;
}

void TSceneScenario::WatchLines(int64_t from, int64_t to) {
    for (int64_t f = from; f < to; ++f)
        Game.At(f, [this] {
            if (MessageWindow->IsVisible())
                for (const std::string& line : MessageWindow->Lines)
                    Seen.insert(line);
        });
}

void TSceneScenario::Probe(int64_t frames) {
    // Sized before the run because each callback writes to its own index; frames without a
    // GameSystem or a board keep TFrame's defaults.
    Frames.assign(static_cast<size_t>(frames), TFrame{});
    for (int64_t f = 0; f < frames; ++f)
        Game.At(f, [this, f] {
            TFrame& frame = Frames[static_cast<size_t>(f)];
            if (GameSystem) frame.Scene = GameSystem->Scene;
            if (GameDraw && GameDraw->Board()) frame.Brightness = GameDraw->Board()->Brightness;
        });
}

int64_t TSceneScenario::FirstFrame(const std::function<bool(const TFrame&)>& match,
                                   int64_t from) const {
    for (int64_t f = from; f < static_cast<int64_t>(Frames.size()); ++f)
        if (match(Frames[static_cast<size_t>(f)])) return f;
    return -1;
}

void TSceneScenario::WriteSave(int slot, double time, const std::string& leader,
                               const std::vector<uint8_t>& trailer) {
    WriteSaveHeaderFile(Game.Folder.Path(), slot, time, leader, trailer);
}

void WriteSaveHeaderFile(const std::string& folder, int slot, double time,
                         const std::string& leader, const std::vector<uint8_t>& trailer) {
    TQyrgSaveHeader header;
    header.Time = time;
    header.LeaderName = leader;
    header.LeaderLevel = slot;
    header.LeaderHP = 10 * slot;
    header.Face1Name = "Faces";
    header.Face1Index = slot % 16;
    // The record goes to its own stream first, since its size has to be written ahead of its
    // bytes.
    TMemoryStream record;
    header.TCatalogBaseItem::SaveToStream(record);
    TMemoryStream file;
    WriteBerString(file, SaveDataSignature);
    WriteBerInt(file, 100);
    WriteBerInt(file, static_cast<int32_t>(record.Size()));
    file.WriteBuffer(record.Memory(), record.Size());
    if (!trailer.empty()) file.WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
    char name[16];
    std::snprintf(name, sizeof name, "Save%.2d.qsd", slot);
    WriteFileBytes(folder + name, file.Bytes());
}

bool TSceneScenario::Played(const std::string& call, const std::string& fileEnd) const {
    return PlayCount(call, fileEnd) > 0;
}

int TSceneScenario::PlayCount(const std::string& call, const std::string& fileEnd) const {
    int n = 0;
    // The size test keeps the subtraction from wrapping below zero. An empty fileEnd matches every
    // call of that name.
    for (const TSonveraCall& c : Game.AudioCalls)
        if (c.Name == call && c.Text.size() >= fileEnd.size() &&
            c.Text.compare(c.Text.size() - fileEnd.size(), fileEnd.size(), fileEnd) == 0)
            ++n;
    return n;
}

::testing::AssertionResult WindowLooks(TQyrWindow& w, const std::function<void(TQyrWindow&)>& texts,
                                       const std::string& name) {
    // The expected picture comes from a plain window with the same bounds, drawn on the same
    // board, so only its CRC is kept before the board is cleared for w.
    TQyrWindow ref;
    ref.Setup(w.X, w.Y, w.Width, w.Height, false);
    texts(ref);
    TNimbraBoard& board = ScreenBoard();
    board.Clear();
    ref.Draw();
    const uint32_t expected = BoardCrc(board);
    const uint8_t visible = w.CursorVisible;
    // Both flags are read before the cursor is hidden for the drawing, and set again after the
    // comparison.
    const uint8_t active = w.Active;
    w.SetCursorVisible(false);
    board.Clear();
    w.Draw();
    const ::testing::AssertionResult result = BoardMatches(board, expected, name);
    if (visible) w.SetCursorVisible(true);
    if (active) w.SetActive(true);
    return result;
}

std::vector<uint16_t> SheetOnBoard(const std::function<void(TNimbraSheet&)>& load) {
    TNimbraSheet sheet;
    sheet.SetSize(320, 240);
    load(sheet);
    TNimbraBoard board(320, 240);
    board.Draw(0, 0, sheet, sheet.GetBoundsRect());
    std::vector<uint16_t> pixels(320 * 240);
    // One copy takes 320 * 240 pixels of two bytes, 153600 bytes, so the board's rows must lie
    // without gaps.
    std::memcpy(pixels.data(), board.GetBits(), pixels.size() * sizeof(uint16_t));
    return pixels;
}

} // namespace kivo::test

/*
 * Binds the database's system settings and its test party rows to numbered chunks. In TQyrSystem
 * the counted arrays are offered a code first, then the runs of music, sound and transition codes,
 * and last the single fields. A test row keeps its equipment twice, as 16-bit words for use and as
 * integers for the chunks, copied across after loading and before saving.
 */
#include "data/QD_System.h"

namespace kivo {

// --- TQyrTestPlayerItem -------------------------------------------------

void TQyrTestPlayerItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineInteger(&ActorID, 1); break;
    case 2: data.DefineInteger(&Level, 1); break;
    default:
        // Each slot has its own integer chunk: code 11 + n is slot n.
        if (code >= 11 && code < 11 + Slots)
            data.DefineInteger(&FEquipmentChunks[static_cast<size_t>(code - 11)], 0);
        break;
    }
}

void TQyrTestPlayerItem::Clear() {
    ActorID = 1;
    Level = 1;
    Equipment.fill(0);
    FEquipmentChunks.fill(0);
}

void TQyrTestPlayerItem::LoadFromStream(TStream& stream) {
    // The base load fills FEquipmentChunks, so the copy into Equipment comes after it. Only the
    // low 16 bits are kept: 65537 becomes 1.
    TCatalogItem::LoadFromStream(stream);
    for (size_t slot = 0; slot < Equipment.size(); ++slot)
        Equipment[slot] = static_cast<uint16_t>(FEquipmentChunks[slot] & 0xFFFF);
}

void TQyrTestPlayerItem::SaveToStream(TStream& stream) {
    // Equipment is the master copy; without this step the chunks would hold the values of the last
    // load, save or reset.
    for (size_t slot = 0; slot < Equipment.size(); ++slot) FEquipmentChunks[slot] = Equipment[slot];
    TCatalogItem::SaveToStream(stream);
}

int32_t TQyrTestPlayerItem::GetEquipment(int32_t slot) const {
    if (slot < 0 || slot >= Slots) return 0;
    return Equipment[static_cast<size_t>(slot)];
}

// --- TQyrSystem ---------------------------------------------------------

void TQyrSystem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (PartyMembers.DefineChunk(code, data, 21, 22, 1)) return;
    if (MenuCommands.DefineChunk(code, data, 26, 27, 1)) return;
    // Code 31 is Musics[0]. The runs are tested in order, so they must not overlap: MusicCount can
    // be at most 10 before it takes the sound codes from 41, SoundCount at most 20 before it
    // reaches the transitions at 61, and TransitionCount at most 10 before it hides code 71.
    if (code >= 31 && code < 31 + MusicCount) {
        data.Define(&Musics[static_cast<size_t>(code - 31)]);
        return;
    }
    if (code >= 41 && code < 41 + SoundCount) {
        data.Define(&Sounds[static_cast<size_t>(code - 41)]);
        return;
    }
    if (code >= 61 && code < 61 + TransitionCount) {
        data.Define(ckBlock, &Transitions[static_cast<size_t>(code - 61)], 1);
        return;
    }
    switch (code) {
    case 10: data.DefineInteger(&Setting10, 2000); break;
    case 11: data.DefineString(&Ship1Graphic, true); break;
    case 12: data.DefineString(&Ship2Graphic, true); break;
    case 13: data.DefineString(&AirshipGraphic, true); break;
    case 14: data.DefineInteger(&Ship1Index, 0); break;
    case 15: data.DefineInteger(&Ship2Index, 0); break;
    case 16: data.DefineInteger(&AirshipIndex, 0); break;
    case 17: data.DefineString(&TitleGraphic, true); break;
    case 18: data.DefineString(&GameOverGraphic, true); break;
    case 19: data.DefineString(&SystemGraphic, true); break;
    case 20: data.DefineString(&System2Graphic, true); break;
    case 71: data.DefineInteger(&WallpaperMode, 0); break;
    case 72: data.DefineInteger(&FontIndex, 0); break;
    case 81: data.DefineInteger(&Setting81, 1); break;
    // The 1 is the size in bytes; the reset value, also 1, is set in Clear.
    case 82: data.Define(ckBlock, &Setting82, 1); break;
    case 84: data.DefineString(&TestBattleBackdrop, true); break;
    case 85: data.Define(&TestParty); break;
    case 91: data.DefineInteger(&SaveCount, 0); break;
    case 94: data.DefineInteger(&Setting94, 1); break;
    case 95: data.DefineInteger(&Setting95, 0); break;
    case 96: data.DefineInteger(&Setting96, 0); break;
    case 97: data.DefineInteger(&EquipByClass, 0); break;
    case 98: data.DefineInteger(&Setting98, 0); break;
    case 99: data.DefineInteger(&ShowFrame, 0); break;
    case 100: data.DefineString(&FrameGraphic, true); break;
    case 101: data.DefineBoolean(&MirrorAnimations, 0); break;
    default: break;
    }
}

void TQyrSystem::Clear() {
    Setting10 = 2000;
    Ship1Graphic.clear();
    Ship2Graphic.clear();
    AirshipGraphic.clear();
    Ship1Index = Ship2Index = AirshipIndex = 0;
    TitleGraphic.clear();
    GameOverGraphic.clear();
    SystemGraphic.clear();
    System2Graphic.clear();
    PartyMembers.Clear();
    // Clearing first makes the entry a new one, and new entries get the second argument: one
    // member, actor 1.
    PartyMembers.SetCount(1, 1);
    // The single menu entry is 0; every real database holds its own list.
    MenuCommands.Clear();
    MenuCommands.SetCount(1, 0);
    for (auto& music : Musics) music.Clear();
    for (auto& sound : Sounds) sound.Clear();
    Transitions.fill(0);
    WallpaperMode = 0;
    FontIndex = 0;
    Setting81 = 1;
    Setting82 = 1;
    TestBattleBackdrop.clear();
    TestParty.Clear();
    SaveCount = 0;
    Setting94 = 1;
    Setting95 = 0;
    Setting96 = 0;
    EquipByClass = 0;
    Setting98 = 0;
    ShowFrame = 0;
    FrameGraphic.clear();
    MirrorAnimations = 0;
}

// The addition is done unsigned because signed overflow is undefined: 2147483647 becomes
// -2147483648. It comes before the write so that the file carries the new count.
void TQyrSystem::SaveToStream(TStream& stream) {
    // The count only tells builds apart: past the largest number it goes on
    // from the smallest.
    if (!IsCatalogCopying())
        SaveCount = static_cast<int32_t>(static_cast<uint32_t>(SaveCount) + 1u);
    TCatalogBaseItem::SaveToStream(stream);
}

} // namespace kivo

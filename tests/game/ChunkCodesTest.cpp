// The chunk codes of every game-state record class, checked against tables
// written here: each row's value (off the field's default) is put into a
// record stream byte by byte, read into the class and written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "support/ChunkTable.h"
#include "support/ScratchGameFolder.h"

namespace kivo {
namespace {

using test::ByteRow;
using test::DoubleRow;
using test::ExpectChunkTable;
using test::IntRow;
using test::StrRow;


// TQyrgSystem
TEST(ChunkCodes, gSystem) {
    using T = TQyrgSystem;
    TQyrDataBase database; // the game state falls back on the database's system record
    // The system graphic and the face the record names are loaded with it.
    test::TScratchGameFolder folder;
    folder.WriteBlankImage("System/s21.bmp", 160, 80);
    folder.WriteBlankImage("FaceSet/s51.bmp", 192, 96);
    ExpectChunkTable<T>({
        ByteRow<T>(1, 2, &T::Scene),
        IntRow<T>(11, 11007, &T::FrameCount),
        StrRow<T>(21, "s21", &T::SystemGraphicOverride),
        IntRow<T>(22, 22007, &T::WallpaperModeOverride),
        IntRow<T>(23, 23007, &T::FontIndexOverride),
        IntRow<T>(41, 41007, &T::MessageTransparent),
        IntRow<T>(42, 42007, &T::MessagePosition),
        ByteRow<T>(43, 3, &T::MessageAvoidHero),
        ByteRow<T>(44, 4, &T::MoveDuringEvents),
        StrRow<T>(51, "s51", &T::FaceName),
        IntRow<T>(52, 52007, &T::FaceIndex),
        IntRow<T>(53, 53007, &T::FaceRight),
        ByteRow<T>(54, 5, &T::FaceMirror),
        ByteRow<T>(55, 6, &T::FaceShown),
        ByteRow<T>(61, 7, &T::MusicStopped),
        ByteRow<T>(121, 8, &T::CanTeleport),
        ByteRow<T>(122, 9, &T::CanEscape),
        ByteRow<T>(123, 10, &T::CanSave),
        ByteRow<T>(124, 11, &T::CanOpenMenu),
        StrRow<T>(125, "s125", &T::MapBattleBackground),
        IntRow<T>(131, 131007, &T::SavesMade),
        IntRow<T>(132, 132007, &T::LastSaveSlot),
        ByteRow<T>(140, 12, &T::BattleWaitMode),
    });
}

// TQyrgSaveHeader
TEST(ChunkCodes, gSaveHeader) {
    using T = TQyrgSaveHeader;
    ExpectChunkTable<T>({
        DoubleRow<T>(1, 1.5, &T::Time),
        StrRow<T>(11, "s11", &T::LeaderName),
        IntRow<T>(12, 12007, &T::LeaderLevel),
        IntRow<T>(13, 13007, &T::LeaderHP),
        StrRow<T>(21, "s21", &T::Face1Name),
        IntRow<T>(22, 22007, &T::Face1Index),
        StrRow<T>(23, "s23", &T::Face2Name),
        IntRow<T>(24, 24007, &T::Face2Index),
        StrRow<T>(25, "s25", &T::Face3Name),
        IntRow<T>(26, 26007, &T::Face3Index),
        StrRow<T>(27, "s27", &T::Face4Name),
        IntRow<T>(28, 28007, &T::Face4Index),
    }, true);
}

} // namespace
} // namespace kivo

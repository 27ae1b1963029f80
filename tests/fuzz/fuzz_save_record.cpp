// One record of a save slot file: the first byte chooses the record (codes
// 100..114 in turn), the rest is its body. The slot around it is made here,
// so every mutation lands in the record's own reader.
#include "SaveWorld.h"
#include "data/FileSignature.h"
#include "data/StreamUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::fuzz::MakeSaveWorld();
    if (size == 0) return 0;
    const int32_t code = 100 + data[0] % 15;
    kivo::TMemoryStream slot;
    kivo::WriteSignature(slot, kivo::SaveDataSignature);
    kivo::WriteBerInt(slot, code);
    kivo::WriteBerInt(slot, static_cast<int32_t>(size - 1));
    slot.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
    slot.SetPosition(0);
    kivo::GameSaveData->HeaderOnly = 0;
    kivo::GameSaveData->ResetAll();
    kivo::fuzz::Refusable([&] { kivo::GameSaveData->LoadFromStream(slot); });
    kivo::fuzz::ReadWholeState();
    kivo::fuzz::ResetAfterTheLoad();
    return 0;
}

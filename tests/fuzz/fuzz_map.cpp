// A map file (Map%.4d.qmu): the signature and the map record, then the
// random dungeon generator over what was read, in the map's mode.
#include "FuzzSupport.h"
#include "data/FileSignature.h"
#include "data/QD_Map.h"
#include "platform/Random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::TRandomGenerator random(1);
    kivo::SetRandom(&random);
    random.Seed(size);
    kivo::TQyrMap map(1);
    map.Clear();
    bool loaded = false;
    kivo::fuzz::Refusable([&] {
        kivo::TMemoryStream stream = kivo::fuzz::StreamOf(data, size);
        kivo::ReadSignature(stream, kivo::MapFileSignature);
        map.LoadFromStream(stream);
        loaded = true;
    });
    if (loaded && map.Width * map.Height <= 100 * 100) {
        // The two passes as the run-time map's set-up makes them.
        kivo::TQyrGeneratorTiles lower{}, upper{};
        for (int32_t i = 0; i < 6; ++i)
            lower[static_cast<size_t>(i)] = map.GetGeneratorTile(i);
        upper[0] = map.GetGeneratorTile(0);
        upper[2] = map.GetGeneratorTile(2);
        for (int32_t i = 6; i < 18; ++i)
            upper[static_cast<size_t>(i)] = map.GetGeneratorTile(i);
        // The map's own mode, as any other number.
        const int32_t mode = map.GenMode;
        map.UpperLayer.Generate(true, mode, -1, -1, map.Events, nullptr, upper);
        map.LowerLayer.Generate(false, mode, map.Width / 2, map.Height / 2, map.Events, nullptr,
                                lower);
    }
    kivo::SetRandom(nullptr);
    return 0;
}

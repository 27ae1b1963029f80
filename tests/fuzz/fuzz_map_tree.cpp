// The map-tree file (KIVO_RT.qmt), with the inherited-setting walks over
// what it read.
#include "FuzzSupport.h"
#include "data/QD_MapTree.h"

// Reads each input into a new tree; a refused read skips the walks, since the exception leaves the
// whole block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::TQyrMapTree tree;
    kivo::fuzz::Refusable([&] {
        kivo::TMemoryStream stream = kivo::fuzz::StreamOf(data, size);
        tree.ReadFromStream(stream);
        // The cap of 64 bounds the cost of a large tree, as each item starts several walks.
        for (int32_t i = 0; i < tree.Count() && i < 64; ++i) {
            const int32_t id = tree.GetItem(i)->ID;
            tree.InheritedMusic(id);
            tree.InheritedPermission(id, kivo::TQyrPermission::pmSave, true);
            std::string backdrop;
            tree.InheritedBackdrop(id, backdrop);
            tree.AreasAt(id, 1, 1);
        }
    });
    return 0;
}

// The database file (KIVO_RT.qdb).
#include "FuzzSupport.h"
#include "data/DataBaseObj.h"

// Reads each input into one database that lives as long as the process, and resets it after a
// refused read too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::TQyrDataBase database;
    kivo::fuzz::Refusable([&] {
        kivo::TMemoryStream stream = kivo::fuzz::StreamOf(data, size);
        database.ReadFromStream(stream);
    });
    database.Reset();
    return 0;
}

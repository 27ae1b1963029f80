// The settings file (KIVO_RT.ini), read the way the start-up reads it.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kivo::fuzz::WriteScratchFile("fuzz.ini", data, size);
    kivo::fuzz::Refusable([&] {
        kivo::TIniFile ini(path);
        ini.ReadString("KIVO_RT", "GameTitle", "Untitled");
        ini.ReadBool("KIVO_RT", "FullPackageFlag", false);
        ini.ReadInteger("Other", "Value", 0);
        ini.SectionExists("Other");
        ini.ValueExists("KIVO_RT", "");
    });
    return 0;
}

// Arbitrary bytes as a zip archive: opening and reading every entry either works or throws
// ArchiveError, within the size limit, whatever the central directory claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/core/Debug.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    try {
        auto zip =
            Engine::Archive::ZipReader::OpenMemory(std::vector<std::uint8_t>(data, data + size), "fuzz");
        for (std::size_t i = 0; i < zip->entries().size(); ++i) {
            try {
                auto bytes = zip->Read(i, 1 << 20);
                if (bytes.size() > (1u << 20)) __builtin_trap();
                (void)Engine::Archive::IsSafeEntryName(zip->entries()[i].name);
            } catch (const Engine::Archive::ArchiveError&) {
            }
        }
        (void)zip->Read("Assets/luabundle/Main.lua.bytes", 1 << 20);
    } catch (const Engine::Archive::ArchiveError&) {
    }
    return 0;
}

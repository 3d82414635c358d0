// The update list as the server sends it: any bytes either parse or raise UpdateListError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hotupdate/UpdateInfo.h"
#include "hotupdate/VersionMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const UpdateInfo& info : ParseUpdateList(text)) {
            for (const PackInfo& pack : info.updateList) {
                VersionMgr::CompareVersion(pack.resVersion, info.appVersion);
                (void)pack.ToString();
            }
        }
    } catch (const UpdateListError&) {
    }
    // The cached version file goes through the same version rule.
    if (VersionMgr::IsValidVersion(text)) VersionMgr::CompareVersion(text, "1.0.0.0");
    return 0;
}

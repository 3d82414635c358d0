/*
 * Builds every hot update path by plain appending to the shell's data folder, so that folder has
 * to end in a slash already; nothing here touches the disk.
 */
#include "hotupdate/UpdatePaths.h"

#include <algorithm>
#include <cctype>

#include "app/settings/Util.h"

std::string HotUpdatePaths::DataFolder() {
    return Hollin::Util::DataPath();
}

std::string HotUpdatePaths::UpdateFolder() {
    return DataFolder() + "update/";
}

std::string HotUpdatePaths::PackFile(const std::string& md5) {
    std::string lower = md5;
    // Lower-casing gives one pack the same file name whichever case its MD5 is listed in.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return DataFolder() + lower;
}

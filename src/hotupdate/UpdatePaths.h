#pragma once

#include <string>

// Where the hot update keeps its files, all under the shell's data folder (Util::DataPath):
//   <data>/<md5>            a pack being downloaded or waiting to be unpacked
//   <data>/update/          the update folder: the unpacked content of every installed pack
//   <data>/update/version.txt  the cached resource version
class HotUpdatePaths {
public:
    // The shell's data folder, ending in "/".
    static std::string DataFolder();
    // DataFolder() + "update/".
    static std::string UpdateFolder();
    // DataFolder() + the MD5 in lower case.
    static std::string PackFile(const std::string& md5);
};

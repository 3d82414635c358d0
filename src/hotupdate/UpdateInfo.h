#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"

// One resource pack of the update list.
struct PackInfo {
    std::string resVersion;  // the resource version a client has after installing it
    std::string md5;         // 32 hexadecimal digits, either case
    std::int32_t size = 0;   // bytes
    std::string url;

    // "resVersion: {0}, md5: {1}, size: {2}, url: {3}", the MD5 in lower case.
    std::string ToString() const;
    std::string md5Lower() const;
};

// One application version of the update list and the packs for clients of exactly that version.
struct UpdateInfo {
    std::string appVersion;
    std::string appUrl;
    std::vector<PackInfo> updateList;
};

// The update list cannot be used: not JSON, not an array of entries, a key missing or of the wrong
// type, a version or MD5 that is not one. The message names the place.
class UpdateListError : public Engine::Error {
public:
    explicit UpdateListError(const std::string& message) : Engine::Error("hotupdate", message) {}
};

// Parses "update_list.json". Keys it does not know are ignored.
std::vector<UpdateInfo> ParseUpdateList(std::string_view text);

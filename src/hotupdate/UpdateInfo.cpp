/*
 * Reads the update list's JSON into UpdateInfo values, checking the type of each field it reads.
 * Small helpers each add one check to the last: the key exists, it holds a string, the string is a
 * version. They are handed a location such as "entry 0, pack 2", counted from zero, which heads
 * the error message. The first problem throws UpdateListError and the whole list is refused, so a
 * caller never gets part of one.
 */
#include "hotupdate/UpdateInfo.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hotupdate/VersionMgr.h"

namespace {

using nlohmann::json;

// The reference points into object, so it lasts only as long as the parsed document. A key present
// with null passes here and is refused by the type checks of the callers.
const json& Member(const json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) throw UpdateListError(where + ": the key \"" + key + "\" is missing");
    return *it;
}

std::string Text(const json& object, const char* key, const std::string& where) {
    const json& v = Member(object, key, where);
    if (!v.is_string()) throw UpdateListError(where + ": \"" + key + "\" is not a string");
    return v.get<std::string>();
}

std::string Version(const json& object, const char* key, const std::string& where) {
    std::string v = Text(object, key, where);
    // At most 64 characters of a bad value are quoted, keeping the message short.
    if (!VersionMgr::IsValidVersion(v))
        throw UpdateListError(where + ": \"" + key + "\" is not a version: " + v.substr(0, 64));
    return v;
}

}  // namespace

std::string PackInfo::md5Lower() const {
    std::string lower = md5;
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string PackInfo::ToString() const {
    return fmt::format("resVersion: {0}, md5: {1}, size: {2}, url: {3}", resVersion, md5Lower(), size, url);
}

std::vector<UpdateInfo> ParseUpdateList(std::string_view text) {
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {  // a syntax error, or a number too large to hold
        throw UpdateListError(std::string("the update list is not JSON: ") + e.what());
    }
    if (!root.is_array()) throw UpdateListError("the update list is not an array");
    std::vector<UpdateInfo> list;
    list.reserve(root.size());
    for (std::size_t i = 0; i < root.size(); ++i) {
        const json& entry = root[i];
        const std::string where = "entry " + std::to_string(i);
        if (!entry.is_object()) throw UpdateListError(where + " is not an object");
        UpdateInfo info;
        info.appVersion = Version(entry, "appVersion", where);
        info.appUrl = Text(entry, "appUrl", where);
        const json& packs = Member(entry, "updateList", where);
        if (!packs.is_array()) throw UpdateListError(where + ": \"updateList\" is not an array");
        for (std::size_t j = 0; j < packs.size(); ++j) {
            const json& p = packs[j];
            const std::string at = where + ", pack " + std::to_string(j);
            if (!p.is_object()) throw UpdateListError(at + " is not an object");
            PackInfo pack;
            pack.resVersion = Version(p, "resVersion", at);
            pack.md5 = Text(p, "md5", at);
            // Digits of either case are accepted and kept as written; md5Lower gives them one
            // form.
            if (pack.md5.size() != 32 || !std::all_of(pack.md5.begin(), pack.md5.end(),
                                                      [](unsigned char c) { return std::isxdigit(c); }))
                throw UpdateListError(at + ": \"md5\" is not 32 hexadecimal digits");
            const json& size = Member(p, "size", at);
            if (!size.is_number_integer()) throw UpdateListError(at + ": \"size\" is not an integer");
            // An unsigned value past the signed 64-bit range wraps here, so the test below reads
            // it again as unsigned. 2147483648 is refused there, -1 by the range test after it,
            // and 2147483647 passes.
            const auto n = size.get<std::int64_t>();
            if (size.is_number_unsigned() &&
                size.get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                throw UpdateListError(at + ": \"size\" does not fit 32 bits");
            if (n < 0 || n > std::numeric_limits<std::int32_t>::max())
                throw UpdateListError(at + ": \"size\" is out of range");
            pack.size = static_cast<std::int32_t>(n);
            pack.url = Text(p, "url", at);
            info.updateList.push_back(std::move(pack));
        }
        list.push_back(std::move(info));
    }
    return list;
}

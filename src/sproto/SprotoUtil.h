#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "sproto/SpObject.h"
#include "sproto/SpStream.h"

// Readable text of message values and byte streams, for the log.
class SprotoUtil {
public:
    // Indentation texts for depths 1 to 7.
    static const std::string kAddTabArr[8];

    static void DumpObject(const SpObject* obj);
    static void DumpObject(const SpObjectPtr& obj) { DumpObject(obj.get()); }
    static void DumpObjectWithMsg(std::string_view msg, const SpObject* obj);
    // Appends the dump of obj at depth tab to str: tables and arrays indented by tab, their entries
    // and elements at tab + 1, scalar payloads one tab further than their depth.
    static void DumpObject(const SpObject* obj, int tab, std::string& str);
    // Logs the stream from its position to its content end, 16 bytes a line (the position moves).
    static void DumpStream(SpStream* stream);
    // "00 01 ... 07 - 08 ..." for the first count bytes, ending with a line break.
    static std::string DumpLine(const uint8_t* buf, int count);
    static void Log(std::string_view text);
    static void LogErrorEx(std::string_view msg, const std::exception& ex, const SpObject* obj);
    static void AddTab(std::string& str, int n);
    // Raises SpObjectError when the condition is false.
    static void Assert(bool condition);
    static std::string GetFullPath(std::string_view path);
};

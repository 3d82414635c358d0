/*
 * Turns message values and byte streams into log text. DumpObject walks a value recursively and
 * appends to one string, going a level deeper for each table or array and printing scalars through
 * the PayloadText visitor. DumpStream cuts a stream into blocks that DumpLine formats as hex. The
 * finished text goes to GameLogger, for errors together with a stack trace.
 */
#include "sproto/SprotoUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "runtime/GameLogger.h"

const std::string SprotoUtil::kAddTabArr[8] = {"",         "\t",         "\t\t",         "\t\t\t",
                                               "\t\t\t\t", "\t\t\t\t\t", "\t\t\t\t\t\t", "\t\t\t\t\t\t\t"};

void SprotoUtil::AddTab(std::string& str, int n) {
    if (n < 1) return;
    // The array covers depths up to 7 only, so deeper ones build their tabs directly.
    if (n <= 7) {
        str += kAddTabArr[n];
    } else {
        str.append(static_cast<size_t>(n), '\t');
    }
}

namespace {

// The container overloads print just a tag: DumpObject handles tables and arrays itself, but
// std::visit needs a match for every alternative.
struct PayloadText {
    std::string& out;
    void operator()(std::monostate) const { out += "<null>\n"; }
    void operator()(bool v) const { out += v ? "True\n" : "False\n"; }
    void operator()(int32_t v) const { out += fmt::format("{0}\n", v); }
    void operator()(int64_t v) const { out += fmt::format("{0}\n", v); }
    void operator()(double v) const { out += fmt::format("{0}\n", v); }
    void operator()(const std::string& v) const {
        out += v;
        out += '\n';
    }
    void operator()(const SpBytes& v) const {
        // The two bytes 0A and FF print as "<bytes 2> 0A FF".
        out += fmt::format("<bytes {0}>", v.size());
        for (uint8_t b : v)
            out += fmt::format(" {0:02X}", b);
        out += '\n';
    }
    void operator()(const std::shared_ptr<SpTable>&) const { out += "<table>\n"; }
    void operator()(const std::shared_ptr<SpDict>&) const { out += "<table>\n"; }
    void operator()(const std::shared_ptr<SpArray>&) const { out += "<array>\n"; }
};

}  // namespace

void SprotoUtil::DumpObject(const SpObject* obj, int tab, std::string& str) {
    if (!obj) {
        str += "SpObject obj == null";
        return;
    }
    switch (obj->Type()) {
        case ArgType::Table: {
            AddTab(str, tab);
            str += "<table>\n";
            auto entry = [&](const std::string& key, const SpObject* value) {
                AddTab(str, tab + 1);
                str += "<key : ";
                str += key;
                str += ">\n";
                // With tab 0 the key sits at one tab and a scalar value at two, while a nested
                // table starts at one tab, level with its key.
                DumpObject(value, tab + 1, str);
            };
            if (auto dict = obj->AsSpDict()) {
                const auto& keys = dict->Keys();
                for (size_t i = 0; i < keys.size(); ++i) {
                    // Keys and values run in parallel, and a key whose value is null is left out
                    // here; the general map below prints such a key.
                    if (dict->Values()[i]) entry(keys[i], dict->Values()[i].get());
                }
            } else if (auto map = obj->AsTable()) {
                for (const auto& [key, value] : *map)
                    entry(key, value.get());
            }
            break;
        }
        case ArgType::Array: {
            AddTab(str, tab);
            str += "<array>\n";
            if (auto list = obj->AsArray()) {
                for (const auto& e : *list)
                    DumpObject(e.get(), tab + 1, str);
            }
            break;
        }
        default:
            // A scalar sits one step right of the line that introduces it (its key or its array).
            AddTab(str, tab + 1);
            std::visit(PayloadText{str}, obj->Value());
            break;
    }
}

void SprotoUtil::DumpObject(const SpObject* obj) {
    std::string str;
    DumpObject(obj, 0, str);
    Log(str);
}

void SprotoUtil::DumpObjectWithMsg(std::string_view msg, const SpObject* obj) {
    // No line break is added after msg, so the dump starts on the same line unless msg ends with
    // one.
    std::string str(msg);
    DumpObject(obj, 0, str);
    Log(str);
}

std::string SprotoUtil::DumpLine(const uint8_t* buf, int count) {
    std::string line;
    // A full line of 16 bytes takes 16 * 3 characters, 2 more for the wide separator and 1 for the
    // line break: 51 of the 52 reserved.
    line.reserve(static_cast<size_t>(count) * 3 + 4);
    for (int i = 0; i < count; ++i) {
        line += fmt::format("{0:02X}", buf[i]);
        // The wide separator follows every eighth byte except the last of the line, so 16 bytes
        // get one, after index 7.
        line += (i >= 1 && i != count - 1 && (i + 1) % 8 == 0) ? " - " : " ";
    }
    line += '\n';
    return line;
}

void SprotoUtil::DumpStream(SpStream* stream) {
    if (!stream) return;
    std::string text;
    uint8_t block[16];
    while (stream->Position() >= 0 && stream->Position() < stream->Tail()) {
        const int count = std::min(16, stream->Tail() - stream->Position());
        std::memcpy(block, stream->Data() + stream->Position(), static_cast<size_t>(count));
        // This step ends the loop: each turn moves the position by at least one byte and at most
        // up to the tail.
        stream->PositionAdd(count);
        text += DumpLine(block, count);
    }
    Log(text);
}

void SprotoUtil::Log(std::string_view text) {
    GameLogger::Log(text);
}

void SprotoUtil::LogErrorEx(std::string_view msg, const std::exception& ex, const SpObject* obj) {
    std::string text(msg);
    text += '\n';
    text += ex.what();
    text += '\n';
    // A TracedError brings its own trace; for other exceptions one is requested here, at the time
    // of logging.
    if (auto traced = dynamic_cast<const Engine::TracedError*>(&ex)) {
        text += traced->stackTrace();
    } else {
        text += Engine::Debug::StackTrace(1);
    }
    // back() is valid because the line breaks added above mean the text is not empty.
    if (text.back() != '\n') text += '\n';
    DumpObject(obj, 0, text);
    GameLogger::LogError(text);
}

void SprotoUtil::Assert(bool condition) {
    if (!condition) throw SpObjectError("SprotoUtil.Assert failed");
}

std::string SprotoUtil::GetFullPath(std::string_view path) {
    return Engine::Application::dataPath() + "/" + std::string(path);
}

// Message values as JSON and back, and schemas read from files, for the programs that let people
// write messages by hand (the sproto tool, the development server's answers, the packer's checks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "sproto/SpObject.h"

class SpType;
class SpTypeManager;

namespace SprotoJson {

using Json = nlohmann::ordered_json;

// Bad input: one line for the person who wrote it.
class Error : public Engine::Error {
public:
    explicit Error(const std::string& message) : Engine::Error("sproto-json", message) {}
};

// Text of a schema the grammar skips, by line.
using WarningFn = std::function<void(std::size_t line, const std::string& problem)>;

// The line a skipped text is reported with: "sproto: warning: FILE line N: problem".
std::string WarningLine(const std::string& shownAs, std::size_t line, const std::string& problem);

// A schema from its text (`shownAs` names it in messages). The grammar's skipped text goes to
// `onWarning` first; a schema that does not parse throws Error("invalid schema FILE: ...").
std::shared_ptr<SpTypeManager> ParseSchema(const std::string& text, const std::string& shownAs, bool extended,
                                           const WarningFn& onWarning);
// The same from a file; an unreadable file throws Error("cannot read schema file FILE: reason").
std::shared_ptr<SpTypeManager> LoadSchema(const std::string& path, bool extended, const WarningFn& onWarning);

// Hexadecimal text (blanks between digits allowed) as bytes; `what` names the text in errors.
std::vector<uint8_t> ParseHex(const std::string& text, const char* what = "hex input");
std::string ToHex(const uint8_t* data, std::size_t size);

// The message value of a JSON object. Numbers with a fraction are refused unless `fractions` (the
// extended dialect's double and decimal fields); with a type, decimal fields take their numbers as
// written. Objects may nest 1000 levels deep; {"$bytes": "HEX"} is a bytes value.
SpObjectPtr ReadValue(const std::string& text, bool fractions, const SpTypeManager* m = nullptr,
                      const SpType* type = nullptr);

// A JSON object whose members are message values, read as one table: each member's decimal fields
// take their numbers as written by the type `typeOf` answers for its name (nullptr: none).
SpObjectPtr ReadMembers(const std::string& text, bool fractions, const SpTypeManager& m,
                        const std::function<const SpType*(const std::string& name)>& typeOf);

// Every member of the value the encoder would leave out without a word (a name the type lacks, a value
// of the wrong kind, a field whose type is not defined, a decimal that does not fit), one text each:
// "path.to.field: what".
std::vector<std::string> Problems(const SpTypeManager& m, const SpType& type, const SpObject& value);

// A decoded message value as JSON (bytes as {"$bytes": "HEX"}).
Json ToJson(const SpObject* obj);
// On one line; text that is not UTF-8 is replaced, never refused.
std::string DumpJson(const Json& j);

}  // namespace SprotoJson

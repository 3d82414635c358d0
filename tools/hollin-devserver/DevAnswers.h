// The answers a development server gives to a game's own requests: a JSON object mapping a protocol
// name to the response record sent back, whose strings may take fields of the request ("{item}";
// "{{" and "}}" for braces). Read once at start against the game's schema, where every fault is
// refused; filled for each request.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "sproto/SpObject.h"

class SpTypeManager;

namespace DevAnswers {

// The answers do not fit the schema: one line per fault, each naming the file, the protocol and the field.
class Error : public Engine::Error {
public:
    explicit Error(const std::string& message) : Engine::Error("dev-answers", message) {}
};

using Answers = std::map<std::string, SpObjectPtr, std::less<>>;

// The faults of the answers' text against the schema (empty when it fits), each as
// "FILE: PROTOCOL: where: what"; answers holds the records read when there are none.
std::vector<std::string> Check(const SpTypeManager& schema, const std::string& text,
                               const std::string& shownAs, bool extended, Answers* answers = nullptr);
// The same, throwing Error with the faults one per line.
Answers Read(const SpTypeManager& schema, const std::string& text, const std::string& shownAs, bool extended);
// The file read and checked; an unreadable file throws Error too.
Answers Load(const SpTypeManager& schema, const std::string& path, bool extended);

// The response for one request: a copy of the answer with its placeholders filled from the request's
// fields as text (strings as they are, numbers in decimal, booleans as true/false, records and arrays
// as JSON; a field the request left out as nothing).
SpObjectPtr Fill(const SpObject& answer, const SpObject* request);

}  // namespace DevAnswers

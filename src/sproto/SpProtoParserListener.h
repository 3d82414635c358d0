#pragma once

#include <cstddef>
#include <memory>
#include <string>

class SpType;
class SpProtocol;

// Receives every type and protocol block the schema parser closes, and the text it leaves out.
class SpProtoParserListener {
public:
    virtual ~SpProtoParserListener() = default;
    virtual void OnNewType(std::shared_ptr<SpType> type) = 0;
    virtual void OnNewProtocol(std::shared_ptr<SpProtocol> protocol) = 0;
    // Text of the schema's line `line` that the grammar does not read (a field written on the line of
    // the "}", a line that is not "name tag : type", ...), once per such line. The schema is parsed as
    // if the text were not there. By default the warning goes to the game log as
    // "sproto schema line L: <problem>".
    virtual void OnWarning(std::size_t line, const std::string& problem);
};

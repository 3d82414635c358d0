#pragma once

#include <memory>

class SpType;
class SpProtocol;

// Receives every type and protocol block the schema parser closes.
class SpProtoParserListener {
public:
    virtual ~SpProtoParserListener() = default;
    virtual void OnNewType(std::shared_ptr<SpType> type) = 0;
    virtual void OnNewProtocol(std::shared_ptr<SpProtocol> protocol) = 0;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sproto/SpType.h"

// A named, numbered protocol with an optional request type and an optional response type.
class SpProtocol {
public:
    SpProtocol(std::string name, int32_t tag) : Name(std::move(name)), Tag(tag) {}

    // A type named <Name>.request becomes Request, <Name>.response becomes Response; others are ignored.
    void AddType(const std::shared_ptr<SpType>& type) {
        if (type->Name == Name + ".request") {
            Request = type;
        } else if (type->Name == Name + ".response") {
            Response = type;
        }
    }

    std::string Name;
    int32_t Tag;
    std::shared_ptr<SpType> Request;
    std::shared_ptr<SpType> Response;
};

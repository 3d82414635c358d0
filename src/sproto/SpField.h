#pragma once

#include <cstdint>
#include <string>

class SpType;
class SpTypeManager;

// One tagged, typed field of a record type. The field does not own its type: types belong to
// their type manager.
class SpField {
public:
    SpField(std::string name, int16_t tag, std::string typeName, bool isArray)
        : Name(std::move(name)), TypeName(std::move(typeName)), Tag(tag), IsArray(isArray) {}

    // Resolves Type by TypeName (complete or incomplete types); true when it is resolved.
    bool CheckAndUpdate(SpTypeManager& manager);

    std::string Name;
    SpType* Type = nullptr;
    std::string TypeName;
    int32_t Tag;
    bool IsArray;
};

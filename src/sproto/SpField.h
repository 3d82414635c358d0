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

    // Only the extended schema dialect sets the members below; a base schema leaves them as they are.
    // integer(N), N = 0 too: the value travels as an integer scaled by 10^N (rounded half away from
    // zero) and reads back as a number.
    bool IsDecimal = false;
    int DecimalPlaces = 0;
    // *Type(key): the records travel as an array and read back as a table keyed by this field.
    std::string MapKey;
    const SpField* MapKeyField = nullptr;
    // The full name of the enclosing type, so a type name resolves from the innermost scope outward.
    std::string Scope;
    // The schema line of the field, for errors found once the whole schema is read.
    int Line = 0;

    bool IsMap() const { return MapKeyField != nullptr; }
};

#pragma once

#include <memory>
#include <string_view>

#include "sproto/SpObject.h"
#include "sproto/SpStream.h"
#include "sproto/SpType.h"

class SpTypeManager;

// Converts message values of a schema's record types to the wire encoding and back.
//
// A record is a 2-byte field count, one 2-byte entry per field (0: the value is in the data area;
// even: the value v/2-1 inline; odd: skip (v+1)/2 tags), then one data part (4-byte length and the
// bytes) per entry 0, in entry order.
class SpCodec {
public:
    // Records nested deeper than this fail: recursive types cannot exhaust the stack.
    static constexpr int kMaxDepth = 128;

    explicit SpCodec(SpTypeManager& manager) : mTypeManager(manager) {}

    // A new stream holding the encoding, positioned after it; nullptr on failure.
    std::shared_ptr<SpStream> Encode(const SpType* type, const SpObject* value);
    std::shared_ptr<SpStream> Encode(std::string_view typeName, const SpObject* value);
    // Appends the encoding at the stream's position; true when it succeeded.
    bool Encode(const SpType* type, const SpObject* value, SpStream* stream);
    bool Encode(std::string_view typeName, const SpObject* value, SpStream* stream);

    // Reads one record from the stream's position. nullptr when the record does not decode (a wrong
    // length, an inline value for a field that cannot hold one, nesting deeper than kMaxDepth); a
    // record shorter than its count and entries raises SpStreamError. Reads never go past the
    // stream's content end.
    SpObjectPtr Decode(const SpType* type, SpStream* stream);
    SpObjectPtr Decode(std::string_view typeName, SpStream* stream);

    // Whether the value's kind suits the field (array elements are not examined).
    bool IsTypeMatch(const SpField* field, const SpObject* value) const;

    struct Reader;
    bool EncodeInternal(const SpType* type, const SpObject* value, SpStream& stream, const SpObject* root,
                        int depth);
    // The record, made in the reader's message, or nullptr when it does not decode.
    SpObject* DecodeInternal(const SpType* type, Reader& reader, int depth);

private:
    void WriteDataPart(const SpField& field, const SpObject& value, SpStream& stream, const SpObject* root,
                       int depth);
    void WriteArray(const SpField& field, const SpObject& value, SpStream& stream, const SpObject* root,
                    int depth);
    // A map field given as a table: its values, in the table's order, as an array of records.
    void WriteMap(const SpField& field, const SpObject& value, SpStream& stream, const SpObject* root,
                  int depth);
    // False when the record fails.
    bool DecodeDataPart(const SpField& field, Reader& part, SpObject*& out, int depth);

    SpTypeManager& mTypeManager;
};

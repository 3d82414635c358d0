// Wire records of a schema with nested, array and recursive types: Decode gives a value or none,
// or raises the stream error; a decoded value encodes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Debug.h"
#include "sproto/SpCodec.h"
#include "sproto/SpTypeManager.h"

namespace {
const char* kSchema = R"(.Phone {
    number 0 : string
    type 1 : integer
}
.Node {
    value 0 : integer
    name 1 : string
    raw 2 : bytes
    ok 3 : boolean
    next 4 : Node
    kids 5 : *Node
    ints 6 : *integer
    flags 7 : *boolean
    names 8 : *string
    blobs 9 : *bytes
    phones 10 : *Phone
    far 40 : integer
}
)";

// The extended dialect's kinds: doubles, decimals and maps, at some depth.
const char* kExtendedSchema = R"(.Node {
    value 0 : double
    price 1 : integer(2)
    next 2 : Node
    byId 3 : *Node(id)
    reals 4 : *double
    prices 5 : *integer(4)
    id 6 : integer
    Inner {
        Deeper {
            name 0 : binary
            byName 1 : *Deeper(name2)
            name2 2 : string
        }
        d 0 : Deeper
    }
    inner 7 : Inner
}
)";

void RoundTrip(SpTypeManager& m, const SpType* node, const uint8_t* data, size_t size) {
    SpStream in(std::vector<uint8_t>(data, data + size), 0, static_cast<int>(size), static_cast<int>(size));
    try {
        SpObjectPtr v = m.Codec().Decode(node, &in);
        if (v) {
            SpStream out(64);
            m.Codec().Encode(node, v.get(), &out);
        }
    } catch (const SpStreamError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    static auto m = SpTypeManager::Import(kSchema);
    static const SpType* node = m->GetType("Node").get();
    static auto extended = SpTypeManager::Import(kExtendedSchema, SpSchemaDialect::Extended);
    static const SpType* extendedNode = extended->GetType("Node").get();
    RoundTrip(*m, node, data, size);
    RoundTrip(*extended, extendedNode, data, size);
    return 0;
}

// Zero-packed input: Unpack answers true or false; what it unpacks packs and unpacks to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sproto/SpPacker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SpStream in(std::vector<uint8_t>(data, data + size), 0, static_cast<int>(size), static_cast<int>(size));
    SpStream out(16);
    if (!SpPacker::Unpack(&in, &out)) return 0;
    if (out.Length() % 8 != 0) std::abort();
    SpStream packed(8);
    SpPacker::Pack(&out, &packed);
    SpStream again(8);
    if (!SpPacker::Unpack(&packed, &again)) std::abort();
    if (again.Length() != out.Length() ||
        std::memcmp(again.Data(), out.Data(), static_cast<size_t>(out.Length())) != 0) {
        std::abort();
    }
    return 0;
}

// sproto.core's zero-packing: core.pack and core.unpack, and the packing the schema and rpc objects
// do on their buffers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "sproto/SpPacker.h"
#include "sproto/SpStream.h"
#include "sproto/lua/SprotoCoreInternal.h"

namespace SprotoCore {

// Pads src with zeros to whole 8-byte groups, packs those into dst, then cuts src back to its own
// length, so the caller finds its bytes unchanged. The former content of dst is lost.
void PackInto(Out& src, Out& dst) {
    const size_t n = src.Size();
    // Rounds up to a multiple of 8: 13 bytes become 16, two groups, while 16 stay 16.
    const size_t padded = (n + 7) & ~size_t{7};
    if (padded != n) std::memset(src.Grow(padded - n), 0, padded - n);
    const size_t groups = padded / 8;
    dst.Reset();
    // Room is reserved up front because PackGroups writes through a bare pointer; the unused tail
    // is cut off below.
    uint8_t* begin = dst.Grow(groups * 10 + 16);
    uint8_t* end = SpPacker::PackGroups(src.Data(), static_cast<int>(groups), begin);
    dst.Truncate(static_cast<size_t>(end - dst.Data()));
    src.Truncate(n);
}

void PushPacked(lua_State* L, Out& src) {
    PackInto(src, PackBuffer());
    PushOut(L, PackBuffer());
}

void UnpackInto(std::string_view packed, Out& dst) {
    // The limit also keeps n * 2 + 64 below within an int.
    if (packed.size() > 0x0FFFFFFF) throw Fault("SpPacker: the packed input is longer than 256 MiB");
    const int n = static_cast<int>(packed.size());
    bool ok = false;
    {
        SpStream in(std::vector<uint8_t>(packed.begin(), packed.end()), 0, n, n);
        SpStream out(n * 2 + 64);
        ok = SpPacker::Unpack(&in, &out);
        // dst is touched only after success, so a failed unpack leaves its old content.
        if (ok) {
            dst.Reset();
            dst.Put(out.Data() + out.Offset(), static_cast<size_t>(out.Length()));
        }
    }
    if (!ok) throw Fault("SpPacker: the packed input ends inside a segment");
}

int Pack(lua_State* L) {
    const std::string_view bytes = CheckView(L, 1);
    return Protect(L, [&] {
        // The bytes are copied first because PackInto pads its source in place.
        Out& in = EncodeBuffer();
        in.Reset();
        in.Put(bytes.data(), bytes.size());
        PushPacked(L, in);
        return 1;
    });
}

int Unpack(lua_State* L) {
    const std::string_view packed = CheckView(L, 1);
    return Protect(L, [&] {
        UnpackInto(packed, UnpackBuffer());
        PushOut(L, UnpackBuffer());
        return 1;
    });
}

}  // namespace SprotoCore

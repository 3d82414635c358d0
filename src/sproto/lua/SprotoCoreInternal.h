#pragma once

// What the parts of sproto.core share: the error they raise, the output buffers, the field kinds,
// the number checks, the error boundary and the walkers' entry points. Only the module's own files
// include this; scripts see the module table that SprotoCore_lua.cpp registers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/core/Errors.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/Protect.h"
#include "sproto/SpCodec.h"
#include "sproto/SpTypeManager.h"

namespace SprotoCore {

inline constexpr const char* kSchemaMeta = "sproto.core.schema";
inline constexpr const char* kRpcMeta = "sproto.core.rpc";
inline constexpr int kMaxDepth = SpCodec::kMaxDepth;

// Raised anywhere below; the C functions turn it into a Lua error once every C++ frame has unwound.
class Fault : public Engine::Error {
public:
    explicit Fault(const std::string& message) : Engine::Error("sproto", message) {}
};

// An output buffer kept between calls: encoding a message costs no allocation once it has grown.
// Lua runs on one thread and the walkers never call back into Lua, so a buffer is never used twice
// at once.
class Out {
public:
    void Reset() { mSize = 0; }
    size_t Size() const { return mSize; }
    const uint8_t* Data() const { return mBytes.data(); }
    uint8_t* Data() { return mBytes.data(); }
    uint8_t* Grow(size_t n) {
        if (n > kLimit - mSize) throw Fault("SpCodec: the message grows past 2 GiB");
        if (mSize + n > mBytes.size()) mBytes.resize(std::max(mBytes.size() * 2, mSize + n + 256));
        uint8_t* p = mBytes.data() + mSize;
        mSize += n;
        return p;
    }
    void Truncate(size_t size) { mSize = size; }
    void Put(const void* data, size_t n) {
        if (n) std::memcpy(Grow(n), data, n);
    }
    void U8(uint8_t v) { *Grow(1) = v; }
    void U16(uint16_t v) { Put(&v, 2); }
    void I32(int32_t v) { Put(&v, 4); }
    void I64(int64_t v) { Put(&v, 8); }
    void Patch16(size_t at, uint16_t v) { std::memcpy(mBytes.data() + at, &v, 2); }
    // The length of the part that starts with a 4-byte length at `at`.
    void PatchLength(size_t at) {
        const int32_t n = static_cast<int32_t>(mSize - at - 4);
        std::memcpy(mBytes.data() + at, &n, 4);
    }

private:
    static constexpr size_t kLimit = 0x7FFFFFF0;
    std::vector<uint8_t> mBytes;
    size_t mSize = 0;
};

// The module's three buffers: encoded bytes, packed bytes and unpacked bytes.
inline Out& EncodeBuffer() {
    static Out out;
    return out;
}
inline Out& PackBuffer() {
    static Out out;
    return out;
}
inline Out& UnpackBuffer() {
    static Out out;
    return out;
}

enum class Kind { Integer, Decimal, Double, Boolean, String, Bytes, Record, Unresolved };

inline Kind KindOf(const SpTypeManager& m, const SpField& f) {
    const SpType* t = f.Type;
    if (!t) return Kind::Unresolved;
    if (t == m.Integer().get()) return f.IsDecimal ? Kind::Decimal : Kind::Integer;
    if (t == m.Double().get()) return Kind::Double;
    if (t == m.Boolean().get()) return Kind::Boolean;
    if (t == m.String().get()) return Kind::String;
    if (t == m.Bytes().get()) return Kind::Bytes;
    return Kind::Record;
}

// The number as a 64-bit integer, when it is one.
inline bool ToInteger(double d, int64_t& v) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    v = static_cast<int64_t>(d);
    return static_cast<double>(v) == d;
}

inline bool Wide(int64_t v) {
    return v < INT32_MIN || v > INT32_MAX;
}

// The number as a 32-bit integer, when it is one.
inline bool ToInt32(double d, int32_t& v) {
    int64_t w = 0;
    if (!ToInteger(d, w) || Wide(w)) return false;
    v = static_cast<int32_t>(w);
    return true;
}

// The checks before a walker enters a record at `depth`: the nesting limit and room on the Lua stack.
inline void EnterRecord(lua_State* L, const SpType& type, int depth) {
    if (depth > kMaxDepth)
        throw Fault(fmt::format("SpCodec: {0} is nested more than {1} levels deep", type.Name, kMaxDepth));
    if (!lua_checkstack(L, 8)) throw Fault("SpCodec: out of Lua stack");
}

// Encodes the table at idx as a record of `type`, after what `out` holds.
void EncodeInto(lua_State* L, const SpTypeManager& m, const SpType* type, int idx, Out& out);

// Pushes the record of `type` read from data[0, size) as a table and answers the bytes it took.
size_t DecodeRecord(lua_State* L, const SpTypeManager& m, const SpType* type, const uint8_t* data,
                    size_t size);

// Packs src[0, n) into dst; the source must have room for its padding (up to 7 zeros after n).
void PackInto(Out& src, Out& dst);

// Packs src (as PackInto) and pushes the packed bytes.
void PushPacked(lua_State* L, Out& src);

// Unpacks the bytes into dst.
void UnpackInto(std::string_view packed, Out& dst);

using Engine::Lua::Protect;

inline std::string_view CheckView(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, idx, &n);
    return {s, n};
}

inline int32_t CheckInt32(lua_State* L, int idx, const char* what) {
    int32_t v = 0;
    if (!ToInt32(luaL_checknumber(L, idx), v))
        luaL_error(L, "sproto.core: %s must be a 32-bit integer", what);
    return v;
}

inline void PushOut(lua_State* L, const Out& out) {
    lua_pushlstring(L, reinterpret_cast<const char*>(out.Data()), out.Size());
}

// The schema object's userdata.
struct SchemaBox {
    std::shared_ptr<SpTypeManager> manager;
};

SpTypeManager& CheckSchema(lua_State* L, int idx);
std::shared_ptr<SpTypeManager> SchemaOf(lua_State* L, int idx);

// The module's C functions, by the table that holds them.
int Load(lua_State* L);
int Pack(lua_State* L);
int Unpack(lua_State* L);
int NewRpc(lua_State* L);

int SchemaGc(lua_State* L);
int Encode(lua_State* L);
int PEncode(lua_State* L);
int Decode(lua_State* L);
int PDecode(lua_State* L);
int Protocol(lua_State* L);

int RpcGc(lua_State* L);
int RpcRequest(lua_State* L);
int RpcResponse(lua_State* L);
int RpcDispatch(lua_State* L);
int RpcSession(lua_State* L);

}  // namespace SprotoCore

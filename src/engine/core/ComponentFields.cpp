/*
 * Turns JSON numbers and arrays into the engine's value types, and fails with the place in the
 * document when a value does not fit. The codecs share the reader's one path string: scopes
 * lengthen it on entry and cut it back on exit, so an error names the exact element.
 */
#include "engine/core/ComponentFields.h"

#include <cfloat>

#include "engine/core/JsonKind.h"

namespace Engine {

const char* FieldReader::Describe(const nlohmann::json& value) {
    return JsonKind(value);
}

std::string FieldReader::Path() const {
    return m_path;
}

namespace {
// JSON pointer escapes: "~" as "~0", "/" as "~1".
void AppendKey(std::string& path, std::string_view key) {
    // The key "a/b" under "/items" gives "/items/a~1b", so a slash in a key is not taken for a
    // step.
    path += '/';
    for (char c : key) {
        if (c == '~') {
            path += "~0";
        } else if (c == '/') {
            path += "~1";
        } else {
            path += c;
        }
    }
}

float ReadFloat(const nlohmann::json& v, FieldReader& r) {
    if (!v.is_number()) r.Expected("a number", v);
    double d = v.get<double>();
    // Checked while still a double, since converting a value outside float's range is undefined;
    // 1e39 fails here.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
        r.Fail("the number " + v.dump() + " does not fit a float");
    return static_cast<float>(d);
}

// An array of `min` to `max` numbers.
template <std::size_t N>
std::array<float, N> ReadNumbers(const nlohmann::json& v, FieldReader& r, std::size_t min, const char* what,
                                 std::array<float, N> defaults = {}) {
    if (!v.is_array() || v.size() < min || v.size() > N) r.Expected(what, v);
    // Elements the array leaves out keep their defaults, so [1, 2] read as a Vector3 gets z = 0.
    std::array<float, N> out = defaults;
    for (std::size_t i = 0; i < v.size(); ++i) {
        FieldReader::Scope scope(r, i);
        out[i] = ReadFloat(v[i], r);
    }
    return out;
}
}  // namespace

// The length is noted before the key is added, so the destructor can cut back to it. Nested scopes
// must therefore end in reverse order.
FieldReader::Scope::Scope(FieldReader& reader, std::string_view key)
    : m_reader(reader), m_size(reader.m_path.size()) {
    AppendKey(reader.m_path, key);
}

FieldReader::Scope::Scope(FieldReader& reader, std::size_t index)
    : m_reader(reader), m_size(reader.m_path.size()) {
    reader.m_path += '/';
    reader.m_path += std::to_string(index);
}

int FieldCodec<int>::Read(const nlohmann::json& v, FieldReader& r) {
    // Large unsigned values need their own check: read as signed 64 bits, 18446744073709551615
    // would become -1 and pass the range test below.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            r.Fail("the integer " + v.dump() + " does not fit 32 bits");
        return static_cast<int>(v.get<std::uint64_t>());
    }
    // A number written as 2.0 is a floating-point value in JSON here and is refused, although it
    // is whole.
    if (!v.is_number_integer()) r.Expected("an integer", v);
    std::int64_t n = v.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        r.Fail("the integer " + v.dump() + " does not fit 32 bits");
    return static_cast<int>(n);
}

float FieldCodec<float>::Read(const nlohmann::json& v, FieldReader& r) {
    return ReadFloat(v, r);
}

Vector2 FieldCodec<Vector2>::Read(const nlohmann::json& v, FieldReader& r) {
    auto n = ReadNumbers<2>(v, r, 2, "an array of 2 numbers [x, y]");
    return {n[0], n[1]};
}

Vector3 FieldCodec<Vector3>::Read(const nlohmann::json& v, FieldReader& r) {
    auto n = ReadNumbers<3>(v, r, 2, "an array of 2 or 3 numbers [x, y, z]");
    return {n[0], n[1], n[2]};
}

Color FieldCodec<Color>::Read(const nlohmann::json& v, FieldReader& r) {
    // Alpha defaults to 1, so [1, 0, 0] is an opaque red.
    auto n = ReadNumbers<4>(v, r, 3, "an array of 3 or 4 numbers [r, g, b, a]", {0, 0, 0, 1});
    return {n[0], n[1], n[2], n[3]};
}

Rect FieldCodec<Rect>::Read(const nlohmann::json& v, FieldReader& r) {
    auto n = ReadNumbers<4>(v, r, 4, "an array of 4 numbers [x, y, width, height]");
    return {n[0], n[1], n[2], n[3]};
}

}  // namespace Engine

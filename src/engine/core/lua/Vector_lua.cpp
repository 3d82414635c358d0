/*
 * Gives scripts the two vector types with construction, writable components, equality, sum,
 * difference and text. Factories hand a new object to Lua in an Owned wrapper, while the operators
 * return fresh values and leave both operands as they were.
 */
#include <cstdio>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/lua/Register.h"

namespace {

// Writes the parts with two decimals in brackets: {1, 2.5} gives "(1.00, 2.50)". The text is
// rounded, so 0.001 and 0.002 both print as 0.00 although __eq tells them apart.
std::string Text(std::initializer_list<float> parts) {
    std::string out = "(";
    char buf[32];
    for (float f : parts) {
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(f));
        // Only the opening bracket is there before the first part, so a length above 1 means a
        // separator is due.
        if (out.size() > 1) out += ", ";
        out += buf;
    }
    return out + ")";
}

}  // namespace

// Small value types: Lua owns each copy; equal components compare equal.
void Register_Vector2(Engine::Lua::Binder& b) {
    using Engine::Vector2;
    using Engine::Lua::Owned;
    // x and y name the data member as both getter and setter, so a script can change a component
    // in place on the vector it holds.
    b.Class<Vector2>("UnityEngine", "Vector2")
        .Factory([] { return Owned<Vector2>{new Vector2()}; },
                 [](float x, float y) { return Owned<Vector2>{new Vector2(x, y)}; })
        .Property("x", &Vector2::x, &Vector2::x)
        .Property("y", &Vector2::y, &Vector2::y)
        .Meta("__eq", [](const Vector2& a, const Vector2& z) { return a.x == z.x && a.y == z.y; })
        .Meta("__add", [](const Vector2& a, const Vector2& z) { return Vector2(a.x + z.x, a.y + z.y); })
        .Meta("__sub", [](const Vector2& a, const Vector2& z) { return Vector2(a.x - z.x, a.y - z.y); })
        .Meta("__tostring", [](const Vector2& v) {
            return Text({v.x, v.y});
        });
}

// Works as Vector2 does, with a third component; the two-argument form leaves z to the engine's
// constructor.
void Register_Vector3(Engine::Lua::Binder& b) {
    using Engine::Vector3;
    using Engine::Lua::Owned;
    b.Class<Vector3>("UnityEngine", "Vector3")
        .Factory([] { return Owned<Vector3>{new Vector3()}; },
                 [](float x, float y) { return Owned<Vector3>{new Vector3(x, y)}; },
                 [](float x, float y, float z) { return Owned<Vector3>{new Vector3(x, y, z)}; })
        .Property("x", &Vector3::x, &Vector3::x)
        .Property("y", &Vector3::y, &Vector3::y)
        .Property("z", &Vector3::z, &Vector3::z)
        .Meta("__eq",
              [](const Vector3& a, const Vector3& z) { return a.x == z.x && a.y == z.y && a.z == z.z; })
        .Meta("__add", [](const Vector3& a, const Vector3& z) { return a + z; })
        .Meta("__sub", [](const Vector3& a, const Vector3& z) { return a - z; })
        .Meta("__tostring", [](const Vector3& v) {
            return Text({v.x, v.y, v.z});
        });
}

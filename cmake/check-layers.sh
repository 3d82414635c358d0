#!/usr/bin/env bash
# Checks the library graph of a configured build folder: no cycle, and every link between the project's
# libraries goes downwards through the layers README.md shows; and only the engine (src/engine)
# includes the platform's headers. Usage: cmake/check-layers.sh BUILD_DIR
set -euo pipefail

build="$(cd "${1:?usage: check-layers.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One graph of the targets, without the per-target files CMake writes by default.
cat >"$work/CMakeGraphVizOptions.cmake" <<'EOF'
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
EOF
cp "$work/CMakeGraphVizOptions.cmake" "$build/CMakeGraphVizOptions.cmake"
(cd "$work" && cmake --graphviz="$work/targets.dot" "$build" >/dev/null)
rm -f "$build/CMakeGraphVizOptions.cmake"
[[ -z "${LAYERS_PRINT:-}" ]] || cp "$work/targets.dot" "$LAYERS_PRINT"

# "A B" per link between two of the project's libraries (programs may link anything).
sed -n -E 's|^ *"node[0-9]+" -> "node[0-9]+".*// (.+) -> (.+)$|\1 \2|p' "$work/targets.dot" |
    awk '$1 ~ /^hollin_/ && $2 ~ /^hollin_/ && $1 != $2 && $2 != "hollin_flags"' | sort -u >"$work/links"

status=0
if ! tsort "$work/links" >/dev/null 2>"$work/tsort.err"; then
    echo "layers: the library graph has a cycle:" >&2
    sed 's/^/  /' "$work/tsort.err" >&2
    status=1
fi

# The layers, lowest first. A library may link libraries of its own layer's allowed list only.
#   engine     src/engine: one library per module; hollin_engine_lua is the Lua runtime and binder
#   runtime    logging, events, timers
#   settings   the shell's constants, settings and folders
#   subsystem  sproto, net, hotupdate, resources, config, ui, audio, platform: native only, no Lua
#   host       the Lua host and the native modules it opens (hollin_luahost, hollin_sproto_core)
#   bridge     <subsystem>/bridge: fills a subsystem's native seams with Lua
#   wrappers   <folder>/lua: the classes the scripts see, each over the one library it wraps
#   app        the start-up, above everything but the wrappers
#   bindings   the registration of every wrapper
layer_of() {
    case "$1" in
        # Libraries of the tools and the tests: they may use anything, nothing in src/ uses them.
        hollin_devserver | hollin_updateserver | hollin_tool* | hollin_test*) echo tools ;;
        hollin_bindings) echo bindings ;;
        hollin_engine_lua) echo engine ;;
        *_lua) echo wrappers ;;
        hollin_engine_*) echo engine ;;
        hollin_runtime) echo runtime ;;
        hollin_app_settings) echo settings ;;
        hollin_app) echo app ;;
        hollin_luahost | hollin_sproto_core) echo host ;;
        *_bridge) echo bridge ;;
        *) echo subsystem ;;
    esac
}

# The libraries that make a library one that knows Lua.
lua_library() {
    [[ "$1" == hollin_engine_lua || "$(layer_of "$1")" =~ ^(host|bridge|wrappers|bindings)$ ]]
}

while read -r from to; do
    lf="$(layer_of "$from")"
    lt="$(layer_of "$to")"
    ok=1
    case "$lf" in
        engine) [[ "$lt" == engine ]] || ok=0 ;;
        runtime) [[ "$lt" == engine && "$to" != hollin_engine_lua ]] || ok=0 ;;
        settings) [[ ( "$lt" == engine || "$lt" == runtime ) && "$to" != hollin_engine_lua ]] || ok=0 ;;
        subsystem)
            [[ "$lt" =~ ^(engine|runtime|settings|subsystem)$ && "$to" != hollin_engine_lua ]] || ok=0 ;;
        host) [[ "$lt" =~ ^(engine|runtime|settings|subsystem|host)$ ]] || ok=0 ;;
        bridge) [[ "$lt" =~ ^(engine|runtime|settings|subsystem|host)$ ]] || ok=0 ;;
        app) [[ "$lt" != wrappers && "$lt" != bindings && "$lt" != tools ]] || ok=0 ;;
        # A wrapper library stands on the library it wraps and the engine only.
        wrappers) [[ "$to" == "${from%_lua}" || "$lt" == engine ]] || ok=0 ;;
        bindings) [[ "$lt" != tools ]] || ok=0 ;;
        tools) ;;
    esac
    if [[ $ok == 0 ]]; then
        if [[ "$lf" =~ ^(runtime|settings|subsystem)$ ]] && lua_library "$to"; then
            echo "layers: $from ($lf) must not link $to, a library that knows Lua:" \
                "give $from a native seam and fill it from a bridge (src/<folder>/bridge)" >&2
        else
            echo "layers: $from ($lf) must not link $to ($lt)" >&2
        fi
        status=1
    fi
done <"$work/links"

# Nor the Lua runtime or the protobuf library directly (the graph names them as CMake targets).
sed -n -E 's|^ *"node[0-9]+" -> "node[0-9]+".*// (.+) -> (.+)$|\1 \2|p' "$work/targets.dot" |
    awk '$1 ~ /^hollin_/ && $2 !~ /^hollin_/' | sort -u >"$work/outside"
while read -r from to; do
    [[ "$(layer_of "$from")" =~ ^(runtime|settings|subsystem)$ ]] || continue
    if [[ "$to" =~ (^|::)(LUA|LUAJIT|lua|luajit)$|protobuf ]]; then
        echo "layers: $from ($(layer_of "$from")) must not link $to: only the engine's Lua module and the" \
            "Lua host link a Lua runtime or libprotobuf" >&2
        status=1
    fi
done <"$work/outside"

# The platform's libraries (pixels, fonts, windows, HTTP, crypto, archives, storage, images, sound and
# the Lua C API) are the engine's to know: everything else in src/ uses the engine's own types and calls.
# The Lua C API reaches the rest only through engine/lua/LuaApi.h. Standalone asio (sockets, timers)
# and the pure data libraries (fmt, nlohmann-json, pugixml) are not on the list.
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src"
platform='pixman[^>"]*|ft2build\.h|freetype2?/[^>"]*|FT_[A-Z0-9_]+|SDL2?/[^>"]*|SDL[^>"/]*\.h|curl/[^>"]*|openssl/[^>"]*'
platform+='|zip\.h|zipconf\.h|sqlite3\.h|png\.h|pngconf\.h|sndfile\.hh?'
platform+='|lua\.hpp|lua\.h|lauxlib\.h|lualib\.h|luajit\.h|luaconf\.h|(stb/)?stb_[^>"]*'
include_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]?($platform)([>\"]|[[:space:]]|$)"
files=0
while IFS= read -r -d '' file; do
    files=$((files + 1))
    while IFS=: read -r line text; do
        [[ "$text" =~ $include_re ]]
        header="${BASH_REMATCH[1]}"
        hint="use the engine's own types and calls"
        [[ "$header" =~ ^(lua|lauxlib|lualib|luajit|luaconf) ]] && hint='include "engine/lua/LuaApi.h" instead'
        echo "layers: ${file#"${src%/src}/"}:$line includes <$header>, a platform header only src/engine may include ($hint)" >&2
        status=1
    done < <(grep -nE "$include_re" "$file" || true)
done < <(find "$src" -path "$src/engine" -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.hh' -o -name '*.inl' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) \
    -print0)

# The engine's own public headers hand out its types, not the platform's: a header that needs a platform
# type for the renderer's or a back-end's internals lives under a detail/ folder. The Lua C API is the
# binding layer's public face (engine/lua) and stays allowed there.
while IFS= read -r -d '' file; do
    while IFS=: read -r line text; do
        [[ "$text" =~ $include_re ]]
        header="${BASH_REMATCH[1]}"
        [[ "$header" =~ ^(lua|lauxlib|lualib|luajit|luaconf) && "$file" == "$src/engine/lua/"* ]] && continue
        echo "layers: ${file#"${src%/src}/"}:$line includes <$header> in a public engine header" \
            "(hand out the engine's own types; move platform details to a detail/ header)" >&2
        status=1
    done < <(grep -nE "$include_re" "$file" || true)
done < <(find "$src/engine" -path '*/detail' -prune -o -type f \( -name '*.h' -o -name '*.hpp' \) -print0)

# Below the host the code knows no Lua: the native folders (every subsystem, the runtime, the settings,
# the engine's modules other than its Lua module) include no Lua header of the project either. Their
# lua/ (wrappers) and bridge/ folders are the places that do.
lua_include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"((engine/lua|luahost|sproto/lua|[a-z]+/bridge)/[^"]*|[a-z/]+/lua/[^"]*)"'
native=0
while IFS= read -r -d '' file; do
    native=$((native + 1))
    while IFS=: read -r line text; do
        [[ "$text" =~ $lua_include_re ]]
        echo "layers: ${file#"${src%/src}/"}:$line includes \"${BASH_REMATCH[1]}\", but its folder is native code" \
            "(put what needs Lua in the folder's bridge/ or lua/)" >&2
        status=1
    done < <(grep -nE "$lua_include_re" "$file" || true)
done < <(find "$src/runtime" "$src/app/settings" "$src/sproto" "$src/net" "$src/hotupdate" "$src/resources" \
    "$src/config" "$src/ui" "$src/audio" "$src/platform" "$src/engine" \
    \( -name lua -o -name bridge \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [[ $status == 0 ]]; then
    echo "layers: $(wc -l <"$work/links") links between the project's libraries, no cycle, all downwards;" \
        "no platform header in the $files source files outside src/engine nor in a public engine header;" \
        "no Lua header in the $native native source files"
fi
exit $status

#!/usr/bin/env bash
# Checks the library graph of a configured build folder: no cycle, and every link between the project's
# libraries goes downwards through the layers README.md shows. Usage: cmake/check-layers.sh BUILD_DIR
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
        *) echo subsystem ;;
    esac
}

while read -r from to; do
    lf="$(layer_of "$from")"
    lt="$(layer_of "$to")"
    ok=1
    case "$lf" in
        engine) [[ "$lt" == engine ]] || ok=0 ;;
        runtime) [[ "$lt" == engine ]] || ok=0 ;;
        settings) [[ "$lt" == engine || "$lt" == runtime ]] || ok=0 ;;
        subsystem) [[ "$lt" == engine || "$lt" == runtime || "$lt" == settings || "$lt" == subsystem ]] || ok=0 ;;
        app) [[ "$lt" != wrappers && "$lt" != bindings && "$lt" != tools ]] || ok=0 ;;
        # A wrapper library stands on the library it wraps and the engine only.
        wrappers) [[ "$to" == "${from%_lua}" || "$lt" == engine ]] || ok=0 ;;
        bindings) [[ "$lt" != tools ]] || ok=0 ;;
        tools) ;;
    esac
    if [[ $ok == 0 ]]; then
        echo "layers: $from ($lf) must not link $to ($lt)" >&2
        status=1
    fi
done <"$work/links"

if [[ $status == 0 ]]; then
    echo "layers: $(wc -l <"$work/links") links between the project's libraries, no cycle, all downwards"
fi
exit $status

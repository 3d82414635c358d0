#!/usr/bin/env bash
# Runs the shell blocks of README.md and docs/*.md the way a reader would: each file's blocks in order in
# one shell (a `cd` or a variable of one block holds for the next), from the checkout, with the programs
# of the build folder. A block fenced as ```sh runs; one fenced as ```sh dev shows ./dev commands, which
# CI runs itself: it is only checked to hold ./dev commands that exist. The reader's /tmp and home are a
# scratch folder of this run, and whatever a block leaves running is stopped when its file is done.
# A block fenced as ```lua test is a script test (test(name, fn) cases): each file's such blocks run in
# order with hollin --test-scripts against the demo's package, a development server beside them.
# Usage: run-doc-commands.sh CHECKOUT BUILD_DIR
set -euo pipefail

root="$(cd "${1:?usage: run-doc-commands.sh CHECKOUT BUILD_DIR}" && pwd)"
build="$(cd "${2:?usage: run-doc-commands.sh CHECKOUT BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/home"

dev_commands="$(sed -n -E 's/^cmd_([a-z]+)\(\).*/\1/p' "$root/dev" | sort -u | tr '\n' ' ')"
status=0
files=0
blocks=0
cd "$root"
for doc in README.md docs/*.md; do
    [[ -f "$doc" ]] || continue
    files=$((files + 1))
    script="$work/$(basename "$doc").sh"
    : >"$script"
    # One script per file: each block behind a line that names where it stands.
    awk -v doc="$doc" -v script="$script" -v devlist="$work/dev-lines" '
        /^```sh( dev)?[[:space:]]*$/ { kind = ($0 ~ / dev/) ? "dev" : "run"; start = NR; inside = 1;
                                       if (kind == "run") printf "echo \"docs: %s:%d\" >&2\n", doc, NR >> script;
                                       next }
        /^```/ && inside { inside = 0; next }
        inside && kind == "run" { print >> script }
        inside && kind == "dev" { printf "%s:%d:%s\n", doc, NR, $0 >> devlist }
    ' "$doc"
    # The script tests: one file a block, named by its line so that they run in the page's order.
    awk -v dir="$work/lua/$(basename "$doc" .md)" '
        /^```lua test[[:space:]]*$/ { inside = 1; file = sprintf("%s/%06d.lua", dir, NR);
                                      system("mkdir -p " dir); next }
        /^```/ && inside { inside = 0; close(file); next }
        inside { print > file }
    ' "$doc"
    if [[ -s "$script" ]]; then
        blocks=$((blocks + $(grep -c '^echo "docs: ' "$script")))
        # The reader's folders first: the build folder may itself lie under /tmp.
        sed -i -e "s|/tmp/|$work/tmp/|g" -e "s|~/|$work/home/|g" \
            -e "s|\$PWD/build/bin|$build/bin|g" -e "s|\bbuild/bin/|$build/bin/|g" "$script"
        log="$work/$(basename "$doc").log"
        set +e
        (cd "$root" && HOME="$work/home" TMPDIR="$work/tmp" exec setsid timeout 90 bash -euo pipefail "$script") \
            >"$log" 2>&1 </dev/null &
        pid=$!
        wait "$pid"
        rc=$?
        set -e
        pkill -KILL -s "$pid" 2>/dev/null || true
        if [[ $rc != 0 ]]; then
            where="$(grep -o '^docs: .*' "$log" | tail -1)"
            echo "docs: a command of ${where#docs: } failed (exit $rc); its block and the output:" >&2
            tail -n 40 "$log" | sed 's/^/  /' >&2
            status=1
        fi
    fi
done

# The script tests of each page, against the demo's package as ./dev demo builds it (icons drawn,
# sounds computed, one hollin-pack game call), with a development server on a free port.
if [[ -d "$work/lua" ]]; then
    demo="$work/demo-src"
    set +e
    (
        set -e
        cp -R "$root/examples/demo" "$demo"
        "$build/bin/hollin-artgen" "$demo/art/icons"
        "$build/bin/hollin-tonegen" "$demo/bundles/audio/Audio"
        "$build/bin/hollin-pack" game --src "$demo" --out "$work/demo-pkg"
    ) >"$work/demo-pack.log" 2>&1
    rc=$?
    set -e
    if [[ $rc != 0 ]]; then
        echo "docs: the demo's package for the script tests did not build:" >&2
        tail -n 20 "$work/demo-pack.log" | sed 's/^/  /' >&2
        status=1
    else
        "$build/bin/hollin-devserver" --port 0 --quiet >"$work/devserver.txt" 2>"$work/devserver.log" &
        server=$!
        for _ in $(seq 100); do [[ -s "$work/devserver.txt" ]] && break; sleep 0.1; done
        port="$(head -1 "$work/devserver.txt")"
        for dir in "$work"/lua/*/; do
            page="$(basename "$dir")"
            set +e
            timeout 120 "$build/bin/hollin" --test-scripts "$dir" --package "$work/demo-pkg" \
                --data "$work/lua-data-$page" --setting HotUpdate=false --setting DevTestScene=false \
                --setting "SocketPort=$port" --real-time >"$work/lua-$page.out" 2>"$work/lua-$page.log"
            rc=$?
            set -e
            blocks=$((blocks + $(find "$dir" -name '*.lua' | wc -l)))
            if [[ $rc != 0 ]]; then
                echo "docs: the script tests of docs/$page.md failed (exit $rc; the file names are line numbers):" >&2
                sed 's/^/  /' "$work/lua-$page.out" >&2
                tail -n 20 "$work/lua-$page.log" | sed 's/^/  /' >&2
                status=1
            fi
        done
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
fi

# The ./dev blocks: every line is a ./dev command that exists.
if [[ -f "$work/dev-lines" ]]; then
    while IFS=: read -r doc line text; do
        command="${text%%#*}"
        [[ -z "${command// /}" ]] && continue
        sub="$(sed -n -E 's|^\./dev ([a-z]+).*|\1|p' <<<"$command")"
        if [[ -z "$sub" || " $dev_commands " != *" $sub "* ]]; then
            echo "docs: $doc:$line: \"$text\" is in a \`sh dev\` block but is not a ./dev command" >&2
            status=1
        fi
    done <"$work/dev-lines"
fi

[[ $status != 0 ]] || echo "docs: the $blocks shell and script-test blocks of $files files ran"
exit $status

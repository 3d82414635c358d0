#!/usr/bin/env bash
# Runs the shell blocks of README.md and docs/*.md the way a reader would: each file's blocks in order in
# one shell (a `cd` or a variable of one block holds for the next), from the checkout, with the programs
# of the build folder. A block fenced as ```sh runs; one fenced as ```sh dev shows ./dev commands, which
# CI runs itself: it is only checked to hold ./dev commands that exist. The reader's /tmp and home are a
# scratch folder of this run, and whatever a block leaves running is stopped when its file is done.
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

[[ $status != 0 ]] || echo "docs: the $blocks shell blocks of $files files ran"
exit $status

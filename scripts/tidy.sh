#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the naming rule of src/README.md as far as a tool can: clang-tidy's
# readability-identifier-naming, configured in .clang-tidy, over every file
# the build compiles for src/ (its unity files, which include the sources) and
# the headers of src/ they include. Needs a built build for its compile
# commands and the headers each file includes:
#   tidy.sh [BUILD_DIR]   (default build/release)
# A file passes once for its content: the verdict is kept, outside the clone
# like the compile cache, under a hash of clang-tidy's version, .clang-tidy
# and every file the compiler read for it, so a run checks only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
verdicts=$("$root/scripts/cache-dir.sh")/tidy
mkdir -p "$verdicts"
rules=$( (clang-tidy --version && cat "$root/.clang-tidy") | sha256sum | cut -d' ' -f1)

# Each object's dependencies, its source first, as the build last read them.
declare -A deps
object=
while IFS= read -r line; do
    if [[ "$line" == *": #deps "* ]]; then
        object=${line%%: #deps *}
        deps[$object]=
    elif [[ -n "$object" && -n "$line" ]]; then
        deps[$object]+="${line#    }"$'\n'
    fi
done < <(ninja -C "$build" -t deps)

# The files of src/ the build compiles, each with a key for its content.
pending=()
files=0
for object in "${!deps[@]}"; do
    source=$(head -n 1 <<<"${deps[$object]}")
    case "$source" in
    *_autogen/* | *.rcc/*) continue ;;
    src/* | ../../src/*) ;;
    *) continue ;;
    esac
    files=$((files + 1))
    key=$( (echo "$rules" && cd "$build" && sed '/^$/d' <<<"${deps[$object]}" |
        xargs -d '\n' sha256sum | sed "s|  $root/|  |") | sha256sum | cut -d' ' -f1)
    [[ -f "$verdicts/$key" ]] || pending+=("$source" "$verdicts/$key")
done
((files)) || { echo "tidy.sh: $build has compiled nothing of src/ yet; build it first" >&2; exit 1; }
echo "naming rule: $((${#pending[@]} / 2)) of $files files to check, the rest passed at this content before"
((${#pending[@]})) || exit 0

check() {
    clang-tidy -p "$1" --quiet "$1/$2" 2> >(grep -v 'warnings\? generated' >&2 || true) &&
        touch "$3"
}
export -f check
# Unity files are large: one a process, as many processes as cores.
printf '%s\0%s\0' "${pending[@]}" | xargs -0 -n 2 -P "$(nproc)" bash -c 'check "$0" "$1" "$2"' "$build"

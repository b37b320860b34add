#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The licence line every source file carries near its top:
#   spdx.sh check   lists the files under src, tests, bench, fuzz, scripts, cmake and packaging,
#                   the top CMakeLists.txt and .ci/run without it; fails if any
#   spdx.sh add     gives it to them (after a #! line), e.g. after a merge
# Source files: C++ (.cpp, .h), shell (.sh), Python (.py) and CMake files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
line="SPDX-License-Identifier: MIT"

sources() {
    (cd "$root" && {
        find src tests bench fuzz scripts cmake packaging -type f \
            \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name '*.py' -o -name '*.cmake' \
            -o -name CMakeLists.txt \)
        echo CMakeLists.txt
        echo .ci/run
    } | sort)
}

# The first three lines leave room for a #! line and a blank one.
has_line() {
    head -n 3 "$root/$1" | grep -qF "$line"
}

case "${1:-}" in
check)
    missing=()
    while read -r file; do
        has_line "$file" || missing+=("$file")
    done < <(sources)
    if ((${#missing[@]})); then
        printf 'No "%s" line near the top of:\n' "$line" >&2
        printf '  %s\n' "${missing[@]}" >&2
        echo "scripts/spdx.sh add gives it to them." >&2
        exit 1
    fi
    ;;
add)
    while read -r file; do
        has_line "$file" && continue
        case "$file" in
        *.cpp | *.h) comment="// $line" ;;
        *) comment="# $line" ;;
        esac
        path=$root/$file
        if head -n 1 "$path" | grep -q '^#!'; then
            { head -n 1 "$path"; echo "$comment"; tail -n +2 "$path"; } >"$path.spdx"
        else
            { echo "$comment"; cat "$path"; } >"$path.spdx"
        fi
        chmod --reference="$path" "$path.spdx"
        mv "$path.spdx" "$path"
        echo "added to $file"
    done < <(sources)
    ;;
*)
    echo "usage: spdx.sh check|add" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How fast the window appears: starts kestrin on the simulated chip and a bare
# Qt dialog of the same size (bare_dialog) under one virtual X display, RUNS
# times each in turn, and prints the median time from the start of each to its
# window mapped on the screen, and their ratio. Prints figures, never fails on them.
#   bench/window_start.sh [BUILD_DIR] [RUNS]   (default build/release, 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-15}
for program in src/ui/kestrin bench/bare_dialog; do
    [[ -x "$build/$program" ]] || { echo "window_start.sh: no $build/$program; build it first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What kestrin remembers and its simulated chip stay in the scratch folder.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1280x800x24" bash -s "$build" "$runs" "$work" <<'INNER'
set -euo pipefail
build=$1 runs=$2 work=$3
# Every window mapped on the screen, with the time it was seen.
xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
    [[ "$line" == MapNotify* ]] && echo "$EPOCHREALTIME"
done >"$work/maps" &
sleep 0.5

# start_ms COMMAND...: milliseconds from starting COMMAND to its first window mapped.
start_ms() {
    local seen before start pid
    before=$(wc -l <"$work/maps")
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 &
    pid=$!
    until (($(wc -l <"$work/maps") > before)); do
        kill -0 "$pid" 2>/dev/null || { echo "window_start.sh: $1 ended without a window" >&2; exit 1; }
        sleep 0.002
    done
    seen=$(sed -n "$((before + 1))p" "$work/maps")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    sleep 0.2
    echo "$start $seen" | awk '{ printf "%.1f\n", ($2 - $1) * 1000 }'
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Once each unmeasured, so both start from the same warm file cache.
start_ms "$build/src/ui/kestrin" --simulate >/dev/null
start_ms "$build/bench/bare_dialog" >/dev/null
: >"$work/kestrin.ms"
: >"$work/bare.ms"
for ((i = 0; i < runs; i++)); do
    start_ms "$build/src/ui/kestrin" --simulate >>"$work/kestrin.ms"
    start_ms "$build/bench/bare_dialog" >>"$work/bare.ms"
done
kestrin=$(median <"$work/kestrin.ms")
bare=$(median <"$work/bare.ms")
echo "kestrin --simulate: median $kestrin ms to its window ($runs runs: $(sort -n "$work/kestrin.ms" | paste -sd " "))"
echo "bare Qt dialog:     median $bare ms to its window ($runs runs: $(sort -n "$work/bare.ms" | paste -sd " "))"
awk -v k="$kestrin" -v b="$bare" 'BEGIN { printf "ratio: %.2f\n", k / b }'
INNER

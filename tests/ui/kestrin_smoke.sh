#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what kestrin says without a display, and that Qt's standard options
# reach Qt. Then runs the real kestrin on the
# simulated chip under a virtual X display: waits for its window, clicks Read,
# checks the progress bar moved, saves a picture of the window, closes it with
# Escape and expects exit status 0. Then starts it on a chip file it cannot use
# and expects a message box and status 1.
#   kestrin_smoke.sh KESTRIN WINDOW_GRAB SCREENSHOT.png
set -euo pipefail
kestrin=$1
grab=$2
shot=$3

version=$("$kestrin" --version)
[[ "$version" == "Kestrin 1.0.0.1" ]] || { echo "--version printed '$version'"; exit 1; }

unset QT_QPA_PLATFORM
# A sanitizer build must not fail on leaks inside the X11 platform's libraries.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp"

# Started where there is no display (DISPLAY and WAYLAND_DISPLAY unset): one line
# of advice and status 1, never Qt's abort, unless a platform is named. Then
# QApplication takes Qt's own options out first: only --fast reaches kestrin's parser.
no_display() {
    local want=$1 text=$2
    shift 2
    local status=0 said
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>&1 >/dev/null) || status=$?
    # Before Qt starts, kestrin's message is all there is.
    [[ $status -eq $want && "$said" == *"$text"* && ($want -ne 1 || $(wc -l <<<"$said") -eq 1) ]] ||
        { echo "without a display, $*: status $status, said: $said"; exit 1; }
    echo "without a display, status $status: ${said##*$'\n'}"
}
no_display 1 "Start kestrin inside a desktop session, or use kestrin-cli" "$kestrin" --simulate
no_display 1 "kestrin-cli" "$kestrin" -style Fusion --chip=24C256
fast="kestrin: '--fast' is not an option of kestrin"
no_display 2 "$fast" "$kestrin" -platform offscreen -style Fusion --fast
no_display 2 "$fast" "$kestrin" --platform offscreen --fast
no_display 2 "$fast" env QT_QPA_PLATFORM=offscreen "$kestrin" --fast
no_display 0 "" "$kestrin" --version

# A chip or port the user did not mean exactly is bad usage, as in kestrin-cli.
for args in "--chip=24LC1026|is not a chip Kestrin knows" "--chip=|--chip needs a chip's name" \
    "--simulate chip.bin|use --simulate=chip.bin" "--simulate --port=direct|give only one of them"; do
    status=0
    # shellcheck disable=SC2086 # the options are meant to split
    said=$("$kestrin" -platform offscreen ${args%%|*} 2>&1 >/dev/null) || status=$?
    [[ $status -eq 2 && "$said" == *"${args#*|}"* ]] ||
        { echo "with ${args%%|*}: status $status, said: $said"; exit 1; }
done
echo "unknown chips, empty names and two ports are bad usage"

# Start-up faults Qt would abort on, or pass on to kestrin's parser, end with
# a message and a status, as kestrin-cli's do.
startup() {
    local want=$1 text=$2
    shift 2
    local status=0 said
    said=$("$@" 2>&1 >/dev/null) || status=$?
    [[ $status -eq $want && "$said" == *"$text"* ]] ||
        { echo "at start-up, $*: status $status, said: $said"; exit 1; }
}
no_window='kestrin: Qt cannot open the window: '
startup 1 "$no_window" "$kestrin" -platform nosuch --simulate
startup 1 'Available platform plugins are: ' "$kestrin" --platform nosuch:opt=1 --simulate
startup 1 'unset QT_QPA_PLATFORM' env QT_QPA_PLATFORM=nosuch "$kestrin" --simulate
# A display nobody serves: the X11 platform cannot start either.
startup 1 "$no_window" env DISPLAY=:65001 "$kestrin" --simulate
startup 2 "-style needs a style's name" "$kestrin" -platform offscreen --simulate -style
startup 2 "-style needs a style's name" "$kestrin" -platform offscreen -style --simulate
startup 2 "-platform needs a platform's name" "$kestrin" --simulate -platform
status=0
said=$("$kestrin" --version 2>&1 >/dev/full) || status=$?
[[ $status -eq 1 && "$said" == "kestrin: cannot write to standard output: "* ]] ||
    { echo "--version >/dev/full: status $status, said: $said"; exit 1; }
status=0
said=$("$kestrin" --help 2>&1 >&-) || status=$?
[[ $status -eq 1 && "$said" == "kestrin: cannot write to standard output: "* ]] ||
    { echo "--help >&-: status $status, said: $said"; exit 1; }
echo "a platform Qt lacks, options without their value and answers that cannot be written fail in words"

exec xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$kestrin" "$grab" "$shot" <<'INNER'
set -euo pipefail
kestrin=$1
grab=$2
shot=$3
fail() { echo "smoke test: $*" >&2; kill "$pid" 2>/dev/null || true; exit 1; }

"$kestrin" --simulate &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '\(AT24C08\)$' | head -n 1) ||
    fail "no window whose title ends in (AT24C08) appeared"
echo "window $window: $(xdotool getwindowname "$window")"
# Waits up to 10 s, at the machine's pace, for the colour of the bar's middle
# (184,170) to be other than $1; prints the colour it saw last.
bar_other_than() {
    local colour end=$((SECONDS + 10))
    while :; do
        colour=$("$grab" "$window" "$shot" 184 170)
        [[ "$colour" == "$1" && $SECONDS -lt $end ]] || break
        sleep 0.1
    done
    echo "$colour"
}

# Xvfb's empty window is black until the first paint.
before=$(bar_other_than "#000000")
[[ "$before" != "#000000" ]] || fail "the window was not painted"
# Read sits at 143,66 and is 81x21 pixels.
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 183 76 click 1
after=$(bar_other_than "$before")
[[ "$before" != "$after" ]] || fail "the progress bar did not move after Read ($before)"
echo "progress bar middle: $before before Read, $after after; picture in $shot"

xdotool key --clearmodifiers Escape
status=0
timeout 10 tail --pid="$pid" -f /dev/null || fail "kestrin did not end after Escape"
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { echo "kestrin ended with status $status" >&2; exit 1; }
echo "kestrin ended with status 0"

"$kestrin" --simulate=/nonexistent-folder/chip.bin &
pid=$!
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^kestrin$' | head -n 1) ||
    fail "no message box named kestrin appeared for a chip file it cannot use"
xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
status=0
wait "$pid" || status=$?
[[ $status -eq 1 ]] || { echo "kestrin ended with status $status, not 1, after the port failed" >&2; exit 1; }
echo "the port failure was shown in a box and kestrin ended with status 1"
INNER

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs image_screenshots under a virtual X display, so the pictures are the
# X server's own and the marked differences are checked on its pixels.
#   image_screenshots.sh IMAGE_SCREENSHOTS FOLDER
set -euo pipefail
program=$1
folder=$2
mkdir -p "$folder"
unset QT_QPA_PLATFORM
# A sanitizer build must not fail on leaks inside the X11 platform's libraries.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp"
xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$folder"
echo "pictures in $folder"

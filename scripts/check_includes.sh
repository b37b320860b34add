#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails on any #include "..." in src/ that points the wrong way between the
# layers, listing each one as file:line. The front ends (ui, cli) sit on top,
# over the command runner they share (run); the chip logic (core) below it; the operating system's ports (port), the
# simulated chip (sim) and the USB programmer (usb) apart from the chip logic
# and from each other; the file formats (files) and the bus (bus) at the
# bottom, apart from each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t sources < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
awk '
BEGIN {
    allowed["ui"] = "run core port sim usb files bus"
    allowed["cli"] = "run core port sim usb files bus"
    allowed["run"] = "core port files bus"
    allowed["core"] = "files bus"
    allowed["port"] = "bus files"
    allowed["sim"] = "bus files"
    allowed["usb"] = "bus files"
    allowed["files"] = ""
    allowed["bus"] = ""
    status = 0
}
FNR == 1 {
    split(FILENAME, part, "/")
    layer = part[2]
    if (!(layer in allowed)) {
        printf "%s: in src/%s, which is no known layer; add it to scripts/check_includes.sh\n", FILENAME, layer
        status = 1
    }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0
    sub(/^[^"]*"/, "", target)
    sub(/".*/, "", target)
    if (target ~ /\.\./) {
        printf "%s:%d: %s  (name the layer instead of a relative path)\n", FILENAME, FNR, $0
        status = 1
        next
    }
    if (index(target, "/") == 0 || !(layer in allowed)) {
        next
    }
    to = substr(target, 1, index(target, "/") - 1)
    if (to != layer && index(" " allowed[layer] " ", " " to " ") == 0) {
        ok = allowed[layer]
        gsub(/ /, ", ", ok)
        ok = ok == "" ? "nothing from other layers" : "only " ok
        printf "%s:%d: %s  (%s may include %s)\n", FILENAME, FNR, $0, layer, ok
        status = 1
    }
}
END {
    if (status) {
        print "Includes point the wrong way between layers (see above)." > "/dev/stderr"
    }
    exit status
}' "${sources[@]}"

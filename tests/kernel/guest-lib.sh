# SPDX-License-Identifier: MIT
# What the guests' init scripts share, sourced first: the file systems, and
# checks that print one KESTRIN-CHECK line each and count the failures for
# the closing KESTRIN-DONE line, which the host looks for.
/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
chmod 1777 /tmp

failures=0

failed() {
    echo "KESTRIN-CHECK FAIL $*"
    failures=$((failures + 1))
}

# load MODULE [PARAMETERS]
load() {
    insmod "/modules/$1" $2 || failed "loading $1"
}

# run COMMAND...: runs COMMAND with its output in /tmp/stdout and /tmp/stderr;
# $status is its exit status.
run() {
    "$@" >/tmp/stdout 2>/tmp/stderr
    status=$?
}

# check NAME TEXT OUTPUT COMMAND...: COMMAND must exit 1, say TEXT on
# standard error and leave no OUTPUT file.
check() {
    name=$1 text=$2 output=$3
    shift 3
    run "$@"
    if [ "$status" -eq 1 ] && grep -qF -- "$text" /tmp/stderr && [ ! -e "$output" ]; then
        echo "KESTRIN-CHECK ok $name: $(head -n 1 /tmp/stderr)"
    else
        failed "$name: exit status $status, $output $([ -e "$output" ] && echo exists || echo absent), standard error:"
        cat /tmp/stderr
    fi
}

# also_said TEXT: the last check's command said TEXT too.
also_said() {
    grep -qF -- "$1" /tmp/stderr || failed "$name did not say: $1"
}

finish() {
    echo "KESTRIN-DONE failures=$failures"
    poweroff -f
}

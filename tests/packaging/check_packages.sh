#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian packages of a build with cpack and checks them as a
# packager would: every file `cmake --install` installs is in exactly one
# package, lintian finds no error or warning, the desktop entry, the AppStream
# metainfo and the man pages validate, the window's package depends on its
# font, the texts that describe Kestrin name what it programs and where, and
# the unpacked programs run: the version, and a write then a read on the
# simulated chip.
#   check_packages.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "packages: $*" >&2
    exit 1
}

rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack failed"; }
cli_deb=$(echo "$build"/packages/kestrin-cli_*.deb)
window_deb=$(echo "$build"/packages/kestrin_*.deb)
[[ -f "$cli_deb" && -f "$window_deb" ]] || fail "cpack did not make kestrin-cli and kestrin"
for deb in "$cli_deb" "$window_deb"; do
    version=$(dpkg-deb -f "$deb" Version)
    [[ "$version" == 1.0.0.1 ]] || fail "$(basename "$deb") has version $version, not 1.0.0.1"
done

# Every installed file in exactly one package.
DESTDIR="$tmp/install" cmake --install "$build" --prefix /usr >/dev/null
(cd "$tmp/install" && find . ! -type d | sort) >"$tmp/installed"
for deb in "$cli_deb" "$window_deb"; do
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }'
done | sort >"$tmp/packaged"
duplicates=$(uniq -d "$tmp/packaged")
[[ -z "$duplicates" ]] || fail "in both packages: $duplicates"
diff -u "$tmp/installed" "$tmp/packaged" >"$tmp/diff" ||
    { cat "$tmp/diff"; fail "the packages and cmake --install differ (- only installed, + only packaged)"; }

# Errors and warnings both fail: a warning is either mended or kept here, with its reason.
if ! lintian --fail-on error,warning "$cli_deb" "$window_deb" >"$tmp/lintian" 2>&1; then
    grep -v '^running with root' "$tmp/lintian"
    fail "lintian found errors or warnings"
fi

root=$tmp/root
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$window_deb" "$root"
desktop-file-validate "$root/usr/share/applications/kestrin.desktop" ||
    fail "the desktop entry does not validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$tmp/appstream" ||
    { cat "$tmp/appstream"; fail "the AppStream metainfo does not validate"; }
metainfo=$(echo "$root"/usr/share/metainfo/*.metainfo.xml)

# The window's layout is measured with this font, which has its Chinese texts.
dpkg-deb -f "$window_deb" Depends | grep -Eq '(^|, )fonts-arphic-uming(,|$)' ||
    fail "kestrin does not depend on fonts-arphic-uming: $(dpkg-deb -f "$window_deb" Depends)"

# The metainfo, in the kestrin package, provides only the binaries that package ships.
for binary in $(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo"); do
    dpkg-deb -c "$window_deb" | awk '{ print $6 }' | grep -qx "./usr/bin/$binary" ||
        fail "the metainfo provides $binary, which the kestrin package does not ship"
done

# Every text that says what Kestrin is names the chip family and both kinds of port.
describes() {
    local where=$1 text=$2 words
    for words in "24Cxx" "parallel port" "I(²|2)C bus"; do
        grep -Eq "$words" <<<"$text" || fail "$where does not mention $words: $text"
    done
}
describes "kestrin-cli's description" "$(dpkg-deb -f "$cli_deb" Description)"
describes "kestrin's description" "$(dpkg-deb -f "$window_deb" Description)"
describes "the desktop entry's Comment" "$(grep '^Comment=' "$root/usr/share/applications/kestrin.desktop")"
describes "the AppStream summary" "$(sed -n 's|.*<summary>\(.*\)</summary>.*|\1|p' "$metainfo")"
describes "the AppStream description" "$(sed -n '/<description>/,/<\/description>/p' "$metainfo")"
for package in kestrin-cli kestrin; do
    describes "$package's changelog" "$(zcat "$root/usr/share/doc/$package/changelog.gz")"
done

# The CH341A's rule, where udev reads it, before systemd's 73-seat-late.rules applies uaccess.
rule=$root/usr/lib/udev/rules.d/70-kestrin-ch341a.rules
[[ -f "$rule" ]] || fail "kestrin-cli does not install /usr/lib/udev/rules.d/70-kestrin-ch341a.rules"
for words in 'SUBSYSTEM=="usb"' 'ATTR{idVendor}=="1a86"' 'ATTR{idProduct}=="5512"' 'TAG+="uaccess"' \
    'GROUP="plugdev"' 'MODE="0660"'; do
    grep -v '^#' "$rule" | grep -qF "$words" || fail "the CH341A's udev rule lacks $words"
done

for page in "$root"/usr/share/man/man1/*.1.gz; do
    mandoc -Tlint -W warning "$page" || fail "mandoc has warnings or errors for $(basename "$page")"
done

cli=$root/usr/bin/kestrin-cli
[[ "$("$cli" --version)" == "Kestrin 1.0.0.1" ]] || fail "the unpacked kestrin-cli --version said otherwise"
[[ "$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/kestrin" --version)" == "Kestrin 1.0.0.1" ]] ||
    fail "the unpacked kestrin --version said otherwise"
# The backup the write keeps goes to the test's folder, never the user's.
export XDG_STATE_HOME=$tmp/state
head -c 1024 /dev/urandom >"$tmp/image.bin"
"$cli" --simulate="$tmp/chip.bin" write "$tmp/image.bin" >/dev/null ||
    fail "the unpacked kestrin-cli could not write the simulated chip"
"$cli" --simulate="$tmp/chip.bin" read "$tmp/back.bin" >/dev/null ||
    fail "the unpacked kestrin-cli could not read the simulated chip"
cmp -s "$tmp/image.bin" "$tmp/back.bin" || fail "the simulated chip read back other bytes"
[[ "$("$cli" backups | wc -l)" == 2 ]] || fail "the unpacked kestrin-cli kept no backup of the chip"
echo "packages: $(basename "$cli_deb") and $(basename "$window_deb") pass"

#!/usr/bin/env bash
# What an install puts where, that it holds no path of the build folder, that
# its desktop entry and AppStream metadata are valid, and that a program of
# someone else's builds and runs against the installed libjekt via pkg-config.
# usage: installed_files_test.sh BUILD PREFIX SOURCE
set -euo pipefail
build=$1 prefix=$2 src=$3
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# The same relative layout under every prefix (packaging/install_layout.cmake).
lib=$(cd "$prefix" && find . -name libjekt.so.1 | head -1)
[ -n "$lib" ] || { echo "FAIL: no libjekt.so.1 under $prefix"; exit 1; }
libdir=$(dirname "${lib#./}")
expected=(
  "$libdir/libjekt.so" "$libdir/libjekt.so.1" "$libdir/pkgconfig/jekt.pc" include/jekt.h
  "$libdir/dashview/libdashview_webhost.so"
  share/dashview/GPSMap.htm share/dashview/leaflet/leaflet.js share/dashview/leaflet/leaflet.css
  share/applications/org.dashview.Dashview.desktop share/metainfo/org.dashview.Dashview.metainfo.xml
  share/icons/hicolor/scalable/apps/org.dashview.Dashview.svg
  lib/udev/rules.d/70-dashview-card.rules lib/udev/dashview-card-probe
)
tools=(dashview jekt dashview-telemetry dashview-play dashview-recgen dashview-recover dashview-export)
for tool in "${tools[@]}"; do
  expected+=("bin/$tool" "share/man/man1/$tool.1.gz")
done
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/org.dashview.Dashview.png")
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/org.dashview.Dashview.png
  [ -f "$png" ] && { file "$png" | grep -q "PNG image data, $size x $size" || bad "$png is not a $size x $size PNG"; }
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || bad "missing $f"
done
for tool in "${tools[@]}"; do
  [ -x "$prefix/bin/$tool" ] || bad "bin/$tool is not executable"
done

# The udev rule runs the probe installed beside it, wherever the prefix is.
rule=$prefix/lib/udev/rules.d/70-dashview-card.rules
[ -f "$rule" ] && { grep -qF "PROGRAM==\"$prefix/lib/udev/dashview-card-probe \$devnode\"" "$rule" ||
  bad "the udev rule does not run $prefix/lib/udev/dashview-card-probe"; }
[ -x "$prefix/lib/udev/dashview-card-probe" ] || bad "lib/udev/dashview-card-probe is not executable"

# Nothing installed may point back into the build folder.
if hits=$(grep -rlF -- "$(realpath "$build")" "$prefix"); then
  bad "the build folder's path is in: $hits"
fi

desktop-file-validate "$prefix/share/applications/org.dashview.Dashview.desktop" || bad "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.dashview.Dashview.metainfo.xml" || bad "AppStream metadata"
# A locale the machine lacks makes man warn about the locale, not the page.
for page in "${tools[@]}"; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || bad "man $page"
  [ -z "$out" ] || bad "man $page warns: $out"
done

# A client built with pkg-config against the installed library lists the
# demo card's DRIVING folder as `jekt ls` does.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs jekt)
case "$flags" in *"$prefix"*) ;; *) bad "pkg-config flags do not point into the prefix: $flags" ;; esac
# A sanitizer build's library needs its runtime loaded first.
extra=()
readelf -d "$prefix/$libdir/libjekt.so.1" | grep -q 'libasan' && extra=(-fsanitize=address,undefined)
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror "${extra[@]}" -o "$work/jekt_client" "$src/tests/packaging/jekt_client.c" $flags
cp --sparse=always "$build/demo/card.img" "$work/card.img"
LD_LIBRARY_PATH="$prefix/$libdir" "$work/jekt_client" "$work/card.img" DRIVING > "$work/client.txt"
"$prefix/bin/jekt" ls "$work/card.img" DRIVING | awk '$1 ~ /^[0-9]+$/ {print $2}' > "$work/ls.txt"
[ -s "$work/ls.txt" ] || bad "jekt ls listed nothing"
diff -u "$work/ls.txt" "$work/client.txt" || bad "the client's list differs from jekt ls"

[ $fail -eq 0 ] && echo "installed files: all good"
exit $fail

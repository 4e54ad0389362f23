#!/usr/bin/env bash
# The Debian package: built with cpack, its dependencies declared from the
# libraries it links, lintian finds no error, and it holds what an install does.
# usage: deb_test.sh BUILD
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/dashview_*.deb)
echo "built $(basename "$deb")"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# One of each kind the programs and the web module link, whatever its version.
for lib in libc6 'libstdc\+\+6' libqt6widgets6 libqt6svg6 libqt6webenginewidgets6 'libavformat[0-9]+' \
           'libavcodec[0-9]+' 'libsdl2-2\.0-0' libx11-6 libudev1 dosfstools mtools; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || bad "Depends lacks $lib"
done
grep -q "libjekt" <<<"$depends" && bad "Depends names the package's own libjekt"

# apt can satisfy every declared dependency (a dry run; nothing is installed).
apt-get install --simulate --no-install-recommends "$deb" > "$work/apt.txt" 2>&1 ||
  { cat "$work/apt.txt"; bad "apt cannot install the package's dependencies"; }

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/contents"
for f in /usr/bin/dashview /usr/bin/jekt /usr/bin/dashview-telemetry /usr/bin/dashview-play /usr/bin/dashview-recgen \
         /usr/include/jekt.h /usr/share/dashview/GPSMap.htm /usr/share/dashview/leaflet/leaflet.js \
         /usr/share/applications/org.dashview.Dashview.desktop \
         /usr/share/metainfo/org.dashview.Dashview.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/org.dashview.Dashview.svg \
         /usr/share/icons/hicolor/48x48/apps/org.dashview.Dashview.png \
         /usr/share/man/man1/jekt.1.gz /usr/share/man/man1/dashview.1.gz /usr/share/man/man1/dashview-play.1.gz \
         /usr/share/doc/dashview/copyright /usr/share/doc/dashview/changelog.gz \
         /usr/lib/udev/rules.d/70-dashview-card.rules /usr/lib/udev/dashview-card-probe; do
  grep -qxF "$f" "$work/contents" || bad "the package lacks $f"
done
for pattern in '/usr/lib/.*libjekt\.so\.1$' '/usr/lib/.*pkgconfig/jekt\.pc$' '/usr/lib/.*dashview/libdashview_webhost\.so$'; do
  grep -qE "$pattern" "$work/contents" || bad "the package lacks $pattern"
done
grep -E '^/usr/local|build' "$work/contents" && bad "the package holds files outside /usr or from the build"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/udev/rules.d/70-dashview-card.rules |
  grep -F 'PROGRAM=="/usr/lib/udev/dashview-card-probe $devnode"' >/dev/null || bad "the udev rule does not run the packaged probe"

lintian --fail-on error --no-tag-display-limit "$deb" > "$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; bad "lintian reports errors"; }
grep -c '^W:' "$work/lintian.txt" | xargs echo "lintian warnings:"

[ $fail -eq 0 ] && echo "package: all good"
exit $fail

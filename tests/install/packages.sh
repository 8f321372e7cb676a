#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# cpack's two Debian packages: what each holds and what each depends on.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps is missing (package dpkg-dev)"; exit 1; }
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is missing (package desktop-file-utils)"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
runtime=$(ls "$work"/duzozaru_*.deb)
dev=$(ls "$work"/duzozaru-dev_*.deb)

field() { dpkg-deb -f "$1" "$2"; }
holds() { dpkg-deb -c "$1" | awk '{ print $6 }' | grep -Eq "$2" || { echo "$(basename "$1") lacks $2"; exit 1; }; }
lacks() { ! dpkg-deb -c "$1" | awk '{ print $6 }' | grep -Eq "$2" || { echo "$(basename "$1") holds $2"; exit 1; }; }

[ "$(field "$runtime" Package)" = duzozaru ]
for path in '^\./usr/bin/orvane$' '^\./usr/bin/orvane-db$' '^\./usr/lib/.*orvane/DUzOzaru\.so$' \
            '^\./usr/lib/(.*/)?orvane/liborvane-framework\.so\.[0-9.]+$' '^\./etc/orvane/demo-users\.ini$' \
            '^\./usr/share/applications/orvane\.desktop$' '^\./usr/share/icons/hicolor/scalable/apps/orvane\.svg$'; do
  holds "$runtime" "$path"
done
# Link names and headers are the kit's alone.
lacks "$runtime" 'liborvane-[a-z]+\.so$'
lacks "$runtime" '^\./usr/include/'
# The scripted capture, which links Qt Test, is a package of its own.
lacks "$runtime" '^\./usr/bin/orvane-capture$'
tools=$(ls "$work"/duzozaru-tools_*.deb)
holds "$tools" '^\./usr/bin/orvane-capture$'
# The private libraries lie beside the module, out of the linker's search path.
lacks "$runtime" '^\./usr/lib/([^/]+-linux-gnu/)?liborvane-(appserver|framework)'
# The libraries the binaries load, as dpkg-shlibdeps found them.
depends=$(field "$runtime" Depends)
for package in libqt6widgets6 libpq5 libsodium23 libsqlite3-0; do
  grep -q "\b$package\b" <<<"$depends" || { echo "Depends lacks $package: $depends"; exit 1; }
done
if grep -q '\blibqt6test6\b' <<<"$depends"; then echo "the runtime depends on Qt Test: $depends"; exit 1; fi
# Qt's Spanish catalogs, without which Qt's own buttons stay English.
grep -q '\bqt6-translations-l10n\b' <<<"$(field "$runtime" Recommends)" \
  || { echo "Recommends lacks qt6-translations-l10n: $(field "$runtime" Recommends)"; exit 1; }
# The menu entry as desktop environments read it.
dpkg-deb -x "$runtime" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/orvane.desktop"
# Its own libraries are in it, not a dependency.
if grep -q orvane <<<"$depends"; then echo "Depends names our own libraries: $depends"; exit 1; fi

[ "$(field "$dev" Package)" = duzozaru-dev ]
for path in '^\./usr/include/orvane/duzozaru\.h$' '^\./usr/include/orvane/platform/rtl/exception\.h$' \
            '^\./usr/lib/.*cmake/Orvane/OrvaneConfig\.cmake$' '^\./usr/lib/.*pkgconfig/orvane\.pc$' \
            '^\./usr/lib/.*liborvane-rtl\.so$'; do
  holds "$dev" "$path"
done
grep -q "duzozaru (= $(field "$runtime" Version))" <<<"$(field "$dev" Depends)"
echo "packages: $(basename "$runtime") and $(basename "$dev")"
echo "Depends: $depends"

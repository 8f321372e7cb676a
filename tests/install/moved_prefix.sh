#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a fresh prefix, moves the prefix, and works from there only:
# the binaries find their libraries, the module and the demo settings by relative
# paths; a host built with find_package(Orvane), and one with pkg-config, log in on a
# demo database through the module; each installed header compiles alone.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix=$work/moved
[ ! -e "$work/first" ]

# Nothing installed may point into the build tree or at the first prefix.
while IFS= read -r file; do
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ -n "$runpath" ] || { echo "$file has no RUNPATH"; exit 1; }
  if tr ':' '\n' <<<"$runpath" | grep -qv '^\$ORIGIN'; then
    echo "$file: RUNPATH $runpath is not relative to the file"; exit 1
  fi
done < <(find "$prefix" -type f \( -name '*.so*' -o -perm -u+x \) -exec sh -c 'readelf -h "$1" >/dev/null 2>&1' _ {} \; -print)
# (Text files only: the debug information names the folder each object was compiled in.)
if grep -rlI -e "$build" -e "$work/first" "$prefix" >/dev/null; then
  echo "files that name the build tree or the first prefix:"; grep -rlI -e "$build" -e "$work/first" "$prefix"; exit 1
fi
# Shared libraries carry a version in their soname.
# The private ones lie beside the module, out of the linker's search path.
for path in liborvane-com liborvane-rtl orvane/liborvane-appserver orvane/liborvane-framework; do
  soname=$(readelf -d "$prefix"/lib*/$path.so.* 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' | head -n 1)
  lib=${path##*/liborvane-}
  lib=${lib#liborvane-}
  [[ $soname =~ ^liborvane-$lib\.so\.[0-9] ]] || { echo "liborvane-$lib has soname '$soname'"; exit 1; }
done

# orvane-db seeds from the installed demo settings: a password changed there, in the
# moved tree only, is the one the login then takes.
settings=$(find "$prefix" -name demo-users.ini)
[ "$(wc -l <<<"$settings")" = 1 ]
awk '/^\[NOMINA\]$/ { inside = 1 } /^\[/ && !/^\[NOMINA\]$/ { inside = 0 }
     inside && /^password=/ { print "password=Movido#Prefijo9"; next } { print }' "$settings" >"$work/users.ini"
cp "$work/users.ini" "$settings"
grep -q '^password=Movido#Prefijo9$' "$settings"
env -u ORVANE_DEMO_SETTINGS "$prefix/bin/orvane-db" create "$work/demo.db" >/dev/null
env -u ORVANE_DEMO_SETTINGS "$prefix/bin/orvane-db" seed-demo "$work/demo.db" >/dev/null
"$prefix/bin/orvane-db" info "$work/demo.db" | grep -q gn_usuar

# The installed host finds the installed module by itself.
out=$(echo 'Movido#Prefijo9' | "$prefix/bin/orvane" --alias "$work/demo.db" --user NOMINA --company 1 --password-stdin --smoke 2>&1)
echo "$out"
grep -q "^embedded orvane::TFrmNmNovRL in " <<<"$out"

# A host of our own, from the kit alone.
cmake -S "$source/examples/host" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/host" -j4 >/dev/null
out=$(echo 'Movido#Prefijo9' | "$work/host/example-host" --smoke "$work/demo.db" NOMINA 1 2>&1)
echo "$out"
grep -q "^server ZuZiRurErUZ.VeVaZarOz$" <<<"$out"
grep -Eq "^embedded orvane::TFrmNmNovRL [0-9]+x[0-9]+$" <<<"$out"
# The module's error reaches it as orvane::Exception.
rc=0
out=$(echo 'no es la clave' | "$work/host/example-host" --smoke "$work/demo.db" NOMINA 1 2>&1) || rc=$?
echo "$out"
[ "$rc" = 1 ]
grep -q "^login refused: " <<<"$out"

# The same host through pkg-config.
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name orvane.pc)")
moduledir=$(pkg-config --variable=moduledir orvane)
[ -f "$moduledir/DUzOzaru.so" ]
# shellcheck disable=SC2046
c++ -std=c++20 -fPIC -o "$work/pc-host" "$source/examples/host/main.cpp" -DDUZOZARU_MODULE="\"$moduledir/DUzOzaru.so\"" \
  $(pkg-config --cflags --libs orvane Qt6Widgets) -ldl -Wl,-rpath,"$(pkg-config --variable=libdir orvane)"
out=$(echo 'Movido#Prefijo9' | "$work/pc-host" --smoke "$work/demo.db" NOMINA 1 2>&1)
grep -Eq "^embedded orvane::TFrmNmNovRL [0-9]+x[0-9]+$" <<<"$out"

# Each installed header alone, with the kit's include folder and Qt's, nothing else.
mkdir "$work/headers"
{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(Headers LANGUAGES CXX)'
  echo 'set(CMAKE_CXX_STANDARD 20)'
  echo 'find_package(Orvane REQUIRED)'
  echo 'add_library(headers OBJECT)'
  echo 'target_link_libraries(headers PRIVATE Orvane::duzozaru Orvane::rtl)'
  echo 'target_compile_options(headers PRIVATE -Wall -Wextra -Werror)'
} >"$work/headers/CMakeLists.txt"
count=0
while IFS= read -r header; do
  rel=${header#"$prefix"/include/orvane/}
  count=$((count + 1))
  printf '#include "%s"\n#include "%s"\n' "$rel" "$rel" >"$work/headers/h$count.cpp"
  echo "target_sources(headers PRIVATE h$count.cpp)" >>"$work/headers/CMakeLists.txt"
done < <(find "$prefix/include/orvane" -name '*.h')
[ "$count" -ge 6 ]
cmake -S "$work/headers" -B "$work/headers/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/headers/build" -j4 >/dev/null
echo "moved prefix test passed ($count headers)"

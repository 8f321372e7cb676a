#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Once the login is checked, the password is nowhere in the running host's memory:
# neither as UTF-8 (what standard input gave) nor as UTF-16 (the texts handed to the
# module and the module's own copies). The host runs as a clerk would start it, under
# Xvfb; gcore takes its memory while it waits for the clerk.
set -euo pipefail
bin=$1
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
# The login the host keeps goes into the test's folder, not the user's settings.
export XDG_CONFIG_HOME="$work/config"
host=
finish() {
  if [ -n "$host" ]; then kill "$host" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
command -v gcore >/dev/null || { echo "gcore is missing (package gdb)"; exit 1; }
command -v xwininfo >/dev/null || { echo "xwininfo is missing (package x11-utils)"; exit 1; }
# AddressSanitizer maps terabytes of shadow memory: a dump of it cannot be read here.
e2e_skip_under_asan "$bin" "the host's memory is too large to dump"
secret='Memoria-Limpia-4817-y-una-frase-larga-de-prueba'
nomina_settings "$work/users.ini" "$secret"
"$bin/orvane-db" create "$work/demo.db" >/dev/null
"$bin/orvane-db" seed-demo "$work/demo.db" --settings "$work/users.ini" >/dev/null

echo "$secret" | env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
  sh -c 'echo "$DISPLAY $XAUTHORITY" >"$0/display"; echo $$ >"$0/host.pid"; exec "$@"' "$work" \
  "$bin/orvane" --alias "$work/demo.db" --user NOMINA --password-stdin --locale es_CO >"$work/out.txt" 2>&1 &
for _ in $(seq 50); do [ -s "$work/host.pid" ] && break; sleep 0.1; done
host=$(cat "$work/host.pid")
read -r display xauthority <"$work/display"
# The host's frame takes the capture window's title once it has embedded it, after the
# login and after the module was handed the login's texts; then it is mapped, waiting
# for the clerk.
capture_window_shown() {
  local id
  id=$(DISPLAY=$display XAUTHORITY=$xauthority xwininfo -root -tree 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) "Orvane - .*/\1/p' | head -n 1)
  [ -n "$id" ] && DISPLAY=$display XAUTHORITY=$xauthority xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"
}
for _ in $(seq 300); do
  capture_window_shown && break
  kill -0 "$host" 2>/dev/null || { cat "$work/out.txt"; echo "the host ended before it was looked at"; exit 1; }
  sleep 0.1
done
capture_window_shown || { cat "$work/out.txt"; echo "the capture window was not shown within 30 s"; exit 1; }
[ -n "$(sqlite3 "$work/demo.db" "select ult_entr from gn_usuar where cod_usua = 'NOMINA'")" ] ||
  { echo "the window is up but the login left no last entry"; exit 1; }
gcore -o "$work/core" "$host" >/dev/null 2>&1
kill "$host"
host=
cat "$work/out.txt"
python3 - "$work/core.$(cat "$work/host.pid")" "$secret" <<'PY'
import sys
memory = open(sys.argv[1], "rb").read()
secret = sys.argv[2]
found = []
# A freed block's first bytes are overwritten by the allocator, so the password's
# tail is looked for as well. The user code is in memory on purpose: a dump that
# misses it would show nothing.
for text, what in ((secret, "password"), (secret[-10:], "password's tail"), ("NOMINA", "user code")):
    for encoding in ("utf-8", "utf-16-le"):
        n = memory.count(text.encode(encoding))
        print(f"{what} as {encoding}: {n} time(s) in {len(memory) >> 20} MiB")
        if what.startswith("password") and n:
            found.append(f"{what} as {encoding}")
        if what == "user code" and not n:
            sys.exit("the dump does not hold the host's heap")
if found:
    sys.exit("in the host's memory: " + ", ".join(found))
print("no password in the host's memory")
PY

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The orvane host on the real X11 platform (under Xvfb): log in on a fresh demo
# database, embed the capture window, resize it through the module, close cleanly.
set -euo pipefail
bin=$1
work=$(mktemp -d)
# The login the host keeps goes into the test's folder, not the user's settings.
export XDG_CONFIG_HOME="$work/config"
trap 'rm -rf "$work"' EXIT
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (package xvfb)"; exit 1; }

cat >"$work/users.ini" <<'INI'
[users]
codes=SUPERV
[SUPERV]
name=Supervisora
type=D
password=Prueba#Humo1
INI
"$bin/orvane-db" create "$work/demo.db" >/dev/null
"$bin/orvane-db" seed-demo "$work/demo.db" --settings "$work/users.ini" >/dev/null

out=$(echo 'Prueba#Humo1' | env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$bin/orvane" --alias "$work/demo.db" --user SUPERV --password-stdin --locale es_CO --smoke \
  --screenshot "${ORVANE_SCREENSHOTS:-$work}/host.png" 2>&1)
echo "$out"
grep -q "embedded orvane::TFrmNmNovRL in 1000x760" <<<"$out"
grep -Eq "module window [0-9]+x[0-9]+" <<<"$out"
# The icon and the name the menu entry gives, not the module's own.
grep -q "^window icon orvane, desktop file orvane$" <<<"$out"
grep -q "^screenshot " <<<"$out"
# The host's frame, less its margins, is what the module was told.
size=$(grep -Eo "module window [0-9]+x[0-9]+" <<<"$out" | grep -Eo "[0-9]+x[0-9]+")
[ "${size%x*}" -gt 900 ] && [ "${size#*x}" -gt 650 ]
# On a scaled desktop the window opens within the screen's room.
for screen in 1280x1024 1280x960; do
  out=$(echo 'Prueba#Humo1' | env -u QT_QPA_PLATFORM QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 ${screen}x24" \
    "$bin/orvane" --alias "$work/demo.db" --user SUPERV --password-stdin --locale es_CO --smoke 2>&1)
  read -r w h x y rw rh rx ry < <(grep -Eo "^shown [0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ on [0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+" <<<"$out" |
    sed -E 's/^shown ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) on ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)/\1 \2 \3 \4 \5 \6 \7 \8/')
  [ -n "${ry:-}" ] || { echo "$screen at 1.5: no size shown"; echo "$out"; exit 1; }
  if [ "$x" -lt "$rx" ] || [ "$y" -lt "$ry" ] || [ $((x + w)) -gt $((rx + rw)) ] || [ $((y + h)) -gt $((ry + rh)) ]; then
    echo "$screen at 1.5: the window ${w}x${h}+${x}+${y} is not within the screen's ${rw}x${rh}+${rx}+${ry}"
    exit 1
  fi
done
echo "host smoke test passed"

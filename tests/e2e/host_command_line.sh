#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The host's command line as an administrator meets it: --help and --version with no
# display at all, a wrong password from standard input ending the host at once, and the
# login kept in the settings file (never the password) so that the next start needs no
# options; with nothing kept, the demo database of the XDG data folder.
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in orvane orvane-capture; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LANGUAGE=en "$bin/$program" --help) \
    || { echo "$program --help without a display: exit $?"; exit 1; }
  grep -q "^Usage: .*$program" <<<"$out" || { echo "$program --help: no usage"; echo "$out"; exit 1; }
  grep -q -- "--version" <<<"$out"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" --version) \
    || { echo "$program --version without a display: exit $?"; exit 1; }
  [[ "$out" =~ ^$program\ [0-9]+\.[0-9]+ ]] || { echo "$program --version printed: $out"; exit 1; }
done
# Qt's own options are still taken, by the widget application.
out=$(env -u DISPLAY -u QT_QPA_PLATFORM "$bin/orvane" -platform offscreen --version) || { echo "-platform: exit $?"; exit 1; }
[[ "$out" =~ ^orvane\ [0-9] ]] || { echo "-platform --version printed: $out"; exit 1; }
# Bad usage exits 2 in every program, naming what was wrong, before any window.
while read -r program usage wrong; do
  rc=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u QT_QPA_PLATFORM "$bin/$program" $usage >/dev/null 2>"$work/err" </dev/null || rc=$?
  [ "$rc" = 2 ] && grep -q -- "$wrong" "$work/err" || { echo "$program $usage: exit $rc"; cat "$work/err"; exit 1; }
done <<'CASES'
orvane --no-such-option no-such-option
orvane --alias alias
orvane stray-word stray-word
orvane-capture --no-such-option no-such-option
orvane-capture --user user
orvane-capture stray-word stray-word
orvane-db --no-such-option no-such-option
orvane-db info info
CASES
# A report form it does not know, once the window could open: usage too.
rc=0
QT_QPA_PLATFORM=offscreen "$bin/orvane-capture" --report=fancy --concept X --amount 1 >/dev/null 2>"$work/err" </dev/null || rc=$?
[ "$rc" = 2 ] && grep -q -- "--report .*fancy" "$work/err" || { echo "orvane-capture --report=fancy: exit $rc"; cat "$work/err"; exit 1; }
# The options that tests and install checks use are not offered to a clerk.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LANGUAGE=en "$bin/orvane" --help)
for hidden in --smoke --screenshot; do
  if grep -q -- "$hidden" <<<"$out"; then echo "orvane --help offers $hidden"; echo "$out"; exit 1; fi
done
grep -q -- "--password-stdin" <<<"$out" || { echo "orvane --help lacks its own options"; echo "$out"; exit 1; }

# Started with no display at all: a sentence and exit 1, not Qt's abort.
for program in orvane orvane-capture; do
  rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
    "$bin/$program" </dev/null >/dev/null 2>"$work/err" || rc=$?
  [ "$rc" = 1 ] && grep -q "^$program: No hay pantalla en la que abrir la ventana" "$work/err" \
    || { echo "$program without a display: exit $rc"; cat "$work/err"; exit 1; }
done

# A locale that names no language we have speaks Spanish, Qt's own texts too.
out=$(env -u DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 "$bin/orvane" --help)
grep -q "^Uso: " <<<"$out" || { echo "no Spanish usage"; echo "$out"; exit 1; }
grep -q "El módulo que se carga" <<<"$out"
out=$(env -u DISPLAY -u QT_QPA_PLATFORM LANGUAGE=es "$bin/orvane-capture" --help)
grep -q "Captura un concepto para cada contrato" <<<"$out" || { echo "no Spanish capture usage"; echo "$out"; exit 1; }

printf '[users]\ncodes=SUPERV\n[SUPERV]\nname=Supervisora\ntype=D\npassword=Clave#Buena1\n' >"$work/users.ini"
"$bin/orvane-db" create "$work/demo.db" >/dev/null
"$bin/orvane-db" seed-demo "$work/demo.db" --settings "$work/users.ini" >/dev/null

export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
conf="$XDG_CONFIG_HOME/orvane/orvane.conf"

# One try from standard input: a wrong password ends the host with the refusal.
rc=0
echo 'Clave#Mala1' | "$bin/orvane" --alias "$work/demo.db" --user SUPERV --password-stdin --smoke >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" -ne 0 ] || { echo "a wrong password exited 0"; exit 1; }
grep -q "Usuario o contraseña incorrectos" "$work/err" || { echo "no refusal:"; cat "$work/err"; exit 1; }
[ ! -e "$conf" ] || { echo "a refused login was kept"; exit 1; }

# The right one, on the second company: kept in the settings file.
echo 'Clave#Buena1' | "$bin/orvane" --alias "$work/demo.db" --user SUPERV --company 2 --password-stdin --smoke >"$work/out"
grep -q "^company 2$" "$work/out" || { echo "not on company 2:"; cat "$work/out"; exit 1; }
# Qt writes the profile "default" as the keys default\alias and so on of [profiles].
grep -qx 'default\\alias='"$work/demo.db" "$conf" && grep -qx 'default\\user=SUPERV' "$conf" \
  && grep -qx 'default\\company=2' "$conf" \
  || { echo "login not kept:"; cat "$conf"; exit 1; }
if grep -q "Clave#Buena1" "$conf"; then echo "the password was kept"; exit 1; fi

# Started alone, it logs in where the clerk left off.
echo 'Clave#Buena1' | "$bin/orvane" --password-stdin --smoke >"$work/out"
grep -q "^embedded " "$work/out" && grep -q "^company 2$" "$work/out" || { echo "alone:"; cat "$work/out"; exit 1; }

# Nothing kept: the demo database in the XDG data folder.
export XDG_CONFIG_HOME="$work/config2"
mkdir -p "$XDG_DATA_HOME/orvane"
cp "$work/demo.db" "$XDG_DATA_HOME/orvane/demo.db"
echo 'Clave#Buena1' | "$bin/orvane" --user SUPERV --password-stdin --smoke >"$work/out"
grep -q "^company 1$" "$work/out" || { echo "demo folder:"; cat "$work/out"; exit 1; }
grep -qx 'default\\alias='"$XDG_DATA_HOME/orvane/demo.db" "$XDG_CONFIG_HOME/orvane/orvane.conf"
echo "host command line test passed"

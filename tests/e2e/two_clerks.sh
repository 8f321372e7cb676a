#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two clerks at once: two orvane-capture runs on the same company and the same database
# (one SQLite file, or one PostgreSQL database) capture and save at the same time. The
# save that comes second sees the first's novelties (same concept and payment day) and,
# by default, saves nothing and names them; run again it skips them or, asked to, saves
# them all the same. Every novelty the database holds is the one a report says.
set -euo pipefail
bin=$1
engine=$2
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap 'e2e_cleanup "$work"' EXIT

cat >"$work/users.ini" <<'INI'
[users]
codes=NOMINA, NOMINA2
[NOMINA]
name=Primera auxiliar
type=N
password=Clave#Uno1
[NOMINA2]
name=Segunda auxiliar
type=N
password=Clave#Dos2
INI

e2e_database "$bin" "$engine" "$work" "$work/users.ini"

# Both hosts on one X server, started together.
cat >"$work/clerks.sh" <<SH
set -u
echo 'Clave#Uno1' | "$bin/orvane-capture" --protocol "$engine" --alias "$capture_db" --user NOMINA --password-stdin --locale es_CO \
  --report=plain --concept BONIF --amount 150000 >"$work/NOMINA.out" 2>&1 &
echo 'Clave#Dos2' | "$bin/orvane-capture" --protocol "$engine" --alias "$capture_db" --user NOMINA2 --password-stdin --locale es_CO \
  --report=plain --concept BONIF --amount 175000 >"$work/NOMINA2.out" 2>&1 &
wait
SH
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/clerks.sh"
cat "$work/NOMINA.out" "$work/NOMINA2.out"
saved=$(cat "$work/NOMINA.out" "$work/NOMINA2.out" | grep -c "^18 novelties saved$" || true)
[ "$saved" = 1 ]
second=NOMINA2
grep -q "^18 novelties saved$" "$work/NOMINA2.out" && second=NOMINA
grep -q "^nothing saved: 18 de las novedades a guardar ya tienen una novedad guardada" "$work/$second.out"
[ "$(query "select count(*) from nm_noved")" = 18 ]
[ "$(query "select count(distinct act_usua) from nm_noved")" = 1 ]

password() { [ "$1" = NOMINA ] && echo 'Clave#Uno1' || echo 'Clave#Dos2'; }
again() {
  password "$second" | env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/orvane-capture" --protocol "$engine" \
    --alias "$capture_db" --user "$second" --password-stdin --locale es_CO --report=plain --concept BONIF --amount 175000 "$@" >"$work/again.out" 2>&1
  cat "$work/again.out"
}
again --duplicates=skip
grep -q "^0 novelties saved, 18 left out as already saved (" "$work/again.out"
[ "$(query "select count(*) from nm_noved")" = 18 ]
again --duplicates=save
grep -q "^18 novelties saved, already saved ones saved again as asked$" "$work/again.out"
[ "$(query "select count(*) from nm_noved")" = 36 ]
[ "$(query "select count(*) from (select nro_cont, act_usua from nm_noved group by nro_cont, act_usua having count(*) <> 1) t")" = 0 ]
echo "two clerks on $engine: the second told of the first's 18; skipped, then saved as asked: 36, each once"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two clerks at once: two orvane-capture runs on the same company and the same database
# (one SQLite file, or one PostgreSQL database) capture and save at the same time.
# Every novelty of both must be in nm_noved exactly once.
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
grep -q "^18 novelties saved$" "$work/NOMINA.out"
grep -q "^18 novelties saved$" "$work/NOMINA2.out"
[ "$(query "select count(*) from nm_noved")" = 36 ]
[ "$(query "select count(*) from nm_noved where act_usua = 'NOMINA' and val_cuot = 150000")" = 18 ]
[ "$(query "select count(*) from nm_noved where act_usua = 'NOMINA2' and val_cuot = 175000")" = 18 ]
[ "$(query "select count(*) from (select nro_cont, act_usua from nm_noved group by nro_cont, act_usua having count(*) <> 1) t")" = 0 ]
echo "two clerks on $engine: 36 novelties, each saved once"

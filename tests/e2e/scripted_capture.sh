#!/usr/bin/env bash
# orvane-capture through the real window (X11 under Xvfb) on SQLite or on the
# throwaway PostgreSQL cluster, then the rows saved in nm_noved checked in the database.
set -euo pipefail
bin=$1
engine=$2
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap 'e2e_cleanup "$work"' EXIT

cat >"$work/users.ini" <<'INI'
[users]
codes=NOMINA
[NOMINA]
name=Auxiliar
type=N
password=Prueba#Captura2
INI

e2e_database "$bin" "$engine" "$work" "$work/users.ini"

out=$(echo 'Prueba#Captura2' | env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$bin/orvane-capture" --protocol "$engine" --alias "$db" --user NOMINA --password-stdin --locale es_CO \
  --concept BONIF --amount 150000 2>&1)
echo "$out"
grep -q "^18 novelties saved$" <<<"$out"
grep -q "^7 contracts refused$" <<<"$out"
grep -q "C-0025 .*Periodo de Pago se encuentra bloqueado" <<<"$out"
[ "$(query "select count(*) from nm_noved")" = 18 ]
[ "$(query "select count(distinct nro_cont) from nm_noved where cod_empr = 1 and cod_conc = 20 and val_cuot = 150000
                and act_usua = 'NOMINA' and est_nove = 'D' and tip_nove = 'V'")" = 18 ]
[ "$(query "select count(*) from nm_noved where nro_cont in ('C-0018','C-0019','C-0020','C-0022','C-0023','C-0024','C-0025')")" = 0 ]
echo "scripted capture on $engine passed"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# orvane-capture through the real window (X11 under Xvfb) on SQLite or on the throwaway
# PostgreSQL cluster. First what it must refuse, saving nothing: a concept no name
# begins with, a concept not granted to the clerk, an amount below the concept's
# minimum, a header check failed by a concept without a capture mode, and (SQLite) a
# database that cannot be written. Then the normal capture,
# and the rows saved in nm_noved checked in the database.
set -euo pipefail
bin=$1
engine=$2
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
readonly_dir="$work/readonly"
release() {
  [ -d "$readonly_dir" ] || return 0
  chattr -i "$readonly_dir/demo.db" 2>/dev/null || true
  chmod -R u+w "$readonly_dir"
}
trap 'release; e2e_cleanup "$work"' EXIT
[ -x "$bin/orvane-capture" ] || { echo "$bin/orvane-capture is not built"; exit 1; }

cat >"$work/users.ini" <<'INI'
[users]
codes=NOMINA
[NOMINA]
name=Auxiliar
type=N
password=Prueba#Captura2
INI

e2e_database "$bin" "$engine" "$work" "$work/users.ini"

# capture CONCEPT AMOUNT [ALIAS [OPTION...]]: sets $out and $rc; a run that hangs ends as 124.
# The lines in the form $report gives: plain (fixed English, the default here) or text
# (the clerk's language, Spanish here as the locale names none).
capture() {
  rc=0
  out=$(echo 'Prueba#Captura2' | env -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 timeout 60 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/orvane-capture" --protocol "$engine" --alias "${3:-$capture_db}" --user NOMINA --password-stdin --locale es_CO \
    --report="${report:-plain}" --concept "$1" --amount "$2" "${@:4}" 2>&1) || rc=$?
  echo "$out"
}

# The cases below rest on the demo data: COMISIÓN POR VENTAS exists but is not granted
# to NOMINA; BONIFICACIÓN POR DESEMPEÑO is granted and its minimum is 50000.
[ "$(query "select count(*) from nm_conce where cod_empr = 1 and cod_conc = 22")" = 1 ]
[ "$(query "select count(*) from nm_uconc where cod_empr = 1 and cod_usua = 'NOMINA' and cod_conc = 22")" = 0 ]
[ "$(query "select cast(val_mini as integer) from nm_conce where cod_empr = 1 and cod_conc = 20")" = 50000 ]

# report form | concept | amount | a line the output must hold
refused=(
  "plain|ZZZ|150000|^possible concepts:$"
  "text|ZZZ|150000|^Conceptos posibles:$"
  "text|ZZZ|150000|^Ningún concepto que el usuario pueda usar empieza por \"ZZZ\"$"
  "plain|COMIS|150000|^  BONIFICACIÓN POR DESEMPEÑO$"
  "plain|BONIF|2|^amount refused: Valor Menor Que el Tope Minimo asignado a este Concepto$"
  "text|BONIF|2|^Importe rechazado: Valor Menor Que el Tope Minimo asignado a este Concepto$"
)
for case in "${refused[@]}"; do
  IFS='|' read -r report concept amount expected <<<"$case"
  capture "$concept" "$amount"
  report=
  [ "$rc" = 1 ] || { echo "$concept $amount: exit $rc, expected 1"; exit 1; }
  grep -q "$expected" <<<"$out" || { echo "$concept $amount: no line matching $expected"; exit 1; }
  if grep -Eq "^(concept: |Concepto: |  )COMISI" <<<"$out"; then echo "a concept not granted was offered"; exit 1; fi
  [ "$(query "select count(*) from nm_noved")" = 0 ] || { echo "$concept $amount: novelties were saved"; exit 1; }
done

# A concept that names no capture mode leaves both amounts to type: the one left empty
# fails the include's header check, which is about no contract, whichever row the
# grid stands on.
# In both report forms: each the same lines, in its words.
query "update nm_conce set cap_como = null where cod_empr = 1 and cod_conc = 20" >/dev/null
for report in plain text; do
  capture BONIF 150000
  [ "$rc" = 1 ] || { echo "a concept without a capture mode ($report): exit $rc, expected 1"; exit 1; }
  if [ "$report" = plain ]; then
    told="^include refused: Cantidad Asociada al Concepto es Nula!!!$" blamed="^0 contracts refused$"
    lines=("^concept: BONIFICACIÓN POR DESEMPEÑO$" "^include all: [0-9]+\.[0-9]{2} s$" "^0 novelties saved$")
  else
    told="^Asociación rechazada: Cantidad Asociada al Concepto es Nula!!!$" blamed="^Contratos rechazados: 0$"
    lines=("^Concepto: BONIFICACIÓN POR DESEMPEÑO$" "^Asociar todos: [0-9]+,[0-9]{2} s$" "^Novedades guardadas: 0$")
  fi
  grep -q "$told" <<<"$out" || { echo "the header check was not told as such ($report)"; exit 1; }
  grep -q "$blamed" <<<"$out" || { echo "a contract was blamed for the header check ($report)"; exit 1; }
  for line in "${lines[@]}"; do
    grep -Eq "$line" <<<"$out" || { echo "$report: no line matching $line"; exit 1; }
  done
  if grep -q "C-00" <<<"$out"; then echo "a contract was named for the header check"; exit 1; fi
done
report=
query "update nm_conce set cap_como = 'V' where cod_empr = 1 and cod_conc = 20" >/dev/null
[ "$(query "select count(*) from nm_noved")" = 0 ] || { echo "novelties were saved"; exit 1; }
# English for a locale that names it, in the text form too.
out=$(echo 'Prueba#Captura2' | env -u QT_QPA_PLATFORM LANGUAGE=en timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$bin/orvane-capture" --protocol "$engine" --alias "$capture_db" --user NOMINA --password-stdin --locale es_CO \
  --concept ZZZ --amount 150000 2>&1) || true
grep -q "^possible concepts:$" <<<"$out" || { echo "LANGUAGE=en: no English lines"; echo "$out"; exit 1; }

if [ "$engine" = sqlite ]; then
  mkdir "$readonly_dir"
  "$bin/orvane-db" create "$readonly_dir/demo.db" >/dev/null
  "$bin/orvane-db" seed-demo "$readonly_dir/demo.db" --settings "$work/users.ini" >/dev/null
  chmod a-w "$readonly_dir/demo.db" "$readonly_dir"
  alias="$readonly_dir/demo.db"
  if [ "$(id -u)" -eq 0 ] && ! chattr +i "$readonly_dir/demo.db" 2>/dev/null; then
    # Root writes through any mode bits; without chattr, open the file read-only instead.
    echo "running as root without chattr: the read-only case opens the file with ?mode=ro"
    alias="file:$readonly_dir/demo.db?mode=ro"
  fi
  capture BONIF 150000 "$alias"
  [ "$rc" = 1 ] || { echo "read-only database: exit $rc, expected 1"; exit 1; }
  grep -q "^error: No se guardaron los cambios; siguen pendientes\..*readonly database" <<<"$out"
  grep -q "^0 novelties saved, 18 still pending$" <<<"$out"
  release
  [ "$(sqlite3 "$readonly_dir/demo.db" "select count(*) from nm_noved")" = 0 ]
fi

# Another session holds a lock the save needs for longer than the tool's own
# --timeout: the wait is printed as it goes, given up at the timeout, nothing saved.
mkfifo "$work/lock"
if [ "$engine" = postgresql ]; then
  psql "$ORVANE_TEST_PG dbname=$E2E_PGDB" -q <"$work/lock" >/dev/null &
else
  sqlite3 "$db" <"$work/lock" >/dev/null &
fi
holder=$!
exec 7>"$work/lock"
if [ "$engine" = postgresql ]; then
  echo "begin; lock table nm_noved in exclusive mode;" >&7
else
  echo "BEGIN IMMEDIATE;" >&7
fi
sleep 1
started=$(date +%s)
capture BONIF 150000 "$capture_db" --timeout 3
waited=$(($(date +%s) - started))
echo "rollback;" >&7
exec 7>&-
wait "$holder"
[ "$rc" = 1 ] || { echo "a capture under a lock: exit $rc, expected 1"; exit 1; }
grep -q "^Guardando 18 novedades…$" <<<"$out"
grep -q "^Esperando a que otro usuario libere" <<<"$out"
grep -q "^Gave up waiting after 3 s (--timeout)$" <<<"$out"
grep -q "^0 novelties saved, 18 still pending$" <<<"$out"
[ "$waited" -lt 20 ] || { echo "the capture under a lock took $waited s"; exit 1; }
[ "$(query "select count(*) from nm_noved")" = 0 ]

capture BONIF 150000
[ "$rc" = 0 ] || { echo "the capture exited $rc"; exit 1; }
grep -q "^concept: BONIFICACIÓN POR DESEMPEÑO$" <<<"$out"
grep -Eq "^include all: [0-9]+\.[0-9]+ s$" <<<"$out"
grep -Eq "^save: [0-9]+\.[0-9]+ s$" <<<"$out"
grep -Eq "^timing: include_all=[0-9]+\.[0-9]{4} save=[0-9]+\.[0-9]{4}$" <<<"$out"
grep -q "^18 novelties saved$" <<<"$out"
grep -q "^7 contracts refused$" <<<"$out"
grep -q "C-0025 .*Periodo de Pago se encuentra bloqueado" <<<"$out"
[ "$(query "select count(*) from nm_noved")" = 18 ]
[ "$(query "select count(distinct nro_cont) from nm_noved where cod_empr = 1 and cod_conc = 20 and val_cuot = 150000
                and act_usua = 'NOMINA' and est_nove = 'D' and tip_nove = 'V'")" = 18 ]
[ "$(query "select count(*) from nm_noved where nro_cont in ('C-0018','C-0019','C-0020','C-0022','C-0023','C-0024','C-0025')")" = 0 ]
if [ "$engine" = postgresql ]; then
  # The capture ran with the server's rights, which write novelties and no concept.
  if psql "$capture_db" -qc "update nm_conce set val_mini = 0" >/dev/null 2>&1; then echo "the server's role changed a concept"; exit 1; fi
  # A clerks' role given grant's rights reads no password hash and cannot clear nor
  # forge the failed logins; so a login through it is refused, in words for the clerk.
  for sql in "select pas_usua from gn_usuar" "select * from gn_usuar" \
             "insert into orv_fallo_login (cod_usua, num_fall, fec_fall) values ('SUPERV', 99, now())" \
             "delete from orv_fallo_login" "update orv_fallo_login set num_fall = 0" "select * from orv_sesion"; do
    if err=$(psql "$clerk_db" -qAtc "$sql" 2>&1); then echo "the clerk's role could: $sql"; exit 1; fi
    grep -q "permission denied" <<<"$err" || { echo "$sql: $err"; exit 1; }
  done
  [ "$(psql "$clerk_db" -qAtc "select count(*) from gn_usuar where cod_usua = 'NOMINA'")" = 1 ]
  capture BONIF 150000 "$clerk_db" >/dev/null
  [ "$rc" -ne 0 ] || { echo "a login through the clerk's role was let in"; exit 1; }
  grep -q "^orvane-capture: Este usuario de la base de datos no puede comprobar contraseñas. Conéctese a través del servidor de la aplicación (orvane-server)" <<<"$out" \
    || { echo "the refused login said: $out"; exit 1; }
  if grep -qi "permission denied\|ERROR:" <<<"$out"; then echo "the clerk was shown the database's words: $out"; exit 1; fi
  [ "$(query "select count(*) from nm_noved")" = 18 ]
fi
echo "scripted capture on $engine passed"

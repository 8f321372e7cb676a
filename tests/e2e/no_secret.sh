#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The login's password appears in no output of the host, no error message and no
# database row; gn_usuar keeps only argon2id hashes.
set -euo pipefail
bin=$1
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
secret='Secreto-Orvane-77'
wrong='Otro-Secreto-88'
nomina_settings "$work/users.ini" "$secret"
"$bin/orvane-db" create "$work/demo.db" >"$work/out.txt" 2>&1
"$bin/orvane-db" seed-demo "$work/demo.db" --settings "$work/users.ini" >>"$work/out.txt" 2>&1
echo "$secret" | "$bin/orvane-db" add-user "$work/demo.db" OTRO "Otro usuario" N >>"$work/out.txt" 2>&1
# run PROGRAM PASSWORD OPTIONS...
run() {
  echo "$2" | env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/$1" --alias "$work/demo.db" --user NOMINA --password-stdin --locale es_CO "${@:3}" >>"$work/out.txt" 2>&1 || true
}
run orvane-capture "$secret" --report=plain --concept BONIF --amount 150000
run orvane "$wrong" --smoke
cat "$work/out.txt"
grep -q "18 novelties saved" "$work/out.txt"
grep -q "Usuario o contraseña incorrectos" "$work/out.txt"
if grep -q -e "$secret" -e "$wrong" "$work/out.txt"; then echo "a password was printed"; exit 1; fi
if sqlite3 "$work/demo.db" .dump | grep -q -e "$secret" -e "$wrong"; then echo "a password is in the database"; exit 1; fi
if strings "$work/demo.db"* | grep -q -e "$secret"; then echo "a password is in the database files"; exit 1; fi
[ "$(sqlite3 "$work/demo.db" "select count(*) from gn_usuar where pas_usua not like '\$argon2id\$%'")" = 0 ]
echo "no password in the clear"

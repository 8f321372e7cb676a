#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Ten thousand logins for codes that are no user's, sent to orvane-server on the
# throwaway PostgreSQL cluster from several threads at once: each is refused and
# logged, the failed-login table keeps no more than its bound for unknown codes, and a
# real clerk logs in and saves through the same server afterwards. Every attempt costs
# the server one argon2id verification, as a known user's does; the slow-down counts
# per code and address, so made-up codes, one try each, are not slowed. ctest runs
# twice the bound (ORVANE_STORM_ATTEMPTS=2000): the ten thousand take minutes.
set -euo pipefail
bin=$1
attempts=${ORVANE_STORM_ATTEMPTS:-10000}
threads=${ORVANE_STORM_THREADS:-8}
bound=1000 # the unknown codes' rows kept (kUnknownCodeRows)
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
server_pid=
server_role=
finish() {
  [ -z "$server_pid" ] || { kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  e2e_cleanup "$work"
  [ -z "$server_role" ] || psql "$ORVANE_TEST_PG" -qc "DROP ROLE IF EXISTS $server_role" >/dev/null 2>&1 || true
}
trap finish EXIT
[ -x "$bin/orvane-login-storm" ] || { echo "$bin/orvane-login-storm is not built"; exit 1; }
fail() { echo "FAIL: $*"; echo "--- server log"; tail -n 20 "$work/server.log"; exit 1; }

password='Tormenta#Larga6'
printf '[users]\ncodes=SUPERV\n[SUPERV]\nname=Supervisora\ntype=D\npassword=%s\n' "$password" >"$work/users.ini"
e2e_database "$bin" postgresql "$work" "$work/users.ini"
server_role="${E2E_ROLE}_server"
psql "$ORVANE_TEST_PG" -qc "CREATE ROLE $server_role LOGIN" >/dev/null
"$bin/orvane-db" grant "$db" "$server_role" --server >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$bin/orvane-server" --database "$ORVANE_TEST_PG dbname=$E2E_PGDB user=$server_role" --listen "127.0.0.1:$port" \
  --connections "$threads" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
grep -q "listening on" "$work/server.log" || fail "orvane-server did not start"

echo "$attempts logins for unknown codes from $threads threads:"
"$bin/orvane-login-storm" "127.0.0.1:$port" "$attempts" "$threads" || fail "not every attempt was refused"
refusals=$(grep -c "login refused user=Z" "$work/server.log" || true)
[ "$refusals" = "$attempts" ] || fail "$refusals refused logins logged, not $attempts"
kept=$(query "select count(*) from orv_fallo_cliente where cod_usua like 'Z%'")
# Failures that land at once may each be counted before the other's trim runs.
[ "$kept" -le $((bound + threads)) ] || fail "orv_fallo_cliente holds $kept rows of unknown codes"
[ "$(query "select count(*) from orv_fallo_login")" = 0 ] || fail "the logins through the server were counted per code alone"
echo "orv_fallo_cliente keeps $kept rows of the $attempts codes tried (bound $bound)"

# A real clerk, after the storm: logged in at once (no slow-down of theirs) and saves.
rc=0
out=$(echo "$password" | env -u QT_QPA_PLATFORM timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$bin/orvane-capture" --protocol orvane --server "127.0.0.1:$port" --user SUPERV --password-stdin \
  --locale es_CO --report=plain --concept BONIF --amount 150000 2>&1) || rc=$?
[ "$rc" -eq 0 ] && grep -q "^18 novelties saved" <<<"$out" || { echo "$out"; fail "the clerk's capture after the storm exited $rc"; }
grep -q "login user=SUPERV" "$work/server.log" || fail "no login line for the clerk"
echo "login storm: every attempt refused and logged, the table bounded, the clerk served after it"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# orvane-server whose database connections go through Debian's pgbouncer, in session
# and in transaction mode, in front of the throwaway PostgreSQL cluster: the capture
# through the server logs in, includes all and saves what it saves straight to the
# cluster (18 saved, 7 refused), once, with the server's pool larger than the
# pooler's (in transaction mode one server connection shared by all).
set -euo pipefail
bin=$1
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
support="$(dirname "$0")/../support"
# Outside the private work folder: pgbouncer, run as postgres under root, reads it.
bouncer=$(mktemp -d /tmp/orvane-bouncer.XXXXXX)
server_pid=
server_role=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
finish() {
  stop_server
  "$support/pgbouncer.sh" stop "$bouncer" 2>/dev/null || true
  e2e_cleanup "$work"
  rm -rf "$bouncer"
  [ -z "$server_role" ] || psql "$ORVANE_TEST_PG" -qc "DROP ROLE IF EXISTS $server_role" >/dev/null 2>&1 || true
}
trap finish EXIT
[ -x /usr/sbin/pgbouncer ] || { echo "pgbouncer skipped: it is not installed"; exit 77; }

password='Pool#Compartido8'
printf '[users]\ncodes=SUPERV\n[SUPERV]\nname=Supervisora\ntype=D\npassword=%s\n' "$password" >"$work/users.ini"
e2e_database "$bin" postgresql "$work" "$work/users.ini"
server_role="${E2E_ROLE}_server"
psql "$ORVANE_TEST_PG" -qc "CREATE ROLE $server_role LOGIN" >/dev/null
"$bin/orvane-db" grant "$db" "$server_role" --server >/dev/null
pg_host=$(sed -n 's/.*host=\([^ ]*\).*/\1/p' <<<"$ORVANE_TEST_PG")
pg_port=$(sed -n 's/.*port=\([^ ]*\).*/\1/p' <<<"$ORVANE_TEST_PG")
fail() { echo "FAIL: $*"; echo "--- server log"; tail -n 30 "$work/server.log"; exit 1; }
saved() { query "select count(*) from nm_noved where act_usua = 'SUPERV'"; }

for mode in session transaction; do
  query "delete from nm_noved" >/dev/null
  pooler=$("$support/pgbouncer.sh" start "$bouncer" "$mode" "$pg_host" "$pg_port" "$server_role")
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$bin/orvane-server" --database "$pooler dbname=$E2E_PGDB user=$server_role sslmode=disable" \
    --listen "127.0.0.1:$port" --connections 4 2>"$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
  grep -q "listening on" "$work/server.log" || fail "$mode: orvane-server did not start behind pgbouncer"
  for run in 1 2; do
    rc=0
    out=$(echo "$password" | env -u QT_QPA_PLATFORM timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
      "$bin/orvane-capture" --protocol orvane --server "127.0.0.1:$port" --user SUPERV --password-stdin \
      --locale es_CO --report=plain --concept BONIF --amount 150000 --duplicates=skip 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || { echo "$out"; fail "$mode: run $run exited $rc"; }
    if [ "$run" = 1 ]; then
      grep -q "^18 novelties saved" <<<"$out" && grep -q "^7 contracts refused" <<<"$out" || { echo "$out"; fail "$mode: not 18 saved and 7 refused"; }
    else
      # Again: the server finds the repeats through the pooler and leaves them out.
      grep -q "^0 novelties saved, 18 left out as already saved" <<<"$out" || { echo "$out"; fail "$mode: the repeats were not left out"; }
    fi
  done
  [ "$(saved)" = 18 ] || fail "$mode: nm_noved holds $(saved) rows of SUPERV"
  ! grep -q "prepared statement\|unsupported startup parameter" "$work/server.log" "$bouncer/pgbouncer.log" ||
    fail "$mode: the pooler refused the server's statements"
  stop_server
  "$support/pgbouncer.sh" stop "$bouncer"
  echo "behind pgbouncer in $mode mode: login, include all and save through orvane-server, each novelty once"
done

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# orvane-server whose database connections go through Debian's pgbouncer, in session
# and in transaction mode, in front of the throwaway PostgreSQL cluster: the capture
# through the server logs in, includes all and saves a novelty for every contract of a
# generated company, once (run again, it leaves them out), with the server's pool larger than the
# pooler's (in transaction mode one server connection shared by all). Then the same
# with a relay between the server and the pooler that loses the save's COMMIT, or only
# its answer: the server settles it by the save's token when it reaches the database
# again (saved, or nothing saved and the novelties pending); when it cannot, the
# capture is told the outcome is unknown (exit 3) and the next run settles it. Each
# novelty is saved once.
set -euo pipefail
bin=$1
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
support="$(dirname "$0")/../support"
# Outside the private work folder: pgbouncer, run as postgres under root, reads it.
bouncer=$(mktemp -d /tmp/orvane-bouncer.XXXXXX)
server_pid=
server_role=
relay_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
stop_relay() {
  if [ -n "$relay_pid" ]; then
    echo quit >&3 || true
    exec 3>&-
    wait "$relay_pid" 2>/dev/null || true
    relay_pid=
  fi
}
finish() {
  stop_server
  stop_relay
  "$support/pgbouncer.sh" stop "$bouncer" 2>/dev/null || true
  e2e_cleanup "$work"
  rm -rf "$bouncer"
  [ -z "$server_role" ] || psql "$ORVANE_TEST_PG" -qc "DROP ROLE IF EXISTS $server_role" >/dev/null 2>&1 || true
}
trap finish EXIT
[ -x /usr/sbin/pgbouncer ] || { echo "pgbouncer skipped: it is not installed"; exit 77; }

password='Pool#Compartido8'
printf '[users]\ncodes=SUPERV\n[SUPERV]\nname=Supervisora\ntype=D\npassword=%s\n' "$password" >"$work/users.ini"
contracts=3000
e2e_empty_database "$bin" postgresql "$work"
"$bin/orvane-db" generate "$db" --contracts "$contracts" --settings "$work/users.ini" >/dev/null
server_role="${E2E_ROLE}_server"
psql "$ORVANE_TEST_PG" -qc "CREATE ROLE $server_role LOGIN" >/dev/null
"$bin/orvane-db" grant "$db" "$server_role" --server >/dev/null
pg_host=$(sed -n 's/.*host=\([^ ]*\).*/\1/p' <<<"$ORVANE_TEST_PG")
pg_port=$(sed -n 's/.*port=\([^ ]*\).*/\1/p' <<<"$ORVANE_TEST_PG")
fail() { echo "FAIL: $*"; echo "--- server log"; tail -n 30 "$work/server.log"; exit 1; }
saved() { query "select count(*) from nm_noved where act_usua = 'SUPERV'"; }
# of AMOUNT: how many novelties of AMOUNT the database holds.
of() { query "select count(*) from nm_noved where act_usua = 'SUPERV' and val_cuot = $1"; }

# fired: the relay's answer to whether its fault fell ("yes" or "no").
fired() {
  local lines
  lines=$(wc -l <"$work/relay.out")
  echo fired >&3
  for _ in $(seq 100); do [ "$(wc -l <"$work/relay.out")" -gt "$lines" ] && break; sleep 0.02; done
  tail -n 1 "$work/relay.out"
}

# capture_amount AMOUNT OUT [FAULT]: one capture through the server ($port); with FAULT,
# the relay is armed with it as the save begins, so that it falls on the save's COMMIT.
# Sets $rc.
capture_amount() {
  echo "$password" | env -u QT_QPA_PLATFORM timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/orvane-capture" --protocol orvane --server "127.0.0.1:$port" --user SUPERV --password-stdin \
    --locale es_CO --report=plain --concept BONIF --amount "$1" --duplicates=save >"$2" 2>&1 &
  local runner=$!
  if [ -n "${3:-}" ]; then
    until grep -q "^saving$" "$2"; do kill -0 "$runner" 2>/dev/null || break; sleep 0.005; done
    echo "arm $3" >&3
  fi
  rc=0
  wait "$runner" || rc=$?
}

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
      --locale es_CO --report=plain --concept BONIF --amount 1000 --duplicates=skip 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || { echo "$out"; fail "$mode: run $run exited $rc"; }
    if [ "$run" = 1 ]; then
      grep -q "^$contracts novelties saved$" <<<"$out" || { echo "$out"; fail "$mode: not $contracts saved"; }
    else
      # Again: the server finds the repeats through the pooler and leaves them out.
      grep -q "^0 novelties saved, $contracts left out as already saved" <<<"$out" || { echo "$out"; fail "$mode: the repeats were not left out"; }
    fi
  done
  [ "$(saved)" = "$contracts" ] || fail "$mode: nm_noved holds $(saved) rows of SUPERV"
  ! grep -q "prepared statement\|unsupported startup parameter" "$work/server.log" "$bouncer/pgbouncer.log" ||
    fail "$mode: the pooler refused the server's statements"
  stop_server

  # The same server through a relay in front of the pooler.
  rm -f "$work/relay.in" "$work/relay.out"
  mkfifo "$work/relay.in"
  ORVANE_TEST_PG="$pooler user=orvane dbname=postgres" "$bin/orvane-pg-relay" <"$work/relay.in" >"$work/relay.out" &
  relay_pid=$!
  exec 3>"$work/relay.in"
  until [ -s "$work/relay.out" ]; do sleep 0.02; done
  relay_port=$(head -n 1 "$work/relay.out")
  "$bin/orvane-server" --database "host=127.0.0.1 port=$relay_port dbname=$E2E_PGDB user=$server_role sslmode=disable gssencmode=disable" \
    --listen "127.0.0.1:$port" --connections 4 2>"$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
  grep -q "listening on" "$work/server.log" || fail "$mode: orvane-server did not start behind the relay"
  amount=200000
  # fault | exit | of the run's novelties in the database | what the next run says first
  cases=(
    "drop-commit-reply|0|$contracts|"
    "drop-commit|1|0|"
    "drop-commit-reply refuse|3|$contracts|^earlier run: its save is in the database, $contracts novelties$"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r fault code held said <<<"$c"
    amount=$((amount + 1000))
    # No repeats: the save's own transaction is the first to commit after the arming.
    query "delete from nm_noved" >/dev/null
    echo "refuse off" >&3
    capture_amount "$amount" "$work/lost.out" "$fault"
    [ "$(fired)" = yes ] || { cat "$work/lost.out"; fail "$mode, $fault: the relay's fault never fell"; }
    [ "$rc" = "$code" ] || { cat "$work/lost.out"; fail "$mode, $fault: the run exited $rc, not $code"; }
    [ "$(of "$amount")" = "$held" ] || fail "$mode, $fault: the database holds $(of "$amount") of the run's novelties, not $held"
    case $code in
      0) grep -q "^$contracts novelties saved$" "$work/lost.out" || { cat "$work/lost.out"; fail "$mode, $fault: not $contracts saved"; } ;;
      1) grep -q "no se guardó ningún cambio" "$work/lost.out" || { cat "$work/lost.out"; fail "$mode, $fault: not told nothing was saved"; } ;;
      3) grep -q "^outcome unknown: $contracts novelties may or may not be saved" "$work/lost.out" &&
           grep -q "save in doubt user=SUPERV" "$work/server.log" || { cat "$work/lost.out"; fail "$mode, $fault: not told the outcome is unknown"; } ;;
    esac
    # The next run, the pooler reached again: it settles what was left and saves its own.
    echo "refuse off" >&3
    capture_amount $((amount + 500)) "$work/next.out"
    [ "$rc" = 0 ] || { cat "$work/next.out"; fail "$mode, $fault: the next run exited $rc"; }
    [ -z "$said" ] || grep -q "$said" "$work/next.out" || { cat "$work/next.out"; fail "$mode, $fault: the next run did not settle the lost save"; }
    [ "$(of "$amount")" = "$held" ] || fail "$mode, $fault: the lost save's novelties are now $(of "$amount")"
    [ "$(of $((amount + 500)))" = "$contracts" ] || fail "$mode, $fault: the next run saved $(of $((amount + 500)))"
    echo "behind pgbouncer in $mode mode, $fault: exit $code, $held of the lost save's novelties kept, each novelty once"
  done
  stop_server
  stop_relay
  "$support/pgbouncer.sh" stop "$bouncer"
done

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two orvane-server processes on one database, and orvane-capture given both
# addresses. The server it works with is killed with SIGKILL while the save is under
# way, early and late in it: the capture asks the other server what became of the save
# by its token, sends it again only if it never committed, and ends with every
# novelty saved, once. The kill is aimed from the moment the database sees the save's
# first write (a transaction with an id on PostgreSQL, the SQLite file's log written
# to), plus a fraction of the time an uninterrupted save took on the server from there.
set -euo pipefail
bin=$1
engine=$2
contracts=${ORVANE_FAILOVER_CONTRACTS:-20000}
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
pids=()
server_role=
finish() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  e2e_cleanup "$work"
  [ -z "$server_role" ] || psql "$ORVANE_TEST_PG" -qc "DROP ROLE IF EXISTS $server_role" >/dev/null 2>&1 || true
}
trap finish EXIT
[ -x "$bin/orvane-server" ] || { echo "$bin/orvane-server is not built"; exit 1; }
e2e_skip_under_asan "$bin" "several captures of $contracts contracts take minutes there"

password='Dos#Servidores5'
printf '[users]\ncodes=SUPERV\n[SUPERV]\nname=Supervisora\ntype=D\npassword=%s\n' "$password" >"$work/users.ini"
e2e_empty_database "$bin" "$engine" "$work"
"$bin/orvane-db" generate "$db" --contracts "$contracts" --settings "$work/users.ini" >/dev/null
server_db=$db
if [ "$engine" = postgresql ]; then
  server_role="${E2E_ROLE}_server"
  psql "$ORVANE_TEST_PG" -qc "CREATE ROLE $server_role LOGIN" >/dev/null
  "$bin/orvane-db" grant "$db" "$server_role" --server >/dev/null
  server_db="$ORVANE_TEST_PG dbname=$E2E_PGDB user=$server_role"
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
fail() {
  echo "FAIL: $*"
  for log in "$work"/server-*.log; do echo "--- $log"; tail -n 20 "$log"; done
  exit 1
}

# start_server NAME: orvane-server NAME on a port of its own ($port_NAME, $pid_NAME),
# once it listens.
start_server() {
  local port
  port=$(free_port)
  "$bin/orvane-server" --database "$server_db" --listen "127.0.0.1:$port" 2>"$work/server-$1.log" &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    if grep -q "listening on" "$work/server-$1.log"; then
      printf -v "port_$1" %s "$port"
      printf -v "pid_$1" %s "$pid"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "orvane-server $1 did not start"
}

# novelties AMOUNT: the generated company's BONIFICACIÓN (20) for AMOUNT as
# "rows|contracts"; empty when there are none.
novelties() {
  query "select count(*) || '|' || count(distinct nro_cont) from nm_noved where cod_empr = 1 and cod_conc = 20
         and val_cuot = $1 group by fec_pago"
}

# start_capture OUT AMOUNT: the capture in the background, given the first server and
# then the second; $runner is xvfb-run's process. Each run captures every contract
# again with an amount of its own, saving the repeats as asked.
start_capture() {
  echo "$password" | env -u QT_QPA_PLATFORM timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/orvane-capture" --protocol orvane --server "127.0.0.1:$port_first,127.0.0.1:$port_second" \
    --user SUPERV --password-stdin --locale es_CO --report=plain --concept BONIF --amount "$2" \
    --duplicates=save >"$1" 2>&1 &
  runner=$!
}
finish_capture() {
  rc=0
  wait "$runner" || rc=$?
}

# writing MARK: true once the save's transaction has written, on the server's side:
# on PostgreSQL a transaction of another session has an id; on SQLite the file's log
# was written to after MARK (its modification time when the save began).
wal_time() { stat -c %.9Y "$db-wal" 2>/dev/null || echo 0; }
writing() {
  if [ "$engine" = postgresql ]; then
    [ "$(query "select count(*) from pg_stat_activity where datname = current_database()
                and backend_xid is not null and pid <> pg_backend_pid()")" != 0 ]
  else
    awk -v a="$(wal_time)" -v b="$1" 'BEGIN { exit !(a > b) }'
  fi
}
# wait_writing: waits (at most a minute) for the capture to begin its save and the
# server its first write; false when the run ended first.
wait_writing() {
  for _ in $(seq 6000); do
    grep -q "^saving$" "$out" && break
    kill -0 "$runner" 2>/dev/null || return 1
    sleep 0.01
  done
  local mark
  mark=$(wal_time)
  for _ in $(seq 6000); do
    writing "$mark" && return 0
    kill -0 "$runner" 2>/dev/null || return 1
    sleep 0.005
  done
  return 1
}
now() { date +%s.%N; }

start_server first
start_server second

# Left alone, a run saves one novelty per contract through the first server; how long
# the server wrote is timed from its first write to its line in the log.
out="$work/first.out"
start_capture "$out" 1000
wait_writing || { cat "$out"; fail "the uninterrupted run's save was never seen writing"; }
began=$(now)
until grep -q "save user=SUPERV company=1 rows=$contracts" "$work/server-first.log"; do
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.005
done
save=$(awk -v a="$began" -v b="$(now)" 'BEGIN { print b - a }')
finish_capture
[ "$rc" = 0 ] || { cat "$out"; fail "the uninterrupted run exited $rc"; }
[ "$(novelties 1000)" = "$contracts|$contracts" ] || fail "after the uninterrupted run: $(novelties 1000)"
grep -q "save user=SUPERV company=1 rows=$contracts" "$work/server-first.log" || fail "the first server did not log the save"
[ ! -s "$work/server-second.log" ] || ! grep -q "user=SUPERV" "$work/server-second.log" || fail "the second server was used while the first was up"
echo "the first server wrote the save in $save s"

# kill_at FRACTION AMOUNT: a run whose server is killed FRACTION of that time after
# its save's first write; false when the save ended before the kill.
kill_at() {
  out="$work/killed.out"
  start_capture "$out" "$2"
  wait_writing || true
  sleep "$(awk -v t="$save" -v f="$1" 'BEGIN { print t * f }')"
  kill -9 "$pid_first"
  local killed=0
  wait "$pid_first" 2>/dev/null || killed=$?
  [ "$killed" = 137 ] || fail "the first server ended with $killed before its kill"
  finish_capture
  grep -q "^the save's outcome was lost; saving again$" "$out"
}

amount=2000
sent_before=0
for point in "at the first write|0" "late in the writing|0.7"; do
  IFS='|' read -r where fraction <<<"$point"
  before=$(query "select count(*) from nm_noved")
  # A run quicker than the first may save before its kill: aim earlier and again, on a
  # first server started anew.
  for attempt in 1 2 3 4 5 6; do
    if kill_at "$fraction" "$amount"; then break; fi
    [ "$rc" = 0 ] || { cat "$out"; fail "$where: the run exited $rc without its server's kill"; }
    [ "$attempt" -lt 6 ] || fail "$where: the save ended before its kill, at every try"
    fraction=$(awk -v f="$fraction" 'BEGIN { print f / 2 }')
    echo "$where: the save ended before its kill; again at $fraction of $save s"
    before=$(query "select count(*) from nm_noved")
    amount=$((amount + 1000))
    start_server first
  done
  cat "$out"
  [ "$rc" = 0 ] || fail "$where: the capture exited $rc after its server was killed"
  grep -q "^$contracts novelties saved" "$out" || fail "$where: the capture did not report $contracts saved"
  [ "$(novelties "$amount")" = "$contracts|$contracts" ] || fail "$where: the run's novelties are $(novelties "$amount") (rows|contracts)"
  after=$(query "select count(*) from nm_noved")
  [ "$after" = $((before + contracts)) ] || fail "$where: nm_noved went from $before to $after rows"
  if [ "$engine" = sqlite ]; then
    check=$(sqlite3 "$db" "PRAGMA integrity_check")
    [ "$check" = ok ] || fail "$where: integrity check: $check"
  fi
  # The second server either wrote the save anew or found it committed by its token.
  resent=$(grep -c "save user=SUPERV company=1 rows=$contracts" "$work/server-second.log" || true)
  [ "$resent" = "$sent_before" ] && how="committed before the kill, found by its token" || how="never committed, sent again"
  sent_before=$resent
  echo "killed the first server $where: the capture finished on the second ($how), $contracts novelties saved once"
  amount=$((amount + 1000))
  start_server first
done
echo "kill -9 of a server mid-save on $engine: the other finished it, nothing lost, nothing doubled"

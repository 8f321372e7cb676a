#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# orvane-capture killed with SIGKILL while it works on a large company: during include
# all, early in the save and late in it, on SQLite or on the throwaway PostgreSQL
# cluster. After each kill the database holds none or all of that run's novelties, a
# SQLite file passes its integrity check, and the next run, left alone, saves exactly
# one novelty per contract (a contract captured again gets a second novelty, as when two
# clerks capture it, so each run has an amount of its own). Where to kill comes from an uninterrupted first run's
# timings, counted from the line the capture prints as the step before ends.
set -euo pipefail
bin=$1
engine=$2
contracts=20000
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
pid=
finish() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  e2e_cleanup "$work"
}
trap finish EXIT
[ -x "$bin/orvane-capture" ] || { echo "$bin/orvane-capture is not built"; exit 1; }
# Seven runs over 20,000 contracts take minutes under AddressSanitizer, near the timeout.
e2e_skip_under_asan "$bin" "seven captures of $contracts contracts take minutes there"

password='Corte#Brusco7'
printf '[users]\ncodes=SUPERV\n[SUPERV]\nname=Supervisora\ntype=D\npassword=%s\n' "$password" >"$work/users.ini"
e2e_empty_database "$bin" "$engine" "$work"
"$bin/orvane-db" generate "$db" --contracts "$contracts" --settings "$work/users.ini" >/dev/null

# novelties AMOUNT: the novelties of the generated company's BONIFICACIÓN (20) for
# AMOUNT as "rows|contracts", one line per payment date; empty when there are none.
novelties() {
  query "select count(*) || '|' || count(distinct nro_cont) from nm_noved where cod_empr = 1 and cod_conc = 20
         and val_cuot = $1 group by fec_pago"
}

# start_capture OUT AMOUNT: the capture on an X server of its own, in the background; sets
# $pid to the capture's own process (not xvfb-run's) and $runner to xvfb-run's. Each run
# adds a novelty per contract beside those of the runs before it, on purpose: the
# duplicates are saved all the same.
start_capture() {
  rm -f "$work/capture.pid"
  echo "$password" | env -u QT_QPA_PLATFORM timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c 'echo $$ >"$0/capture.pid"; exec "$@"' "$work" \
    "$bin/orvane-capture" --protocol "$engine" --alias "$capture_db" --user SUPERV --password-stdin --locale es_CO \
    --report=plain --concept BONIF --amount "$2" --duplicates=save >"$1" 2>&1 &
  runner=$!
  until [ -s "$work/capture.pid" ]; do
    kill -0 "$runner" 2>/dev/null || { cat "$1"; echo "the capture did not start"; exit 1; }
    sleep 0.02
  done
  pid=$(cat "$work/capture.pid")
}

# finish_capture OUT: waits for the run; sets $rc.
finish_capture() {
  rc=0
  wait "$runner" || rc=$?
  pid=
  cat "$1"
}

# seconds OUT STEP: the time the run printed for STEP ("include all", "save").
seconds() {
  sed -n "s/^$2: \([0-9.]*\) s$/\1/p" "$1"
}

# A killed client's server process may still hold its transaction for a moment; what
# the database holds is settled once it is gone.
settle() {
  [ "$engine" = postgresql ] || return 0
  for _ in $(seq 200); do
    [ "$(query "select count(*) from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid()")" = 0 ] &&
      return 0
    sleep 0.05
  done
  echo "the killed capture's server process did not end"
  exit 1
}

check_file() {
  [ "$engine" = sqlite ] || return 0
  local check
  check=$(sqlite3 "$db" "PRAGMA integrity_check")
  [ "$check" = ok ] || { echo "$1: integrity check: $check"; exit 1; }
}

# A run left alone saves one novelty per contract, and nothing but those.
start_capture "$work/first.out" 1000
finish_capture "$work/first.out"
[ "$rc" = 0 ] || { echo "the uninterrupted run exited $rc"; exit 1; }
grep -q "^$contracts novelties saved$" "$work/first.out"
[ "$(novelties 1000)" = "$contracts|$contracts" ] || { echo "after the uninterrupted run: $(novelties 1000)"; exit 1; }
include=$(seconds "$work/first.out" "include all")
save=$(seconds "$work/first.out" save)
echo "include all $include s, save $save s"

# kill_at LINE TIMING FRACTION: a fresh run killed FRACTION of TIMING seconds after it
# printed LINE; false when it ended first (its novelties are then deleted again).
kill_at() {
  settle # a run killed before this one may still be ending on the server
  query "delete from nm_noved" >/dev/null
  out="$work/killed.out"
  start_capture "$out" 1000
  for _ in $(seq 3000); do
    grep -q "$1" "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  sleep "$(awk -v t="$2" -v f="$3" 'BEGIN { print t * f }')"
  # How far the save got, as the bytes SQLite had logged: for the record only.
  logged=
  if [ "$engine" = sqlite ]; then logged=" ($(stat -c %s "$db-wal" 2>/dev/null || echo 0) bytes in the log)"; fi
  # A run that has just ended may still be there to take the signal, unharmed.
  kill -9 "$pid" 2>/dev/null || true
  finish_capture "$out" >/dev/null
  [ "$rc" = 0 ] && return 1
  [ "$rc" = 137 ] || { cat "$out"; echo "the run exited $rc, not by the kill"; exit 1; }
}

# where | the line printed as the step before it ends | its timing | fraction
points=(
  "during include all|^concept: |$include|0.5"
  "early in the save|^saving$|$save|0.1"
  "late in the save|^saving$|$save|0.7"
)
for point in "${points[@]}"; do
  IFS='|' read -r where line timing fraction <<<"$point"
  # A run quicker than the first may end before its kill, or pass the step the kill
  # aimed at (on a busy machine timings swing): aim earlier and again.
  for attempt in 1 2 3 4 5 6; do
    if kill_at "$line" "$timing" "$fraction"; then
      [ "$line" = "^concept: " ] && grep -q "^include all: " "$out" || break
      missed="the kill came after include all ended"
    else
      missed="the run ended before its kill"
    fi
    [ "$attempt" -lt 6 ] || { echo "$where: $missed, at every try"; exit 1; }
    fraction=$(awk -v f="$fraction" 'BEGIN { print f / 2 }')
    echo "$where: $missed; again at $fraction of $timing s"
  done
  settle
  check_file "$where"
  left=$(novelties 1000)
  case "$left" in
    "") outcome=none all=0 ;;
    "$contracts|$contracts") outcome=all all=1 ;;
    *) echo "$where: part of a run saved: $left (rows|contracts)"; exit 1 ;;
  esac

  start_capture "$work/next.out" 2000
  finish_capture "$work/next.out" >/dev/null
  [ "$rc" = 0 ] || { cat "$work/next.out"; echo "$where: the next run exited $rc"; exit 1; }
  grep -Eq "^$contracts novelties saved(, already saved ones saved again as asked)?$" "$work/next.out"
  check_file "after $where"
  [ "$(novelties 2000)" = "$contracts|$contracts" ] || { echo "$where, then a run: $(novelties 2000) (rows|contracts)"; exit 1; }
  [ "$(novelties 1000)" = "$left" ] || { echo "$where: the killed run's novelties changed to $(novelties 1000)"; exit 1; }
  total=$(((1 + all) * contracts))
  [ "$(query "select count(*) from nm_noved")" = "$total" ] || { echo "$where: nm_noved holds $(query "select count(*) from nm_noved")"; exit 1; }
  echo "killed $where$logged: $outcome of the run's novelties saved; the next run saved $contracts, one per contract"
done
echo "kill -9 mid-capture on $engine: nothing lost, nothing doubled"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# orvane-capture whose save loses the answer to its COMMIT (a relay in front of the
# throwaway PostgreSQL cluster breaks the connection there and then refuses every
# connection): the run says the outcome is unknown and exits 3, never "0 novelties
# saved". Run again, straight to the server, it first says what became of that save,
# as the database holds it, then makes its own capture: each run's novelties are saved
# once, whether the lost COMMIT had committed or not.
set -euo pipefail
bin=$1
contracts=3000
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
relay_pid=
finish() {
  if [ -n "$relay_pid" ]; then kill "$relay_pid" 2>/dev/null || true; fi
  e2e_cleanup "$work"
}
trap finish EXIT
[ -x "$bin/orvane-pg-relay" ] || { echo "$bin/orvane-pg-relay is not built"; exit 1; }

password='Sin#Respuesta4'
printf '[users]\ncodes=SUPERV\n[SUPERV]\nname=Supervisora\ntype=D\npassword=%s\n' "$password" >"$work/users.ini"
e2e_empty_database "$bin" postgresql "$work"
"$bin/orvane-db" generate "$db" --contracts "$contracts" --settings "$work/users.ini" >/dev/null

mkfifo "$work/relay.in"
"$bin/orvane-pg-relay" <"$work/relay.in" >"$work/relay.out" &
relay_pid=$!
exec 3>"$work/relay.in"
until [ -s "$work/relay.out" ]; do sleep 0.02; done
relay_port=$(head -n 1 "$work/relay.out")
through_relay="$capture_db host=127.0.0.1 port=$relay_port sslmode=disable gssencmode=disable"

# capture ALIAS AMOUNT OUT [ARM]: one run; sets $rc. Each run captures every contract
# again on purpose (an amount of its own), so it saves the duplicates all the same. With ARM, the relay is armed
# with it once the run has logged in and chosen its concept, so that the fault falls
# on the save's COMMIT and not on the login's.
capture() {
  rc=0
  # Emptied before the run starts: its own redirection is made only once its process
  # is under way, and until then the wait below would find the last run's "concept: "
  # and arm the relay for this run's login.
  : >"$3"
  echo "$password" | env -u QT_QPA_PLATFORM timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/orvane-capture" --protocol postgresql --alias "$1" --user SUPERV --password-stdin --locale es_CO --report=plain \
    --concept BONIF --amount "$2" --duplicates=save >"$3" 2>&1 &
  local runner=$!
  if [ -n "${4:-}" ]; then
    until grep -q "^concept: " "$3"; do
      kill -0 "$runner" 2>/dev/null || break
      sleep 0.01
    done
    echo "arm $4" >&3
  fi
  wait "$runner" || rc=$?
}

# The novelties of amount AMOUNT as "rows|contracts".
novelties() {
  query "select count(*) || '|' || count(distinct nro_cont) from nm_noved where cod_empr = 1 and cod_conc = 20 and val_cuot = $1"
}

# fault | amount lost | what the database holds of it | what the next run says of it
cases=(
  "drop-commit-reply|1000|$contracts|^earlier run: its save is in the database, $contracts novelties$"
  "drop-commit|3000|0|^earlier run: $contracts novelties never saved, dropped$"
)
for c in "${cases[@]}"; do
  IFS='|' read -r fault amount held said <<<"$c"
  echo "refuse off" >&3
  capture "$through_relay" "$amount" "$work/lost.out" "$fault refuse"
  cat "$work/lost.out"
  [ "$rc" = 3 ] || { echo "$fault: the run exited $rc, not 3"; exit 1; }
  grep -q "^outcome unknown: $contracts novelties may or may not be saved" "$work/lost.out"
  if grep -q "novelties saved" "$work/lost.out"; then echo "$fault: a count of saved novelties was reported"; exit 1; fi
  [ "$(novelties "$amount")" = "$held|$([ "$held" = 0 ] && echo 0 || echo "$contracts")" ] ||
    { echo "$fault: the database holds $(novelties "$amount")"; exit 1; }

  next=$((amount + 1000))
  capture "$capture_db" "$next" "$work/next.out"
  cat "$work/next.out"
  [ "$rc" = 0 ] || { echo "$fault: the next run exited $rc"; exit 1; }
  grep -q "$said" "$work/next.out" || { echo "$fault: the next run did not say what became of the lost save"; exit 1; }
  grep -q "^$contracts novelties saved" "$work/next.out"
  [ "$(novelties "$amount")" = "$held|$([ "$held" = 0 ] && echo 0 || echo "$contracts")" ] ||
    { echo "$fault: the lost save's novelties are now $(novelties "$amount")"; exit 1; }
  [ "$(novelties "$next")" = "$contracts|$contracts" ] || { echo "$fault: the next run saved $(novelties "$next")"; exit 1; }

  # Settled: a third run has nothing to say of it.
  capture "$capture_db" "$((next + 1))" "$work/third.out"
  [ "$rc" = 0 ] || { cat "$work/third.out"; echo "$fault: the third run exited $rc"; exit 1; }
  if grep -q "^earlier run" "$work/third.out"; then cat "$work/third.out"; echo "$fault: settled twice"; exit 1; fi
  echo "$fault: reported unknown (exit 3); the next run said it as the database holds it; each novelty saved once"
done
echo quit >&3
wait "$relay_pid" || true
relay_pid=
echo "a lost COMMIT and orvane-capture run again: nothing lost, nothing doubled"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A PostgreSQL cluster of one test's own, which it may stop and start again:
#   private_pg.sh start DIR    -> prints a connection string
#   private_pg.sh stop DIR     (immediate: as if the server died)
#   private_pg.sh resume DIR
#   private_pg.sh destroy DIR
set -euo pipefail
cmd=$1
dir=$2
initdb=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1)
[ -n "$initdb" ] || { echo "no PostgreSQL server binaries" >&2; exit 3; }
bin=$(dirname "$initdb")
run=()
[ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
start_server() {
  "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $(cat "$dir/port") -k $dir -c fsync=off" start >/dev/null
}
# A free port below the kernel's ephemeral range (32768 and up), where no outgoing
# connection of a busy test run can take it between the check and the bind.
pick_port() {
  local port=$((20000 + RANDOM % 12000))
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port" | "${run[@]}" tee "$dir/port" >/dev/null
}
case $cmd in
  start)
    mkdir -p "$dir"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    "${run[@]}" "$bin/initdb" -D "$dir/data" -U orvane -A trust -E UTF8 --no-sync >"$dir/initdb.log" 2>&1
    # Another cluster of a parallel test may still take the port first: try a few.
    for attempt in 1 2 3 4 5; do
      pick_port
      if start_server; then break; fi
      [ "$attempt" -lt 5 ] || { cat "$dir/server.log" >&2; exit 1; }
    done
    echo "host=127.0.0.1 port=$(cat "$dir/port") user=orvane dbname=postgres connect_timeout=5"
    ;;
  stop) "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null ;;
  resume) start_server ;;
  destroy)
    "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
esac

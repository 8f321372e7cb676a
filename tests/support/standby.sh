#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A hot standby of a PostgreSQL cluster, for one test:
#   standby.sh start DIR HOST PORT -> prints "host=127.0.0.1 port=N"
#   standby.sh stop DIR
# Copied from the primary as it is now (pg_basebackup), so the test's database is
# there too; the primary must trust replication from 127.0.0.1, as initdb's does.
set -euo pipefail
cmd=$1
dir=$2
initdb=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1)
[ -n "$initdb" ] || { echo "no PostgreSQL server binaries" >&2; exit 3; }
bin=$(dirname "$initdb")
run=()
[ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
case $cmd in
  start)
    host=$3 primary=$4
    mkdir -p "$dir"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    "${run[@]}" "$bin/pg_basebackup" -h "$host" -p "$primary" -U orvane -D "$dir/data" -R -X stream -c fast >"$dir/basebackup.log" 2>&1 \
      || { cat "$dir/basebackup.log" >&2; exit 1; }
    for attempt in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 12000))
      while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
      if "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c hot_standby=on -c max_connections=400" start >/dev/null; then
        break
      fi
      [ "$attempt" -lt 5 ] || { tail -n 20 "$dir/server.log" >&2; exit 1; }
    done
    echo "host=127.0.0.1 port=$port"
    ;;
  stop) "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true ;;
esac

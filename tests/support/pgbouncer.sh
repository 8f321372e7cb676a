#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Debian's pgbouncer in front of a PostgreSQL server, for one test:
#   pgbouncer.sh start DIR MODE HOST PORT [USER...] -> prints "host=127.0.0.1 port=N"
#   pgbouncer.sh stop DIR
# MODE is session or transaction. The user orvane and every USER are let through
# without a password (the cluster behind trusts them). In transaction mode one server connection per
# database and user, so that every client shares it, as in a busy office.
set -euo pipefail
cmd=$1
dir=$2
run=()
[ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --) # pgbouncer refuses to run as root
case $cmd in
  start)
    mode=$3 host=$4 upstream=$5
    pool=5
    [ "$mode" = transaction ] && pool=1
    command -v pgbouncer >/dev/null || [ -x /usr/sbin/pgbouncer ] || { echo "pgbouncer is not installed" >&2; exit 3; }
    mkdir -p "$dir"
    chmod 755 "$dir"
    port=$((20000 + RANDOM % 12000))
    while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    echo '"orvane" ""' >"$dir/users.txt"
    for user in "${@:6}"; do printf '"%s" ""\n' "$user" >>"$dir/users.txt"; done
    cat >"$dir/pgbouncer.ini" <<INI
[databases]
* = host=$host port=$upstream
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = trust
auth_file = $dir/users.txt
pool_mode = $mode
default_pool_size = $pool
max_client_conn = 50
server_reset_query =
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
    [ "$(id -u)" -eq 0 ] && chown -R postgres: "$dir"
    "${run[@]}" /usr/sbin/pgbouncer -d "$dir/pgbouncer.ini"
    for _ in $(seq 50); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      sleep 0.1
    done
    echo "host=127.0.0.1 port=$port"
    ;;
  stop)
    [ -f "$dir/pgbouncer.pid" ] && kill "$(cat "$dir/pgbouncer.pid")" 2>/dev/null || true
    for _ in $(seq 50); do
      [ -f "$dir/pgbouncer.pid" ] || break
      sleep 0.1
    done
    ;;
esac

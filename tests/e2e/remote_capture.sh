#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The capture through orvane-server, on SQLite or on the throwaway PostgreSQL cluster
# behind it: the clerk's program holds no database alias, user or password. First on
# loopback without TLS, then over TLS with a CA made here; a client that trusts another
# CA is refused, and a server without TLS will not listen beyond loopback. Each run
# saves what the in-process capture saves (18 saved, 7 refused), once.
set -euo pipefail
bin=$1
engine=$2
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
server_role=
drop_server_role() {
  [ -n "$server_role" ] && psql "$ORVANE_TEST_PG" -qc "DROP ROLE IF EXISTS $server_role" >/dev/null 2>&1 || true
}
trap 'stop_server; e2e_cleanup "$work"; drop_server_role' EXIT
[ -x "$bin/orvane-server" ] || { echo "$bin/orvane-server is not built"; exit 1; }

cat >"$work/users.ini" <<'INI'
[users]
codes=SUPERV
[SUPERV]
name=Supervisor
type=D
password=Prueba#Servidor3
INI
e2e_database "$bin" "$engine" "$work" "$work/users.ini"
# On PostgreSQL the server logs in with a role of its own, given its rights by grant
# --server, as README's office does; the clerks have none.
server_db=$db
if [ "$engine" = postgresql ]; then
  server_role="${E2E_ROLE}_server"
  psql "$ORVANE_TEST_PG" -qc "CREATE ROLE $server_role LOGIN" >/dev/null
  "$bin/orvane-db" grant "$db" "$server_role" --server >/dev/null
  server_db="$ORVANE_TEST_PG dbname=$E2E_PGDB user=$server_role"
  # A login role that was given nothing reads no table; the server's reads them.
  psql "$ORVANE_TEST_PG" -qc "CREATE ROLE ${server_role}_x LOGIN" >/dev/null
  rc=0
  psql "$ORVANE_TEST_PG dbname=$E2E_PGDB user=${server_role}_x" -Atc "select count(*) from gn_usuar" >/dev/null 2>&1 || rc=$?
  psql "$ORVANE_TEST_PG" -qc "DROP ROLE ${server_role}_x" >/dev/null
  [ "$rc" -ne 0 ] || { echo "FAIL: a role given nothing read gn_usuar"; exit 1; }
  [ "$(psql "$server_db" -Atc "select count(*) from gn_usuar")" -ge 1 ] || { echo "FAIL: the server's role cannot read gn_usuar"; exit 1; }
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_server ARGS...: starts orvane-server on a free port ($port), waits until it listens.
start_server() {
  port=$(free_port)
  "$bin/orvane-server" --database "$server_db" --listen "127.0.0.1:$port" "$@" 2>"$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$work/server.log" && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "orvane-server did not start:"; cat "$work/server.log"; exit 1
}

# capture ARGS...: one capture of BONIF through the server; sets $out and $rc.
capture() {
  rc=0
  out=$(echo 'Prueba#Servidor3' | env -u QT_QPA_PLATFORM timeout 90 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/orvane-capture" --protocol orvane --server "127.0.0.1:$port" "$@" --user SUPERV --password-stdin \
    --locale es_CO --report=plain --concept BONIF --amount 150000 2>&1) || rc=$?
  echo "$out"
}

saved() { query "select count(*) from nm_noved where act_usua = 'SUPERV'"; }

fail() { echo "FAIL: $*"; echo "--- server log"; cat "$work/server.log"; exit 1; }

# On loopback, no TLS: the server says so, and the capture saves as in-process.
start_server
grep -q "loopback only and without TLS" "$work/server.log" || fail "the server did not say it listens without TLS"
capture
[ "$rc" -eq 0 ] || fail "capture exited $rc"
grep -q "18 novelties saved" <<<"$out" && grep -q "7 contracts refused" <<<"$out" || fail "not 18 saved and 7 refused"
[ "$(saved)" = 18 ] || fail "nm_noved holds $(saved) rows of SUPERV"
grep -q "login user=SUPERV" "$work/server.log" || fail "no login line"
grep -q "save user=SUPERV company=1 rows=18" "$work/server.log" || fail "no save line with its rows"
! grep -q "Prueba#Servidor3" "$work/server.log" || fail "the password reached the log"
# A wrong password is refused by the server and logged, the row count unchanged.
rc=0
out=$(echo 'mala' | env -u QT_QPA_PLATFORM timeout 90 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$bin/orvane-capture" --protocol orvane --server "127.0.0.1:$port" --user SUPERV --password-stdin \
  --concept BONIF --amount 150000 2>&1) || rc=$?
[ "$rc" -ne 0 ] && grep -q "Usuario o contraseña incorrectos" <<<"$out" || fail "a wrong password was not refused: $out"
grep -q "login refused user=SUPERV" "$work/server.log" || fail "no refused-login line"
stop_server

# Without TLS the server refuses any address but loopback.
rc=0
"$bin/orvane-server" --database "$server_db" --listen "0.0.0.0:$(free_port)" 2>"$work/refusal.log" || rc=$?
[ "$rc" -eq 2 ] && grep -q "loopback" "$work/refusal.log" || fail "listened beyond loopback without TLS ($rc)"

# Over TLS: a CA, a server certificate for 127.0.0.1, and another CA the client may trust.
query "delete from nm_noved" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvane test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$work/san.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/san.ext" -out "$work/server.pem" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another CA" \
  -keyout "$work/other.key" -out "$work/other.pem" 2>/dev/null
start_server --tls-cert "$work/server.pem" --tls-key "$work/server.key"
grep -q "over TLS" "$work/server.log" || fail "the server did not say it listens over TLS"
capture --ca "$work/other.pem"
[ "$rc" -ne 0 ] || fail "a server certificate of another CA was accepted"
[ "$(saved)" = 0 ] || fail "something was saved through an untrusted server"
capture --ca "$work/ca.pem"
[ "$rc" -eq 0 ] || fail "capture over TLS exited $rc"
grep -q "18 novelties saved" <<<"$out" && grep -q "7 contracts refused" <<<"$out" || fail "over TLS: not 18 saved and 7 refused"
[ "$(saved)" = 18 ] || fail "over TLS nm_noved holds $(saved) rows of SUPERV"
stop_server
grep -q "stopped" "$work/server.log" || fail "SIGTERM did not stop the server in order"
echo "remote capture on $engine: passed"

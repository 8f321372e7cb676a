# SPDX-License-Identifier: Apache-2.0
# Shared by the end-to-end scripts: a fresh demo database on SQLite or on the
# throwaway PostgreSQL cluster of scripts/test.
# shellcheck shell=bash

# e2e_empty_database BIN ENGINE WORK: creates every table; sets $db (what orvane-db
# works on), $capture_db (what the programs of the direct mode log in to), $clerk_db
# (a clerk's role of the direct mode) and defines query SQL (one value per line). On
# PostgreSQL, as the README sets it up: the database belongs to an owner role, which
# creates the schema; the server's role is given its rights by grant --server, and the
# direct mode logs in with it, as orvane-server does; a clerks' role given grant's
# rights cannot check a password, so no clerk logs in through it. PostgreSQL without a
# cluster skips the test (77).
e2e_empty_database() {
  local bin=$1 engine=$2 work=$3
  # The programs' journals of unsaved work go to the test's own folder, not the user's.
  export XDG_STATE_HOME="$work/state"
  if [ "$engine" = postgresql ]; then
    if [ -z "${ORVANE_TEST_PG:-}" ]; then
      echo "PostgreSQL skipped: ORVANE_TEST_PG is not set (scripts/test starts a cluster and sets it)"
      exit 77
    fi
    E2E_PGDB="orvane_e2e_$$"
    E2E_ROLE="orvane_e2e_$$"
    psql "$ORVANE_TEST_PG" -q -c "CREATE ROLE ${E2E_ROLE}_owner LOGIN" -c "CREATE ROLE ${E2E_ROLE}_captura NOLOGIN" \
      -c "CREATE ROLE ${E2E_ROLE}_clerk LOGIN IN ROLE ${E2E_ROLE}_captura" -c "CREATE ROLE ${E2E_ROLE}_servidor LOGIN" \
      -c "CREATE DATABASE $E2E_PGDB OWNER ${E2E_ROLE}_owner" >/dev/null
    db="$ORVANE_TEST_PG dbname=$E2E_PGDB user=${E2E_ROLE}_owner"
    capture_db="$ORVANE_TEST_PG dbname=$E2E_PGDB user=${E2E_ROLE}_servidor"
    clerk_db="$ORVANE_TEST_PG dbname=$E2E_PGDB user=${E2E_ROLE}_clerk"
    query() { psql "$ORVANE_TEST_PG dbname=$E2E_PGDB" -Atc "$1"; }
  else
    db="$work/demo.db"
    capture_db=$db
    clerk_db=$db
    query() { sqlite3 "$db" "$1"; }
  fi
  "$bin/orvane-db" create "$db" >/dev/null
  if [ "$engine" = postgresql ]; then
    "$bin/orvane-db" grant "$db" "${E2E_ROLE}_captura" >/dev/null
    "$bin/orvane-db" grant "$db" "${E2E_ROLE}_servidor" --server >/dev/null
  fi
}

# e2e_database BIN ENGINE WORK SETTINGS: the same, seeded with the demo companies.
e2e_database() {
  e2e_empty_database "$1" "$2" "$3"
  "$1/orvane-db" seed-demo "$db" --settings "$4" >/dev/null
}

# Drops what e2e_database made, and the work folder.
e2e_cleanup() {
  if [ -n "${E2E_PGDB:-}" ]; then
    psql "$ORVANE_TEST_PG" -qc "DROP DATABASE IF EXISTS $E2E_PGDB WITH (FORCE)" >/dev/null 2>&1 || true
    psql "$ORVANE_TEST_PG" -q -c "DROP ROLE IF EXISTS ${E2E_ROLE}_clerk" -c "DROP ROLE IF EXISTS ${E2E_ROLE}_captura" \
      -c "DROP ROLE IF EXISTS ${E2E_ROLE}_servidor" -c "DROP ROLE IF EXISTS ${E2E_ROLE}_owner" >/dev/null 2>&1 || true
  fi
  rm -rf "$1"
}

# nomina_settings FILE PASSWORD: demo users of one clerk, NOMINA, with PASSWORD.
nomina_settings() {
  printf '[users]\ncodes=NOMINA\n[NOMINA]\nname=Auxiliar\ntype=N\npassword=%s\n' "$2" >"$1"
}

# e2e_skip_under_asan BIN WHY: ends the test as skipped (77) when BIN's programs are built
# with AddressSanitizer.
e2e_skip_under_asan() {
  # grep reads all of ldd's output: with -q it could stop early, ldd die of SIGPIPE and,
  # under pipefail, the test run unskipped.
  if ldd "$1/orvane" | grep libasan >/dev/null; then
    echo "skipped under AddressSanitizer: $2"
    exit 77
  fi
}

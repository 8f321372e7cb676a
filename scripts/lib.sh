# SPDX-License-Identifier: Apache-2.0
# Shared by scripts/demo and scripts/test: packages, build, throwaway PostgreSQL.
# shellcheck shell=bash

# Debian packages that building and running the application needs (scripts/demo):
# the compiler, Qt, the database client libraries, gRPC and protobuf for the protocol
# of orvane-server, and Xvfb for a machine without a display.
ORVANE_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  libqt6svg6                                           # draws the window's SVG icon
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n   # Linguist tools and Qt's own catalogs
  libsqlite3-dev sqlite3
  libpq-dev
  libsodium-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc   # orvane-server's protocol
  xvfb xauth fonts-dejavu-core fonts-liberation2
)

# What scripts/test adds: GoogleTest and Google Benchmark, the PostgreSQL server
# binaries for the throwaway clusters and the pooler put in front of them, clang for
# the fuzzers, gdb and binutils for the tests that look into processes and binaries,
# dpkg-dev for cpack, desktop-file-utils for the check of the menu entry it packs,
# x11-utils (xwininfo) for the end-to-end tests that wait for a window to be shown and
# clang-format-14 for the check of the sources' format (one version: versions differ).
ORVANE_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql pgbouncer
  clang libclang-rt-dev
  gdb binutils dpkg-dev desktop-file-utils
  x11-utils
  clang-format-14
)

# What scripts/package adds: debhelper to build the Debian packages from debian/ and
# lintian to check them; scripts/package-check adds mmdebstrap for its clean root.
ORVANE_PACKAGING_PACKAGES=(debhelper dpkg-dev lintian)
ORVANE_CLEAN_ROOT_PACKAGES=(mmdebstrap)

orvane_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=() p
  for p in "${ORVANE_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    orvane_as_root apt-get update -qq
    _without_main_cluster orvane_as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Runs "$@" (an install) so that Debian's PostgreSQL packages leave no cluster of
# their own running: the tests start throwaway ones (pg_start), and a cluster on port
# 5432 started at every boot is not what a developer asked for. Debian's postinst
# creates 15/main unless createcluster.conf says otherwise; the setting is there only
# for the install. A cluster that appears anyway is stopped and kept from starting.
_without_main_cluster() {
  local conf_dir=/etc/postgresql-common/createcluster.d
  local conf=$conf_dir/orvane-no-main-cluster.conf before after cluster rc=0
  before=$(_pg_clusters)
  orvane_as_root mkdir -p "$conf_dir"
  echo "create_main_cluster = false" | orvane_as_root tee "$conf" >/dev/null
  "$@" || rc=$?
  orvane_as_root rm -f "$conf"
  after=$(_pg_clusters)
  for cluster in $after; do
    grep -qxF "$cluster" <<<"$before" && continue
    echo "Stopping and disabling the PostgreSQL cluster ${cluster/:/\/} that the install created"
    orvane_as_root pg_ctlcluster "${cluster%%:*}" "${cluster#*:}" stop 2>/dev/null || true
    echo manual | orvane_as_root tee "/etc/postgresql/${cluster%%:*}/${cluster#*:}/start.conf" >/dev/null
  done
  return "$rc"
}

# The system's PostgreSQL clusters as VERSION:NAME, one a line.
_pg_clusters() {
  command -v pg_lsclusters >/dev/null || return 0
  pg_lsclusters -h 2>/dev/null | awk '{ print $1 ":" $2 }'
}

# build_preset PRESET [CMAKE_ARGS...]: configure (the arguments override the preset's
# cache variables) and build.
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
}

# Starts a PostgreSQL cluster of its own on 127.0.0.1 in a temporary folder and
# exports ORVANE_TEST_PG, a connection string for it. The cluster runs as an
# unprivileged user (PostgreSQL refuses root); pg_stop removes it again.
pg_start() {
  local initdb
  initdb=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1)
  [ -n "$initdb" ] || { echo "PostgreSQL server binaries not found" >&2; return 1; }
  PG_BIN=$(dirname "$initdb")
  PG_DIR=$(mktemp -d /tmp/orvane-pg.XXXXXX)
  chmod 755 "$PG_DIR"
  PG_RUN=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$PG_DIR"
    PG_RUN=(runuser -u postgres --)
  fi
  # Below the kernel's ephemeral range (32768 and up), so no outgoing connection holds it.
  local port=$((20000 + RANDOM % 12000))
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  "${PG_RUN[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U orvane -A trust -E UTF8 --no-sync >"$PG_DIR/initdb.log" 2>&1
  "${PG_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $PG_DIR -c fsync=off -c max_connections=200" start >/dev/null
  export ORVANE_TEST_PG="host=127.0.0.1 port=$port user=orvane dbname=postgres"
  echo "PostgreSQL for the tests: throwaway cluster on 127.0.0.1:$port"
}

pg_stop() {
  [ -n "${PG_DIR:-}" ] || return 0
  "${PG_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
  PG_DIR=
}

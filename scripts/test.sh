#!/usr/bin/env bash
# Builds everything and runs every test, on SQLite and on PostgreSQL.
# PostgreSQL: uses EK_TEST_PG when set; otherwise starts the local test server (root or sudo) and
# points the tests at it. EK_NO_PG=1 runs the SQLite cases only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${EK_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"

if [ -z "${EK_TEST_PG:-}" ] && [ "${EK_NO_PG:-0}" != 1 ]; then
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root bash "$root/scripts/pg-test-server.sh" >/dev/null
  export EK_TEST_PG="Provider=PostgreSQL;Data Source=127.0.0.1;Port=${EK_PG_PORT:-5432};Initial Catalog=${EK_PG_DB:-ek_test};User ID=${EK_PG_USER:-ek_test};Password=${EK_PG_PASS:-ek_test_pw}"
fi

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"

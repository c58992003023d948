#!/usr/bin/env bash
# Installs what is needed, builds, creates the demo suite (SQLite) once, and starts the program on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${EK_BUILD_DIR:-$root/build}
demo=${EK_DEMO_DIR:-$root/demo}
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target exhibit-keeper ekadmin
[ -f "$demo/WardLINE.Cfg/WardLINE.ini" ] || "$build/tools/ekadmin" init-demo "$demo"
exec "$build/app/exhibit-keeper" --ini "$demo/WardLINE.Cfg/WardLINE.ini" "$@"

#!/usr/bin/env bash
# Configures and builds into build/ (Release with line tables, warnings as errors, the core and the
# screens as shared libraries: the builds of the desk and of the suite take far less time).
# TOLVANE_BUILD_DIR names another folder; TOLVANE_SANITIZE=1 builds with AddressSanitizer and
# UndefinedBehaviorSanitizer; TOLVANE_BUILD_BENCH=OFF leaves the benchmarks out. The folder is
# configured again whenever these options change.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TOLVANE_BUILD_DIR:-build}
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
         -DTOLVANE_WERROR=ON -DTOLVANE_SHARED_LIBS=ON
         "-DTOLVANE_SANITIZE=$([ -n "${TOLVANE_SANITIZE:-}" ] && echo ON || echo OFF)"
         "-DTOLVANE_BUILD_BENCH=${TOLVANE_BUILD_BENCH:-ON}")
stamp="$build_dir/.tolvane-options"
if [ ! -f "$build_dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
    cmake -S . -B "$build_dir" "${options[@]}" >/dev/null
    echo "${options[*]}" > "$stamp"
fi
cmake --build "$build_dir" -- -j"$(nproc)"

#!/usr/bin/env bash
# Fuzzes every parser of outside input for a while each: scripts/fuzz.sh [SECONDS] [TARGET...]
# (default 600 seconds, every target). Builds the targets with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/. New inputs that reach new code stay in
# build-fuzz/work/<target>/; with --merge they are folded into fuzz/corpus/<target>/ (keep them in
# git). A crash is written to fuzz/crashes/<target>/ and replayed by ./test from then on: keep it
# in git with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
merge=0
if [ "${1:-}" = "--merge" ]; then merge=1; shift; fi
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ini reply_buffer card_image csv pda_line data_card key_record)

scripts/deps.sh
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ -n "${missing:-}" ]; then
    sudo_=(); [ "$(id -u)" -ne 0 ] && sudo_=(sudo)
    "${sudo_[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_FUZZ=ON -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -- -j"$(nproc)"

status=0
for t in "${targets[@]}"; do
    mkdir -p "$build/work/$t" "fuzz/crashes/$t"
    echo "== fuzz_$t for ${seconds}s"
    if ! QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="fuzz/crashes/$t/" "$build/work/$t" "fuzz/corpus/$t" 2>&1 | tail -12; then
        status=1
    fi
    if [ "$merge" = 1 ]; then
        "$build/fuzz/fuzz_$t" -merge=1 "fuzz/corpus/$t" "$build/work/$t" 2>&1 | tail -1
    fi
done
exit $status

#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format (the version Debian ships) makes of it.
# scripts/check-format.sh --fix rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${sources[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/tolvane-format.$$; then
    grep -E '^[^ ].*: (error|warning)' /tmp/tolvane-format.$$ | sed 's/: .*//' | sort -u | sed 's/^/not formatted: /'
    rm -f /tmp/tolvane-format.$$
    echo "Run scripts/check-format.sh --fix"
    exit 1
fi
rm -f /tmp/tolvane-format.$$
echo "format: every source as clang-format writes it"

#!/usr/bin/env bash
# Builds the Debian package build/tolvane_<version>_amd64.deb from the build in build/ (made or
# brought up to date first) and checks it with lintian when that is installed.
# TOLVANE_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TOLVANE_BUILD_DIR:-build}

scripts/build.sh
(cd "$build_dir" && cpack -G DEB >/dev/null)
package=$(ls -t "$build_dir"/tolvane_*_amd64.deb | head -1)
echo "$package"
if command -v lintian >/dev/null; then
    # Errors fail the package; warnings are printed.
    lintian --fail-on error "$package"
fi

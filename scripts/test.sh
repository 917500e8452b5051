#!/usr/bin/env bash
# Builds Quillbox with its tests and runs them all, then the sanitizer build and the fuzzers
# (scripts/hardening.sh; QUILLBOX_SKIP_HARDENING=1 leaves that stage out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBOX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
if [ "${QUILLBOX_SKIP_HARDENING:-0}" != "1" ]; then
  bash "$root/scripts/hardening.sh"
fi

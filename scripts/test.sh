#!/usr/bin/env bash
# Builds Quillbox with its tests and runs them all, builds and checks the Debian package, cross-builds and tests
# the Windows program (scripts/windows.sh; QUILLBOX_SKIP_WINDOWS=1 leaves that stage out), then the sanitizer
# build and the fuzzers (scripts/hardening.sh; QUILLBOX_SKIP_HARDENING=1 leaves that stage out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBOX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" | tee "$build/ctest-summary.log"
# The Debian package, built and checked (files, dependencies, lintian) but not installed.
bash "$root/packaging/check-package.sh" "$build"
# The Windows program, cross-built and tested under Wine, its migration compared with this build's, its zip
# (QUILLBOX_SKIP_WINDOWS=1 leaves that stage out).
if [ "${QUILLBOX_SKIP_WINDOWS:-0}" != "1" ]; then
  bash "$root/scripts/windows.sh" "$build"
fi
if [ "${QUILLBOX_SKIP_HARDENING:-0}" != "1" ]; then
  bash "$root/scripts/hardening.sh"
fi
# The tests' own count last, where a reader of the log looks for it.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$build/ctest-summary.log" | tail -n 1)
failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
echo "tests: $((total - failed)) passed, $failed failed"

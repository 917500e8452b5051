#!/usr/bin/env bash
# windows.sh LINUX-BUILD-DIR
# The Windows stage of the tests: quillbox-cli.exe and the tests of the engine and the command line
# cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake, in build-windows/), the tests run under Wine
# (cmake/run-wine.sh; those that make no sense there report themselves skipped with their reason), the README's
# migration over real projects compared byte for byte with the Linux program (scripts/windows-migration.sh),
# and the zip quillbox-cli-VERSION-win64.zip checked for its files. Prints the time the stage took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=$(cd "$1" && pwd)
build=$root/build-windows
started=$(date +%s)
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_BUILD_TESTS=ON >/dev/null
# Wine's prefix is made once, before the build runs the test programs to list their tests.
"$root/cmake/run-wine.sh" cmd /c exit 0 >/dev/null 2>&1 || true
cmake --build "$build" -j"$(nproc)"
# No DLL beyond Windows' own.
x86_64-w64-mingw32-objdump -p "$build/tools/quillbox-cli.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
  grep -vxE 'kernel32\.dll|msvcrt\.dll|user32\.dll|advapi32\.dll|ws2_32\.dll|shell32\.dll|ntdll\.dll' &&
  fail "quillbox-cli.exe needs a DLL Windows does not have"
(cd "$build" && ctest --output-on-failure -j"$(nproc)") | tee "$build/ctest-summary.log"
grep -E '^[0-9]+% tests passed, 0 tests failed' "$build/ctest-summary.log" >/dev/null || fail "tests under Wine"
skipped=$(sed -n '/The following tests did not run:/,$p' "$build/ctest-summary.log" | grep -c '(Skipped)' || true)
echo "under Wine: $(grep -oE '[0-9]+ tests failed out of [0-9]+' "$build/ctest-summary.log"), $skipped skipped;" \
  "the reasons Windows gives:"
grep -oE '(not|skipped) on Windows: .*' "$build/Testing/Temporary/LastTest.log" | grep -v "exit 77" |
  LC_ALL=C sort | uniq -c

bash "$root/scripts/windows-migration.sh" "$linux_build/tools/quillbox-cli" "$build/tools/quillbox-cli.exe"

rm -f "$build"/quillbox-cli-*-win64.zip
(cd "$build" && cpack -G ZIP >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; fail "cpack -G ZIP"; }
zip=$(ls "$build"/quillbox-cli-*-win64.zip)
listed=$(cmake -E tar tf "$zip" | sed 's|^[^/]*/||' | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "LICENSE README.md class-units.txt quillbox-cli.exe " ] || fail "$zip holds $listed"
echo "package $(basename "$zip"): ok"
echo "windows stage: $(( $(date +%s) - started )) s"

#!/usr/bin/env bash
# The hardening stage of the tests, run by scripts/test.sh after the normal build and tests (set
# QUILLBOX_SKIP_HARDENING=1 to leave it out of a quick developer loop):
#   1. the whole project and its tests built with AddressSanitizer and UndefinedBehaviorSanitizer, and the
#      test suite run under them;
#   2. each libFuzzer target (clang) run for a bounded time from the project's own seeds and the real form
#      files beside the project, read where they are.
# Any sanitizer report, failing test or fuzzer finding fails the script. Findings are kept in
# build-fuzz/findings/ for reproduction: build-fuzz/fuzz/fuzz_<name> build-fuzz/findings/<file>.
#
# QUILLBOX_FUZZ_SECONDS sets the time of each fuzzer (default 60; the fuzzers run side by side).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${QUILLBOX_FUZZ_SECONDS:-60}
corpus=${QUILLBOX_CORPUS_DIR:-$root/../shared/corpus}

echo "== sanitizer build and tests"
sanitize="$root/build-sanitize"
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBOX_SANITIZE=ON -DQUILLBOX_BUILD_TESTS=ON \
  >/dev/null
cmake --build "$sanitize" -j"$jobs"
(cd "$sanitize" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

echo "== fuzzers, ${fuzz_seconds}s each"
fuzz="$root/build-fuzz"
cmake -S "$root" -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBOX_FUZZ=ON \
  -DQUILLBOX_BUILD_UI=OFF -DQUILLBOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$fuzz" -j"$jobs" --target fuzzers
rm -rf "$fuzz/seeds"
if [ -d "$corpus" ]; then
  "$fuzz/fuzz/quillbox-fuzz-seeds" "$fuzz/seeds" "$corpus"
  real_forms=("$corpus")
else
  "$fuzz/fuzz/quillbox-fuzz-seeds" "$fuzz/seeds"
  real_forms=()
fi
mkdir -p "$fuzz/findings"

# name, dictionary, seed folders
declare -A dict=([formtotext]=form [roundtrip]=form [texttoform]=text [unitfile]= [lazarusresource]=)
declare -A seeds=([formtotext]="form" [roundtrip]="form text" [texttoform]="text" [unitfile]="unit" [lazarusresource]=)
declare -A pid
for name in formtotext texttoform roundtrip unitfile lazarusresource; do
  work="$fuzz/corpus-$name"
  mkdir -p "$work"
  args=(-max_total_time="$fuzz_seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
        -artifact_prefix="$fuzz/findings/$name-")
  [ -n "${dict[$name]}" ] && args+=(-dict="$root/fuzz/${dict[$name]}.dict")
  dirs=("$work")
  for s in ${seeds[$name]}; do dirs+=("$fuzz/seeds/$s"); done
  case $name in formtotext|roundtrip|unitfile) dirs+=("${real_forms[@]}") ;; esac
  "$fuzz/fuzz/fuzz_$name" "${args[@]}" "${dirs[@]}" >"$fuzz/fuzz-$name.log" 2>&1 &
  pid[$name]=$!
done
failed=0
for name in "${!pid[@]}"; do
  if wait "${pid[$name]}"; then
    echo "fuzz_$name: $(grep -aoE 'stat::number_of_executed_units: *[0-9]+' "$fuzz/fuzz-$name.log" | grep -oE '[0-9]+$') inputs, no finding"
  else
    echo "fuzz_$name FAILED; the end of its log ($fuzz/fuzz-$name.log):"
    tail -n 40 "$fuzz/fuzz-$name.log"
    failed=1
  fi
done
exit "$failed"

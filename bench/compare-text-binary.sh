#!/usr/bin/env bash
# One generated 20 KB form swapped in memory (loaded from its bytes, its names replaced by the line pass, its
# new bytes made, as BM_SwapFormInMemory does) as the designer's text of the form against the binary form
# itself. Paired rounds: each round times both, each for a fixed span, taking turns at going first, and takes
# the ratio text/binary within the round; printed as median and range, with the median times as context.
#
# usage: bench/compare-text-binary.sh [BUILD_DIR]       (BUILD_DIR defaults to build-bench, made if needed)
# environment: ROUNDS=21 (paired rounds), SPAN=1 (seconds each side runs in a round)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
source "$root/bench/paired-rounds.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillbox-bench >/dev/null
bench="$build/bench/quillbox-bench"
rounds=${ROUNDS:-21}
span=${SPAN:-1}

# time_of ARG: the microseconds of one swap, text=ARG (0 binary, 1 text).
time_of() {
  "$bench" --benchmark_filter="^BM_SwapFormInMemory/text:$1\$" --benchmark_min_time="$span" \
    --benchmark_format=csv 2>/dev/null | awk -F, '/^"BM_SwapFormInMemory/ { print $3 }'
}

ratios=()
texts=()
binaries=()
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then
    t=$(time_of 1)
    b=$(time_of 0)
  else
    b=$(time_of 0)
    t=$(time_of 1)
  fi
  texts+=("$t")
  binaries+=("$b")
  ratios+=("$(awk -v t="$t" -v b="$b" 'BEGIN { printf "%.4f", t / b }')")
done
read -r ratio low high < <(stats "${ratios[@]}")
read -r text_median rest < <(stats "${texts[@]}")
read -r binary_median rest < <(stats "${binaries[@]}")
printf '| %-44s | %6s | %15s | %11s | %11s |\n' "20 KB form swapped in memory" "text/binary" "range" \
  "text median" "binary median"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "-------------" "-----------------" "-------------" \
  "---------------"
printf '| %-44s | %11.3f | %6.3f - %6.3f | %8.1f us | %10.1f us |\n' "as the designer's text / as binary ($rounds rounds)" \
  "$ratio" "$low" "$high" "$text_median" "$binary_median"

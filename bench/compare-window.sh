#!/usr/bin/env bash
# The window's run (quillbox-window-run: the real window, offscreen, Add All over the project's folder, the
# pairs taken from the catalogue, Finish, until the run ends) side by side with quillbox-cli swap over the same
# folder with the same pairs, both as whole processes (the window's start-up and its Add All are in its time).
# Paired rounds on fresh copies of a generated project (bench/paired-rounds.sh), taking turns at going first;
# the ratio window/command line taken within each round, printed as median and range with the median times
# and the window's peak memory.
#
# usage: bench/compare-window.sh [BUILD_DIR]               (BUILD_DIR defaults to build-bench, made if needed)
# environment: FORMS=2000 (form pairs), ROUNDS=9
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
forms=${FORMS:-2000}
rounds=${ROUNDS:-9}
source "$root/bench/paired-rounds.sh"

prepare time
cmake --build "$build" -j"$(nproc)" --target quillbox-window-run >/dev/null
window_run="$build/bench/quillbox-window-run"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

mapfile -t pairs < <("$make_project" --pairs)
pair_args=()
for pair in "${pairs[@]}"; do
  pair_args+=(--pair "$pair")
done

master=project
"$make_project" "$work/$master" "$forms"

# fresh: a working copy of the project, on the disk before the clock starts.
fresh() {
  rm -rf "$work/run"
  cp -a "$work/$master" "$work/run"
  sync
}

echo "$(nproc) processors; $forms form pairs; $rounds paired rounds a row, taking turns at going first;"
echo "A = the window's run (quillbox-window-run), B = quillbox-cli swap with the same pairs"
echo
paired_header
for backup in "" --backup; do
  # Each command works in the run folder, whose forms are all directly in it.
  window=("$window_run" $backup . "${pairs[@]}")
  cli_swap=("$build/tools/quillbox-cli" swap --quiet $backup "${pair_args[@]}" .)
  ratios=() a_times=() b_times=()
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      fresh
      a_s=$(timed_run /dev/null "${window[@]}")
      fresh
      b_s=$(timed_run /dev/null "${cli_swap[@]}")
    else
      fresh
      b_s=$(timed_run /dev/null "${cli_swap[@]}")
      fresh
      a_s=$(timed_run /dev/null "${window[@]}")
    fi
    a_times+=("$a_s")
    b_times+=("$b_s")
    ratios+=("$(awk -v a="$a_s" -v b="$b_s" 'BEGIN { printf "%.4f", a / b }')")
  done
  fresh
  peak=$(peak_run /dev/null "${window[@]}")
  read -r ratio low high < <(stats "${ratios[@]}")
  read -r a_med rest < <(stats "${a_times[@]}")
  read -r b_med rest < <(stats "${b_times[@]}")
  printf '| %-58s | %6.3f | %6.3f - %6.3f | %7.4f s | %7.4f s | %5.1f MB |\n' \
    "window against command line, $forms pairs${backup:+, $backup}" "$ratio" "$low" "$high" "$a_med" "$b_med" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
done

#!/usr/bin/env bash
# Peak memory of the preview, quillbox-cli swap --dry-run --diff (the diff written to a file), against the same
# dry run without the diff, over generated projects of several sizes (the shape of bench/compare-sed.sh's, with
# the ten pairs): a diff that is written as each pair is told keeps the peak of the run without it whatever
# the number of files. Each figure is the median of ROUNDS runs under /usr/bin/time; the ratio is taken within
# each round, as median and range.
#
# usage: bench/peak-diff.sh [BUILD_DIR]                  (BUILD_DIR defaults to build-bench, made if needed)
# environment: FORMS="100 1000 2000 10000" (form pairs), ROUNDS=3, JOBS (passed as --jobs when set),
# QUILLBOX_CLI=path (a quillbox-cli to measure instead of the one built in BUILD_DIR)
# The projects are written under $TMPDIR (or /tmp); they need about 80 MB per 1,000 form pairs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
sizes=(${FORMS:-100 1000 2000 10000})
rounds=${ROUNDS:-3}
source "$root/bench/paired-rounds.sh"

prepare time
trap 'rm -rf "$work"' EXIT

pair_args=()
while IFS= read -r pair; do
  pair_args+=(--pair "$pair")
done < <("$make_project" --pairs)
jobs_args=()
[ -n "${JOBS:-}" ] && jobs_args=(--jobs "$JOBS")

# The dry run writes nothing, so every run can use the same project.
fresh() { :; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "$(nproc) processors; ${JOBS:-default} jobs; $rounds rounds a row"
echo
echo "| form pairs | --dry-run peak | --dry-run --diff peak | diff / no diff | range | patch |"
echo "|---|---|---|---|---|---|"
for forms in "${sizes[@]}"; do
  rm -rf "$work/run"
  "$make_project" "$work/run" "$forms"
  plain=() with=() ratios=()
  for ((r = 0; r < rounds; r++)); do
    p=$(peak_run /dev/null "$cli" swap --dry-run "${jobs_args[@]}" "${pair_args[@]}" -- .)
    d=$(peak_run ../preview.patch "$cli" swap --dry-run --diff "${jobs_args[@]}" "${pair_args[@]}" -- .)
    plain+=("$p")
    with+=("$d")
    ratios+=("$(awk -v a="$d" -v b="$p" 'BEGIN { printf "%.4f", a / b }')")
  done
  read -r p_med rest < <(stats "${plain[@]}")
  read -r d_med rest < <(stats "${with[@]}")
  read -r ratio low high < <(stats "${ratios[@]}")
  printf '| %s | %s MB | %s MB | %.2f | %.2f - %.2f | %s MB |\n' "$forms" "$(mb "$p_med")" "$(mb "$d_med")" "$ratio" \
    "$low" "$high" "$(mb $(($(stat -c %s "$work/preview.patch") / 1024)))"
done

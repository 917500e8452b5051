#!/usr/bin/env bash
# Times the whole swap run (quillbox-cli swap: forms and units, every file flushed to the disk) over a generated
# project against `sed -i` with the same case-insensitive replacements over the project's units alone, and
# reports the peak memory of the run for projects of different sizes.
#
# usage: bench/compare-sed.sh [FORMS] [BUILD_DIR]      (FORMS defaults to 2000, BUILD_DIR to build-bench)
# The project is written under $TMPDIR (or /tmp); it needs about 150 MB per 2,000 forms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
forms=${1:-2000}
build=$(realpath -m "${2:-$root/build-bench}")
small=$((forms / 10 > 0 ? forms / 10 : 1))
runs=3

"$root/scripts/install-deps.sh" time eatmydata >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillbox-cli quillbox-make-project >/dev/null
cli="$build/tools/quillbox-cli"
make_project="$build/bench/quillbox-make-project"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

pair_args=()
sed_args=()
while IFS='=' read -r src dst; do
  pair_args+=(--pair "$src=$dst")
  sed_args+=(-e "s/$src/$dst/gI")  # plain letters: no character of a name means anything to sed
done < <("$make_project" --pairs)

# project NAME FORMS [FORM_BYTES]: a master copy that every run starts from.
project() {
  "$make_project" "$work/$1" "$2" ${3:+"$3"}
}

# fresh NAME: a working copy of the master, on the disk before the clock starts.
fresh() {
  rm -rf "$work/run"
  cp -a "$work/$1" "$work/run"
  sync
}

# timed OUT CMD...: runs CMD once in the working copy, leaving "seconds peak-kilobytes" in OUT. %M is the
# "Maximum resident set size" of time -v.
timed() {
  local out=$1
  shift
  (cd "$work/run" && /usr/bin/time -f '%e %M' -o "$out" "$@" >"$work/stdout")
}

# best NAME LABEL CMD...: the best time of $runs runs, each on a fresh copy, and their peak memory; prints a
# table row. CMD runs in the copy, so it names files by their names alone.
best() {
  local name=$1 label=$2
  shift 2
  local seconds="" peak="" s m
  for ((r = 0; r < runs; r++)); do
    fresh "$name"
    timed "$work/time" "$@"
    read -r s m <"$work/time"
    if [ -z "$seconds" ] || awk -v a="$s" -v b="$seconds" 'BEGIN { exit !(a < b) }'; then seconds=$s; fi
    if [ -z "$peak" ] || [ "$m" -gt "$peak" ]; then peak=$m; fi
  done
  printf '| %-66s | %8s s | %8s MB |\n' "$label" "$seconds" "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
}

# names NAME EXT: the files of a project with that extension.
names() { (cd "$work/$1" && ls -- *."$2"); }

echo "generating $forms form pairs (forms of ~20 KB, units of ~50 KB) ..."
project big "$forms"
project small "$small"
project large "$small"
"$make_project" "$work/large-one" 1 $((10 << 20)) $((2 << 20))
mv "$work/large-one/Form0001.dfm" "$work/large/Form9999.dfm"
mv "$work/large-one/Form0001.pas" "$work/large/Form9999.pas"
units_mb=$(du -cm "$work"/big/*.pas | tail -1 | cut -f1)
forms_mb=$(du -cm "$work"/big/*.dfm | tail -1 | cut -f1)
echo "project: $forms forms ($forms_mb MB) and $forms units ($units_mb MB), $((${#pair_args[@]} / 2)) pairs; best of $runs runs"
echo
mapfile -t big_forms < <(names big dfm)
mapfile -t big_units < <(names big pas)
mapfile -t small_forms < <(names small dfm)
mapfile -t large_forms < <(names large dfm)
swap=("$cli" swap "${pair_args[@]}")
sed_units=(env LC_ALL=C sed -i "${sed_args[@]}" -- "${big_units[@]}")

printf '| %-66s | %10s | %11s |\n' "run" "time" "peak memory"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..68})" "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..13})"
best big "quillbox-cli swap, $forms forms + units" "${swap[@]}" -- "${big_forms[@]}"
best big "quillbox-cli swap --backup, $forms forms + units" "${swap[@]}" --backup -- "${big_forms[@]}"
best big "quillbox-cli swap under eatmydata (no fsync), $forms forms + units" eatmydata "${swap[@]}" -- "${big_forms[@]}"
best big "sed -i, the $forms units alone" "${sed_units[@]}"
best small "quillbox-cli swap, $small forms + units" "${swap[@]}" -- "${small_forms[@]}"
best large "quillbox-cli swap, $small forms + units and one 10 MB form" "${swap[@]}" -- "${large_forms[@]}"
echo

# The two must agree on every unit byte for byte: same pairs, same order, same case folding of a-z.
fresh big
(cd "$work/run" && "${swap[@]}" -- "${big_forms[@]}" >/dev/null)
mv "$work/run" "$work/swapped"
fresh big
(cd "$work/run" && "${sed_units[@]}")
if diff -rq --exclude='*.dfm' "$work/swapped" "$work/run" >/dev/null; then
  echo "units rewritten by quillbox-cli and by sed -i are identical"
else
  echo "units rewritten by quillbox-cli and by sed -i DIFFER" >&2
  exit 1
fi

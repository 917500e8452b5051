#!/usr/bin/env bash
# How the whole swap run (quillbox-cli swap: forms and units, every file flushed to the disk) grows with the
# number of pairs, over a generated project of 100 form pairs, side by side with `perl -pi` doing the same
# replacements over the project's units in one pass of one alternation of every source (longest first, letter
# case ignored, the destination of each found source taken from a hash). The pairs are the ten of the generated
# projects and then made-up class names that occur nowhere (quillbox-make-project --pairs N), so every size
# rewrites the same files the same way and only the looking costs more. Paired rounds (bench/paired-rounds.sh):
# a fresh copy of the project before each run, quillbox and perl in turn, the ratio quillbox/perl taken within
# each round; printed as median and range, with the median times and quillbox's peak memory as context. Then
# quillbox at each size against itself at 1,000 pairs (the growth with the pairs), the peak memory with 8 jobs,
# and a check that both rewrite the units to the same bytes. Rows under eatmydata (flushes made no-ops) give the
# floor of the small sizes.
#
# usage: bench/compare-perl.sh [BUILD_DIR]                (BUILD_DIR defaults to build-bench, made if needed)
# environment: PAIRS="1 10 100 1000 5000" (at most 6240), FORMS=100 (form pairs), ROUNDS=5,
# QUILLBOX_CLI=path (a quillbox-cli to time instead of the one built in BUILD_DIR)
# To keep the machine's other work out of it, pin it: taskset -c 2,3 bench/compare-perl.sh build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
sizes=(${PAIRS:-1 10 100 1000 5000})
forms=${FORMS:-100}
rounds=${ROUNDS:-5}
source "$root/bench/paired-rounds.sh"

prepare time perl eatmydata
trap 'rm -rf "$work"' EXIT

# fresh: a working copy of the project, on the disk before the clock starts.
fresh() {
  rm -rf "$work/run"
  cp -a "$work/project" "$work/run"
  sync
}

"$make_project" "$work/project" "$forms"
mapfile -t project_forms < <(cd "$work/project" && ls -- *.dfm)
mapfile -t project_units < <(cd "$work/project" && ls -- *.pas)

# perl_for FILE: the perl command that applies the pairs of FILE to the units, into the array perl_units.
perl_for() {
  local program='BEGIN { open(my $f, "<", $ENV{QUILLBOX_PAIRS}) or die "$ENV{QUILLBOX_PAIRS}: $!";
    while (<$f>) { chomp; my ($s, $d) = split /=/; $to{lc $s} = $d; push @from, quotemeta $s }
    my $all = join "|", sort { length $b <=> length $a } @from; $re = qr/($all)/i }
    s/$re/$to{lc $1}/g'
  perl_units=(env QUILLBOX_PAIRS="$1" perl -pi -e "$program" -- "${project_units[@]}")
}

# Like for like: plain replacement everywhere, as perl's, and nothing added to uses clauses, where the tool has
# those options (whole identifiers and uses clauses are its defaults).
like_perl=()
"$cli" swap --help 2>&1 | grep -q -- '--match' && like_perl+=(--match substring)
"$cli" swap --help 2>&1 | grep -q -- '--no-uses' && like_perl+=(--no-uses)
swap_for() { swap=("$cli" swap --pairs "$1" "${like_perl[@]}" "${@:2}" -- "${project_forms[@]}"); }

jobs=$("$cli" swap --help 2>&1 | grep -q -- '--jobs' && echo yes || echo no)
echo "$(nproc) processors for this script; $forms form pairs; $rounds paired rounds a row"
echo "A = quillbox-cli swap ${like_perl[*]} (forms and units, default jobs), B = perl -pi with one alternation (units)"
echo
paired_header
for n in "${sizes[@]}"; do
  "$make_project" --pairs "$n" >"$work/pairs-$n.txt"
  swap_for "$work/pairs-$n.txt"
  perl_for "$work/pairs-$n.txt"
  paired "$rounds" "$n pairs" /dev/null /dev/null swap perl_units
done
# The floor of the small sizes, where the run is mostly making and flushing 200 files: the same runs with fsync
# and fdatasync made no-ops (perl flushes nothing).
for n in "${sizes[@]}"; do
  ((n <= 100)) || continue
  swap_for "$work/pairs-$n.txt"
  perl_for "$work/pairs-$n.txt"
  swap=(eatmydata "${swap[@]}")
  paired "$rounds" "$n pairs, under eatmydata (no flush)" /dev/null /dev/null swap perl_units
done
echo

echo "A = quillbox-cli swap with the pairs of the row, B = the same with 1000 pairs"
echo
paired_header
[ -f "$work/pairs-1000.txt" ] || "$make_project" --pairs 1000 >"$work/pairs-1000.txt"
swap_for "$work/pairs-1000.txt"
swap_1000=("${swap[@]}")
for n in "${sizes[@]}"; do
  ((n > 1000)) || continue
  swap_for "$work/pairs-$n.txt"
  paired "$rounds" "$n pairs against 1000" /dev/null /dev/null swap swap_1000
done
echo

if [ "$jobs" = yes ]; then
  for n in "${sizes[@]}"; do
    swap_for "$work/pairs-$n.txt" --jobs 8
    fresh
    peak=$(peak_run /dev/null "${swap[@]}")
    printf 'peak memory of quillbox-cli swap --jobs 8, %d pairs: %.1f MB\n' "$n" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  done
fi

# The two must agree on every unit byte for byte: the made-up sources occur nowhere, so one pass of all
# sources and the pairs one after another give the same.
n=${sizes[-1]}
swap_for "$work/pairs-$n.txt"
perl_for "$work/pairs-$n.txt"
fresh
(cd "$work/run" && "${swap[@]}" >/dev/null 2>&1)
mv "$work/run" "$work/swapped"
fresh
(cd "$work/run" && "${perl_units[@]}")
if diff -rq --exclude='*.dfm' "$work/swapped" "$work/run" >/dev/null; then
  echo "units rewritten by quillbox-cli and by perl -pi are identical ($n pairs)"
else
  echo "units rewritten by quillbox-cli and by perl -pi DIFFER ($n pairs)" >&2
  exit 1
fi

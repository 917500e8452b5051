#!/usr/bin/env bash
# The whole swap run (quillbox-cli swap: forms and units, every file flushed to the disk) over a generated
# project, side by side with `sed -i` doing the same case-insensitive replacements over the project's units
# alone. Paired rounds (bench/paired-rounds.sh): a fresh copy of the project before each run, quillbox and sed
# in turn, the ratio quillbox/sed taken within each round; printed as median and range, with the median times
# and quillbox's peak memory as context. Then the peak memory of a run with one 10 MB form, and a check that
# both rewrite the units to the same bytes.
#
# usage: bench/compare-sed.sh [BUILD_DIR]                 (BUILD_DIR defaults to build-bench, made if needed)
# environment: FORMS="200 2000" (project sizes, in form pairs), ROUNDS=5, QUILLBOX_CLI=path (a quillbox-cli to
# time instead of the one built in BUILD_DIR)
# The projects are written under $TMPDIR (or /tmp); they need about 160 MB per 2,000 form pairs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
sizes=(${FORMS:-200 2000})
rounds=${ROUNDS:-5}
source "$root/bench/paired-rounds.sh"

prepare time eatmydata
trap 'rm -rf "$work"' EXIT

pair_args=()
# Like for like: plain replacement everywhere, as sed's, and nothing added to uses clauses, where the tool has
# those options (whole identifiers and uses clauses are its defaults).
"$cli" swap --help 2>&1 | grep -q -- '--match' && pair_args+=(--match substring)
"$cli" swap --help 2>&1 | grep -q -- '--no-uses' && pair_args+=(--no-uses)
sed_args=()
while IFS='=' read -r src dst; do
  pair_args+=(--pair "$src=$dst")
  sed_args+=(-e "s/$src/$dst/gI")  # plain letters: no character of a name means anything to sed
done < <("$make_project" --pairs)

# fresh: a working copy of the project $master, on the disk before the clock starts.
fresh() {
  rm -rf "$work/run"
  cp -a "$work/$master" "$work/run"
  sync
}

# names NAME EXT: the files of a project with that extension.
names() { (cd "$work/$1" && ls -- *."$2"); }

# The command line's parallel run: the plain rows take its default (as many pairs at once as there are
# processors, at most 8); where the tool has --jobs, each size also gets rows with one pair at a time (one after
# another) and, above 8 processors, with a job per processor.
# >>> --jobs
job_variants=()
jobs_note=""
if "$cli" swap --help 2>&1 | grep -q -- '--jobs'; then
  job_variants=("--jobs 1")
  (($(nproc) > 8)) && job_variants+=("--jobs $(nproc)")
  jobs_note="; plain rows at the default of $(($(nproc) < 8 ? $(nproc) : 8)) jobs"
fi
# <<< --jobs
# A tool that adds uses entries and replaces whole identifiers by default is compared with sed (which replaces
# every occurrence and adds nothing) as the plain replacement; each size also gets a row of the default run
# (uses clauses on) against the same run without them.
same_as_sed=()
uses_rows=0
if "$cli" swap --help 2>&1 | grep -q -- '--no-uses'; then
  same_as_sed=(--match substring --no-uses)
  uses_rows=1
fi

echo "$(nproc) processors; $rounds paired rounds a row; A = quillbox-cli swap (forms and units), B = sed -i (units)$jobs_note"
echo
paired_header
for forms in "${sizes[@]}"; do
  master="p$forms"
  "$make_project" "$work/$master" "$forms"
  mapfile -t project_forms < <(names "$master" dfm)
  mapfile -t project_units < <(names "$master" pas)
  sed_units=(sed -i "${sed_args[@]}" -- "${project_units[@]}")
  for backup in "" --backup; do
    for jobs in "" "${job_variants[@]}"; do
      # shellcheck disable=SC2206  # "--jobs N" is meant to split into two words
      swap=("$cli" swap "${pair_args[@]}" $backup $jobs -- "${project_forms[@]}")
      paired "$rounds" "$forms pairs${backup:+, $backup}${jobs:+, $jobs}" /dev/null /dev/null swap sed_units
    done
  done
  if ((uses_rows)); then
    swap=("$cli" swap "${pair_args[@]}" -- "${project_forms[@]}")
    swap_no_uses=("$cli" swap --no-uses "${pair_args[@]}" -- "${project_forms[@]}")
    paired "$rounds" "$forms pairs, uses clauses on (A) / --no-uses (B)" /dev/null /dev/null swap swap_no_uses
  fi
  if ((forms == ${sizes[-1]})); then
    # What the flushes cost: the same run with fsync and fdatasync made no-ops.
    swap=(eatmydata "$cli" swap "${pair_args[@]}" -- "${project_forms[@]}")
    paired "$rounds" "$forms pairs, under eatmydata (no flush)" /dev/null /dev/null swap sed_units
  fi
  rm -rf "$work/$master" "$work/run"
done
echo

# Peak memory with large files: a tenth of the last size of 20 KB forms and one form of 10 MB.
forms=$((sizes[-1] / 10 > 0 ? sizes[-1] / 10 : 1))
master=large
"$make_project" "$work/large" "$forms"
"$make_project" "$work/large-one" 1 $((10 << 20)) $((2 << 20))
mv "$work/large-one/Form0001.dfm" "$work/large/Form9999.dfm"
mv "$work/large-one/Form0001.pas" "$work/large/Form9999.pas"
mapfile -t large_forms < <(names large dfm)
fresh
peak=$(peak_run /dev/null "$cli" swap "${pair_args[@]}" -- "${large_forms[@]}")
printf 'peak memory of quillbox-cli swap, %d forms + units and one 10 MB form: %.1f MB\n' "$forms" \
  "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"

# The two must agree on every unit byte for byte: same pairs, same order, same case folding of a-z.
master=large
fresh
(cd "$work/run" && "$cli" swap "${same_as_sed[@]}" "${pair_args[@]}" -- "${large_forms[@]}" >/dev/null)
mv "$work/run" "$work/swapped"
fresh
mapfile -t large_units < <(names large pas)
(cd "$work/run" && sed -i "${sed_args[@]}" -- "${large_units[@]}")
if diff -rq --exclude='*.dfm' "$work/swapped" "$work/run" >/dev/null; then
  echo "units rewritten by quillbox-cli and by sed -i are identical"
else
  echo "units rewritten by quillbox-cli and by sed -i DIFFER" >&2
  exit 1
fi

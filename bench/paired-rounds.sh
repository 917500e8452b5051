# Paired, side-by-side timing for the comparison scripts (sourced by bench/compare-sed.sh and
# bench/compare-cat.sh; not run on its own).
#
# A round runs command A and then command B, each as a whole process on a fresh copy of its input, and takes
# the ratio A/B within the round, so that the machine drifting between rounds cancels out. Rounds follow one
# another (A, B, A, B, ...); a table row gives the median ratio and its range over the rounds, with the median
# times and A's peak memory (from one more run) as context.
#
# The caller sets `root` and `build`, calls `prepare` and defines `fresh`, which puts a fresh copy of the input in
# "$work/run" before each run (and may flush it to the disk, outside the clock). Times are wall clock, from
# bash's EPOCHREALTIME; peak memory comes from /usr/bin/time (%M, kilobytes).

export LC_ALL=C  # one decimal point for EPOCHREALTIME, awk and sed alike

# prepare PACKAGES...: the packages installed, quillbox-cli and the project generator built in $build from
# $root, and a scratch folder; sets cli (QUILLBOX_CLI where given), make_project and work.
prepare() {
  "$root/scripts/install-deps.sh" "$@" >/dev/null
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quillbox-cli quillbox-make-project >/dev/null
  cli=${QUILLBOX_CLI:-$build/tools/quillbox-cli}
  make_project="$build/bench/quillbox-make-project"
  work=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-compare.XXXXXX")
}

# timed_run OUT_FILE CMD...: runs CMD once in "$work/run" with its standard output sent to OUT_FILE (relative
# to the run folder); prints its wall-clock seconds. A failing command ends the script.
timed_run() {
  local out=$1
  shift
  (
    cd "$work/run"
    local start end
    start=$EPOCHREALTIME
    if ! "$@" >"$out" 2>"$work/stderr"; then
      echo "failed: $*" >&2
      cat "$work/stderr" >&2
      exit 1
    fi
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
  )
}

# peak_run OUT_FILE CMD...: as timed_run, but prints the peak memory in kilobytes instead (a run of its own:
# /usr/bin/time would add its own process to the time).
peak_run() {
  local out=$1
  shift
  (cd "$work/run" && /usr/bin/time -f '%M' -o "$work/peak" "$@" >"$out" 2>"$work/stderr") || {
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  tail -1 "$work/peak"
}

# stats VALUES...: "median min max" of the numbers.
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s %s\n", m, v[1], v[NR] }'
}

paired_header() {
  printf '| %-58s | %6s | %15s | %9s | %9s | %8s |\n' "A against B" "A/B" "range" "A median" "B median" "A peak"
  printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "--------" "-----------------" "-----------" \
    "-----------" "----------"
}

# paired ROUNDS LABEL A_OUT B_OUT A_ARRAY B_ARRAY: ROUNDS rounds of the commands held in the arrays named
# A_ARRAY and B_ARRAY (run in "$work/run", so they name files relative to it), standard output to A_OUT and
# B_OUT; prints a table row.
paired() {
  local rounds=$1 label=$2 a_out=$3 b_out=$4
  local -n a_cmd=$5 b_cmd=$6
  local ratios=() a_times=() b_times=() r a_s b_s
  for ((r = 0; r < rounds; r++)); do
    fresh
    a_s=$(timed_run "$a_out" "${a_cmd[@]}")
    fresh
    b_s=$(timed_run "$b_out" "${b_cmd[@]}")
    a_times+=("$a_s")
    b_times+=("$b_s")
    ratios+=("$(awk -v a="$a_s" -v b="$b_s" 'BEGIN { printf "%.4f", a / b }')")
  done
  fresh
  local peak ratio low high a_med b_med rest
  peak=$(peak_run "$a_out" "${a_cmd[@]}")
  read -r ratio low high < <(stats "${ratios[@]}")
  read -r a_med rest < <(stats "${a_times[@]}")
  read -r b_med rest < <(stats "${b_times[@]}")
  printf '| %-58s | %6.3f | %6.3f - %6.3f | %7.4f s | %7.4f s | %5.1f MB |\n' "$label" "$ratio" "$low" "$high" \
    "$a_med" "$b_med" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}

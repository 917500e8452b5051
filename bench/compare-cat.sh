#!/usr/bin/env bash
# Whole-process conversions (quillbox-cli to-text and to-form) of a generated 20 KB and 10 MB form, side by
# side with a copy of the same input file to an output file beside it: what a conversion costs beyond starting a
# process, reading its input and writing as many bytes. Paired rounds (bench/paired-rounds.sh): a fresh copy of
# the input before each run, quillbox and the copy in turn, the ratio quillbox/copy taken within each round;
# printed as median and range, with the median times and quillbox's peak memory as context.
# quillbox-cli writes its output as a new file flushed to the disk before it takes the output's name. Like is
# compared with like: each conversion against a copy flushed the same way (`dd conv=fsync`), and against `cat`,
# which leaves the flushing to the system, as the floor.
#
# usage: bench/compare-cat.sh [BUILD_DIR]                 (BUILD_DIR defaults to build-bench, made if needed)
# environment: ROUNDS_SMALL=41 and ROUNDS_LARGE=11 (paired rounds for the 20 KB and the 10 MB form),
# QUILLBOX_CLI=path (a quillbox-cli to time instead of the one built in BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
source "$root/bench/paired-rounds.sh"

prepare time
trap 'rm -rf "$work"' EXIT

# fresh: the input $input alone in the run folder, its outputs gone.
fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cp -a "$work/inputs/$input" "$work/run/$input"
}

mkdir "$work/inputs"
for size in small large; do
  if [ "$size" = small ]; then bytes=$((20 << 10)); else bytes=$((10 << 20)); fi
  "$make_project" "$work/made" 1 "$bytes" 1024 >/dev/null
  mv "$work/made/Form0001.dfm" "$work/inputs/$size.dfm"
  "$cli" to-text "$work/inputs/$size.dfm" "$work/inputs/$size.txt"
  rm -rf "$work/made"
done

# size FILE: its size in KB or MB.
size() { stat -c %s "$1" | awk '{ if ($1 < 1048576) printf "%.0f KB", $1 / 1024; else printf "%.1f MB", $1 / 1048576 }'; }

echo "A = quillbox-cli converting the form, B = a copy of the same input to a file: flushed to the disk"
echo "(dd conv=fsync), as quillbox-cli flushes its output, or left to the system (cat)"
echo
paired_header
for size in small large; do
  if [ "$size" = small ]; then rounds=${ROUNDS_SMALL:-41}; else rounds=${ROUNDS_LARGE:-11}; fi
  label="$(size "$work/inputs/$size.dfm") form ($(size "$work/inputs/$size.txt") of text)"
  for from in dfm txt; do
    input=$size.$from
    if [ "$from" = dfm ]; then
      convert=("$cli" to-text "$size.dfm" out.txt)
      what=to-text
    else
      convert=("$cli" to-form "$size.txt" out.dfm)
      what=to-form
    fi
    flushed=(dd "if=$input" of=out.copy bs=1M conv=fsync status=none)
    copy=(cat "$input")
    paired "$rounds" "$what, $label, vs flushed copy" /dev/null /dev/null convert flushed
    paired "$rounds" "$what, $label, vs cat" /dev/null out.cat convert copy
  done
done
echo

# What was timed must also be right: each form's text reads back to the very same bytes.
for size in small large; do
  "$cli" to-form "$work/inputs/$size.txt" "$work/inputs/$size.back.dfm"
  cmp -s "$work/inputs/$size.dfm" "$work/inputs/$size.back.dfm" || { echo "$size form: text does not read back" >&2; exit 1; }
done
echo "both forms read back from their text byte for byte"

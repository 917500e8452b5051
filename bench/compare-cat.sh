#!/usr/bin/env bash
# Whole-process conversions (quillbox-cli to-text and to-form) of a generated 20 KB and 10 MB form and of inputs
# of 100 MB (a 100 MB form; the 100 MB text of a 44 MB form), side by side with a copy of the same input file to an
# output file beside it: what a conversion costs beyond starting a process, reading its input and writing as many
# bytes. The peak column shows what a conversion holds: its input, and buffers of a few MB for the output, which
# goes into the new file as it is made. Paired rounds (bench/paired-rounds.sh): a fresh copy of
# the input before each run, quillbox and the copy in turn, the ratio quillbox/copy taken within each round;
# printed as median and range, with the median times and quillbox's peak memory as context.
# quillbox-cli writes its output as a new file flushed to the disk before it takes the output's name. Like is
# compared with like: each conversion against a copy flushed the same way (`dd conv=fsync`), and against `cat`,
# which leaves the flushing to the system, as the floor. A flushed copy of the text to-text writes (2.2 times the
# form's bytes), against the flushed copy of the form, is to-text's own floor: writing its output with nothing to
# convert.
#
# usage: bench/compare-cat.sh [BUILD_DIR]                 (BUILD_DIR defaults to build-bench, made if needed)
# environment: ROUNDS_SMALL=41, ROUNDS_LARGE=11 and ROUNDS_HUGE=5 (paired rounds for the 20 KB, the 10 MB and the
# 100 MB inputs),
# QUILLBOX_CLI=path (a quillbox-cli to time instead of the one built in BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
source "$root/bench/paired-rounds.sh"

prepare time
trap 'rm -rf "$work"' EXIT

# fresh: the input $input alone in the run folder (and $also, where set), its outputs gone.
fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cp -a "$work/inputs/$input" "$work/run/$input"
  if [ -n "${also:-}" ]; then cp -a "$work/inputs/$also" "$work/run/$also"; fi
}

sizes=(small large huge)
# make FORM BYTES: a generated form of about BYTES bytes.
make() {
  "$make_project" "$work/made" 1 "$2" 1024 >/dev/null
  mv "$work/made/Form0001.dfm" "$1"
  rm -rf "$work/made"
}
mkdir "$work/inputs"
for size in "${sizes[@]}"; do
  case $size in small) bytes=$((20 << 10)) ;; large) bytes=$((10 << 20)) ;; huge) bytes=$((100 << 20)) ;; esac
  make "$work/inputs/$size.dfm" "$bytes"
  # The text is that of the same form, except at 100 MB: there it is the text of a form of 100 MB / 2.27, which is
  # 100 MB itself, so that both conversions read 100 MB.
  textform="$work/inputs/$size.dfm"
  if [ "$size" = huge ]; then
    textform="$work/inputs/$size-text.dfm"
    make "$textform" $((bytes * 100 / 227))
  fi
  "$cli" to-text "$textform" "$work/inputs/$size.txt"
  # What to-text of the form writes, for the floor: as many bytes written and flushed, with nothing to convert.
  "$cli" to-text "$work/inputs/$size.dfm" "$work/inputs/$size.dfm.txt"
done

# size FILE: its size in KB or MB.
size() { stat -c %s "$1" | awk '{ if ($1 < 1048576) printf "%.0f KB", $1 / 1024; else printf "%.1f MB", $1 / 1048576 }'; }

echo "A = quillbox-cli converting the form, B = a copy of the same input to a file: flushed to the disk"
echo "(dd conv=fsync), as quillbox-cli flushes its output, or left to the system (cat)"
echo
paired_header
for size in "${sizes[@]}"; do
  case $size in small) rounds=${ROUNDS_SMALL:-41} ;; large) rounds=${ROUNDS_LARGE:-11} ;; huge) rounds=${ROUNDS_HUGE:-5} ;; esac
  for from in dfm txt; do
    input=$size.$from
    if [ "$from" = dfm ]; then
      convert=("$cli" to-text "$size.dfm" out.txt)
      what=to-text
    else
      convert=("$cli" to-form "$size.txt" out.dfm)
      what=to-form
    fi
    if [ "$size" = huge ]; then
      [ "$from" = dfm ] && label="$(size "$work/inputs/$size.dfm") form" || label="$(size "$work/inputs/$size.txt") text"
    else
      label="$(size "$work/inputs/$size.dfm") form ($(size "$work/inputs/$size.txt") of text)"
    fi
    flushed=(dd "if=$input" of=out.copy bs=1M conv=fsync status=none)
    copy=(cat "$input")
    paired "$rounds" "$what, $label, vs flushed copy" /dev/null /dev/null convert flushed
    paired "$rounds" "$what, $label, vs cat" /dev/null out.cat convert copy
    if [ "$from" = dfm ]; then
      # The floor of to-text: a flushed copy of its text (as many bytes as it writes) against that of the form.
      also=$size.dfm.txt
      written=(dd "if=$also" of=out.text bs=1M conv=fsync status=none)
      paired "$rounds" "flushed copy of its $(size "$work/inputs/$also") text, vs flushed copy" /dev/null /dev/null \
        written flushed
      also=
    fi
  done
done
echo

# What was timed must also be right: each form's text reads back to the very same bytes.
for size in "${sizes[@]}"; do
  form="$work/inputs/$size.dfm"
  [ "$size" = huge ] && form="$work/inputs/$size-text.dfm"
  "$cli" to-form "$work/inputs/$size.txt" "$work/inputs/$size.back.dfm"
  cmp -s "$form" "$work/inputs/$size.back.dfm" || { echo "$size form: text does not read back" >&2; exit 1; }
  rm -f "$work/inputs/$size.back.dfm"
done
echo "every form read back from its text byte for byte"

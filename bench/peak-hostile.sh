#!/usr/bin/env bash
# Peak memory of quillbox-cli swap over inputs that are legal but made of the smallest parts: a unit of 100 MB
# of bare CR bytes (100 million empty lines) and a binary form holding one list of 40 million False values (a
# byte each in the form, a line each in its text). Each is measured alone (one form pair, one job) with
# /usr/bin/time, and set against the size of the file and of the text it is swapped as, the measure of what a
# swap holds at once: the file read, its text, the lines and the text written.
#
# usage: bench/peak-hostile.sh [BUILD_DIR]               (BUILD_DIR defaults to build-bench, made if needed)
# environment: CR_BYTES=100000000, FALSE_VALUES=40000000, QUILLBOX_CLI=path (a quillbox-cli to measure instead
# of the one built in BUILD_DIR). Needs about 1 GB in $TMPDIR (or /tmp) and some 1.5 GB of memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
cr_bytes=${CR_BYTES:-100000000}
false_values=${FALSE_VALUES:-40000000}
source "$root/bench/paired-rounds.sh"

prepare time
trap 'rm -rf "$work"' EXIT

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# The CR unit, beside a small form that names a source, so that the pair has something to do.
mkdir -p "$work/cr"
"$make_project" "$work/made" 1 4096 1024 >/dev/null
mv "$work/made/Form0001.dfm" "$work/cr/Form0001.dfm"
head -c "$cr_bytes" /dev/zero | tr '\0' '\r' >"$work/cr/Form0001.pas"

# The form of False values, made from its text; its unit is small.
mkdir -p "$work/false"
{
  printf 'object Form1: TForm1\r\n  Tag = 0\r\n  object Button1: TButton\r\n    Hint = (\r\n'
  (set +o pipefail; yes $'      False\r' | head -n "$false_values")
  printf '      False)\r\n  end\r\nend\r\n'
} >"$work/false/Form0001.txt"
"$cli" to-form "$work/false/Form0001.txt" "$work/false/Form0001.dfm"
"$cli" to-text "$work/false/Form0001.dfm" "$work/false-text.txt"
false_text=$(stat -c %s "$work/false-text.txt")
rm "$work/false-text.txt"
printf 'unit Form0001;\r\n\r\ninterface\r\n\r\nvar B: TButton;\r\n\r\nend.\r\n' >"$work/false/Form0001.pas"
rm "$work/false/Form0001.txt"

echo "| input | file | text | quillbox-cli swap peak | peak / (file + text) |"
echo "|---|---|---|---|---|"
# row LABEL DIR FILE TEXT_BYTES: the peak of one swap of the form pair in DIR.
row() {
  local label=$1 dir=$2 file=$3 text=$4 peak
  rm -rf "$work/run"
  cp -a "$dir" "$work/run"
  peak=$(peak_run /dev/null "$cli" swap --jobs 1 --pair TButton=TBitBtn -- Form0001.dfm)
  local file_bytes
  file_bytes=$(stat -c %s "$dir/$file")
  printf '| %s | %s MB | %s MB | %s MB | %s |\n' "$label" "$(mb "$file_bytes")" "$(mb "$text")" \
    "$(mb $((peak * 1024)))" "$(awk -v p=$((peak * 1024)) -v f="$file_bytes" -v t="$text" 'BEGIN { printf "%.2f", p / (f + t) }')"
}
row "unit of $cr_bytes CR bytes" "$work/cr" Form0001.pas "$cr_bytes"
row "binary form, a list of $false_values False" "$work/false" Form0001.dfm "$false_text"

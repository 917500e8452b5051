#!/usr/bin/env bash
# The Lazarus judge itself: the fixture project compiles and loads as it stands, and the same project with a
# class its units do not declare (TBitBtn without Buttons in a uses clause) and with a property the class lacks
# is refused, each for its own reason. Exit 77 (skipped) where Free Pascal or the LCL is not installed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
judge="$root/scripts/lazarus-judge.sh"
fixture="$root/tools/tests/lazarus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$judge" "$fixture/judge.lpr" >/dev/null
status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || { echo "the fixture does not compile and load"; exit 1; }

cp -R "$fixture" "$work/unknown-class"
sed -i 's/TButton/TBitBtn/g' "$work/unknown-class/main.pas" "$work/unknown-class/main.lfm"
if message=$("$judge" "$work/unknown-class/judge.lpr" 2>&1); then
  echo "a class no unit declares was accepted"; exit 1
fi
grep -q 'Identifier not found "TBitBtn"' <<<"$message" || { echo "unexpected: $message"; exit 1; }

cp -R "$fixture" "$work/unknown-property"
sed -i "s/    Text = 'Edit1'/    Text = 'Edit1'\n    NoSuchProperty = 1/" "$work/unknown-property/main.lfm"
if message=$("$judge" "$work/unknown-property/judge.lpr" 2>&1); then
  echo "a property the class lacks was accepted"; exit 1
fi
grep -q 'EReadError' <<<"$message" || { echo "unexpected: $message"; exit 1; }
echo "the judge compiles, loads and refuses as it should"

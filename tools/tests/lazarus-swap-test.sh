#!/usr/bin/env bash
# A Lazarus project that compiles and loads before a swap compiles and loads after it: TButton -> TBitBtn over
# the project's folder (the .lfm form and its unit, Buttons added to the uses clause), and TEdit -> TMemo, whose
# Text the memo does not store, with a drop rule for it (and without one the judge refuses the form).
#   lazarus-swap-test.sh QUILLBOX-CLI
# Exit 77 (skipped) where Free Pascal or the LCL is not installed.
set -uo pipefail
cli=${1:?usage: lazarus-swap-test.sh QUILLBOX-CLI}
root=$(cd "$(dirname "$0")/../.." && pwd)
judge="$root/scripts/lazarus-judge.sh"
fixture="$root/tools/tests/lazarus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$judge" "$fixture/judge.lpr" >/dev/null
status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || { echo "the fixture does not compile and load"; exit 1; }

cp -R "$fixture" "$work/bitbtn"
"$cli" swap --quiet --pair TButton=TBitBtn "$work/bitbtn" || { echo "the swap failed"; exit 1; }
grep -q 'Button1: TBitBtn' "$work/bitbtn/main.pas" || { echo "the unit was not swapped"; exit 1; }
grep -q 'object Button1: TBitBtn' "$work/bitbtn/main.lfm" || { echo "the form was not swapped"; exit 1; }
grep -q 'StdCtrls, Buttons;' "$work/bitbtn/main.pas" || { echo "Buttons was not added"; exit 1; }
"$judge" "$work/bitbtn/judge.lpr" >/dev/null || { echo "TButton -> TBitBtn does not compile and load"; exit 1; }

cp -R "$fixture" "$work/memo-kept"
"$cli" swap --quiet --pair TEdit=TMemo "$work/memo-kept" || { echo "the swap failed"; exit 1; }
if message=$("$judge" "$work/memo-kept/judge.lpr" 2>&1); then
  echo "a memo storing Text was accepted"; exit 1
fi
grep -q 'EReadError' <<<"$message" || { echo "unexpected: $message"; exit 1; }

cp -R "$fixture" "$work/memo"
printf 'TEdit = TMemo\n  drop Text\n' >"$work/pairs.txt"
"$cli" swap --quiet --pairs "$work/pairs.txt" "$work/memo" || { echo "the swap with rules failed"; exit 1; }
grep -q "Text = 'Edit1'" "$work/memo/main.lfm" && { echo "the drop rule left Text"; exit 1; }
"$judge" "$work/memo/judge.lpr" >/dev/null || { echo "TEdit -> TMemo with its rule does not compile and load"; exit 1; }
echo "the project compiles and loads after each swap"

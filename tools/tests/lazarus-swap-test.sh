#!/usr/bin/env bash
# A Lazarus project that compiles and loads before a swap compiles and loads after it: TButton -> TBitBtn over
# the project's folder (the .lfm form and its unit, Buttons added to the uses clause), and TEdit -> TMemo, whose
# Text the memo does not store, with a drop rule for it (and without one the judge refuses the form). With
# LRS-FROM-FORM, the same project as old Lazarus units have it: the form loaded from {$I main.lrs} (made from
# main.lfm), swapped with the form and its unit.
#   lazarus-swap-test.sh QUILLBOX-CLI [LRS-FROM-FORM]
# Exit 77 (skipped) where Free Pascal or the LCL is not installed.
set -uo pipefail
cli=${1:?usage: lazarus-swap-test.sh QUILLBOX-CLI [LRS-FROM-FORM]}
lrs_from_form=${2:-}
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

if [ -n "$lrs_from_form" ]; then
  # The unit loads its form from the resource file in its initialization section, not from {$R *.lfm}.
  old="$work/lrs-old"
  cp -R "$fixture" "$old"
  sed -i -e 's/StdCtrls;/StdCtrls, LResources;/' -e 's/^{\$R \*\.lfm}$/initialization\n  {$I main.lrs}/' "$old/main.pas"
  grep -q '{\$I main.lrs}' "$old/main.pas" || { echo "the unit does not include main.lrs"; exit 1; }
  "$lrs_from_form" "$old/main.lfm" "$old/main.lrs" || { echo "main.lrs was not made"; exit 1; }
  "$judge" "$old/judge.lpr" >/dev/null || { echo "the project with main.lrs does not compile and load"; exit 1; }

  cp -R "$old" "$work/lrs-bitbtn"
  "$cli" swap --quiet --backup --pair TButton=TBitBtn "$work/lrs-bitbtn" || { echo "the swap with main.lrs failed"; exit 1; }
  cmp -s "$old/main.lrs" "$work/lrs-bitbtn/main.rbk" || { echo "main.rbk is not the resource file as it was"; exit 1; }
  cmp -s "$old/main.lrs" "$work/lrs-bitbtn/main.lrs" && { echo "main.lrs was not swapped"; exit 1; }
  grep -q 'StdCtrls, LResources, Buttons;' "$work/lrs-bitbtn/main.pas" || { echo "Buttons was not added"; exit 1; }
  "$judge" "$work/lrs-bitbtn/judge.lpr" >/dev/null || { echo "TButton -> TBitBtn with main.lrs does not compile and load"; exit 1; }
  # The resource file is what the program loads: left as it was, the swapped unit's form does not load.
  cp "$old/main.lrs" "$work/lrs-bitbtn/main.lrs"
  "$judge" "$work/lrs-bitbtn/judge.lpr" >/dev/null 2>&1 && { echo "a stale main.lrs was accepted"; exit 1; }

  cp -R "$old" "$work/lrs-memo"
  "$cli" swap --quiet --pairs "$work/pairs.txt" "$work/lrs-memo" || { echo "the swap with rules and main.lrs failed"; exit 1; }
  "$judge" "$work/lrs-memo/judge.lpr" >/dev/null || { echo "TEdit -> TMemo with its rule and main.lrs does not compile and load"; exit 1; }

  # The form is found at start-up by its class's name, which its resource is named after.
  cp -R "$old" "$work/lrs-renamed"
  "$cli" swap --quiet --sources --pair TMainForm=TRenamedForm "$work/lrs-renamed" || { echo "the swap of the form's class failed"; exit 1; }
  grep -q "LazarusResources.Add('TRenamedForm'" "$work/lrs-renamed/main.lrs" || { echo "the form's resource was not renamed"; exit 1; }
  "$judge" "$work/lrs-renamed/judge.lpr" >/dev/null || { echo "TMainForm -> TRenamedForm with main.lrs does not compile and load"; exit 1; }
fi
echo "the project compiles and loads after each swap"

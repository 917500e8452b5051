#!/usr/bin/env bash
# Tells whether a Lazarus project compiles with Free Pascal and the LCL and whether its main form loads:
#   scripts/lazarus-judge.sh PROJECT.lpr
# The project's program must create its form with Application.CaptureExceptions off and print "Loaded NAME"
# once it is made (tools/tests/lazarus/judge.lpr does). The program is built in a copy of the project's folder
# and run for a few seconds on a virtual display. Exit 0: compiled and loaded; 1: it did not (the compiler's
# or the program's words on standard error); 77: Free Pascal or the LCL is not installed here.
set -uo pipefail
project=${1:?usage: lazarus-judge.sh PROJECT.lpr}
lcl=$(ls -d /usr/lib/lazarus/*/lcl/units/x86_64-linux 2>/dev/null | sort -V | tail -n 1)
if ! command -v fpc >/dev/null || [ -z "$lcl" ] || ! command -v xvfb-run >/dev/null; then
  echo "Free Pascal, the LCL or xvfb-run is not installed" >&2
  exit 77
fi
lazarus=${lcl%/lcl/units/x86_64-linux}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$(dirname "$project")/." "$work/"
name=$(basename "$project")
if ! (cd "$work" && fpc -vew -Fu"$lcl" -Fu"$lcl/gtk2" -Fu"$lazarus/components/lazutils/lib/x86_64-linux" \
        -Fu"$lazarus/packager/units/x86_64-linux" -dLCL -dLCLgtk2 "$name" >"$work/compile.log" 2>&1); then
  grep -E 'Error|Fatal' "$work/compile.log" >&2
  exit 1
fi
out=$(cd "$work" && timeout 30 xvfb-run -a "./${name%.lpr}" 2>&1)
status=$?
if [ $status -ne 0 ] || ! grep -q '^Loaded ' <<<"$out"; then
  echo "$out" >&2
  exit 1
fi
echo "$out"

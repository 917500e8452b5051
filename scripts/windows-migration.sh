#!/usr/bin/env bash
# windows-migration.sh LINUX-CLI WINDOWS-CLI [PROJECT]...
# The README's migration ("Migrating a project": the preview with --dry-run --diff, then the run with backups
# and a report) over copies of real projects from the shared corpora, once with the Linux program and once with
# the Windows program under Wine (cmake/run-wine.sh); the two trees afterwards must be the same byte for byte
# (forms, units, backups), and so must the previews once the Windows paths' backslashes read as slashes.
# PROJECT defaults to a text and a binary project of the corpora; missing corpora are skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_cli=$(realpath "$1")
windows_cli=$(realpath "$2")
shift 2
shared=$root/../shared
projects=("$@")
if ((${#projects[@]} == 0)); then
  projects=("$shared/corpus-text/SynEdit__SynEdit" "$shared/corpus-text/TurboPack__AsyncPro"
            "$shared/corpus-later/TurboPack__AsyncPro")
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-windows-migration-XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cat >"$work/pairs.txt" <<'PAIRS'
# pairs of the migration, SRC=DST
TButton=TBitBtn
TLabel=TStaticText
TPanel=TFlowPanel
TEdit=TMaskEdit
PAIRS

# The steps of the README in the project's folder: src is the project.
migrate() {
  local dir=$1
  shift
  (cd "$dir" && "$@" swap --dry-run --diff --whole-word --skip-missing-units --pairs ../pairs.txt src \
      >preview.patch 2>preview.err &&
    "$@" swap --backup --whole-word --skip-missing-units --pairs ../pairs.txt --report swap.json src \
      >run.out 2>run.err)
}

compared=0
for project in "${projects[@]}"; do
  [ -d "$project" ] || { echo "skipped (absent): $project"; continue; }
  name=$(basename "$(dirname "$project")")-$(basename "$project")
  for side in linux windows; do
    mkdir -p "$work/$side-$name"
    cp -r "$project" "$work/$side-$name/src"
    chmod -R u+w "$work/$side-$name/src"
  done
  if [ "$(id -u)" = "0" ]; then
    # The Windows program runs as the user nobody under Wine (cmake/run-wine.sh).
    chown -R 65534:65534 "$work/windows-$name"
  fi
  migrate "$work/linux-$name" "$linux_cli" || { cat "$work/linux-$name"/*.err; fail "Linux run over $name"; }
  migrate "$work/windows-$name" "$root/cmake/run-wine.sh" "$windows_cli" ||
    { cat "$work/windows-$name"/*.err; fail "Windows run over $name"; }
  diff -r "$work/linux-$name/src" "$work/windows-$name/src" >"$work/tree.diff" ||
    { head -20 "$work/tree.diff"; fail "$name: the trees differ after the runs"; }
  sed -E '/^(---|\+\+\+) /s|\\|/|g' "$work/windows-$name/preview.patch" >"$work/windows-preview.patch"
  diff "$work/linux-$name/preview.patch" "$work/windows-preview.patch" >"$work/preview.diff" ||
    { head -20 "$work/preview.diff"; fail "$name: the previews differ"; }
  [ "$(tail -n 1 "$work/linux-$name/run.out")" = "$(tail -n 1 "$work/windows-$name/run.out")" ] ||
    fail "$name: the runs told different totals"
  files=$(find "$work/linux-$name/src" -type f | wc -l)
  echo "windows migration of $name: $files files the same byte for byte; $(tail -n 1 "$work/linux-$name/run.out")"
  compared=$((compared + 1))
done
echo "windows migration: $compared project(s) compared"

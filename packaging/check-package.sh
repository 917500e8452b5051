#!/usr/bin/env bash
# check-package.sh BUILD-DIR
# Builds the Debian package in the build folder (cpack -G DEB) and checks it without installing it: its files
# are the installed tree under /usr plus the Debian changelog, its dependencies were computed, and lintian
# reports no error.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -f "$build"/quillbox_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; fail "cpack -G DEB"; }
shopt -s nullglob
debs=("$build"/quillbox_*.deb)
[ ${#debs[@]} = 1 ] || fail "expected one quillbox_*.deb in $build"
deb=${debs[0]}

work=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort >"$work/files.txt"
{ sed 's|^|usr/|' "$source/packaging/installed-files.txt"; echo usr/share/doc/quillbox/changelog.Debian.gz; } |
  LC_ALL=C sort >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/files.txt" || fail "package files differ from packaging/installed-files.txt"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "no computed dependency on Qt"

if command -v lintian >/dev/null; then
  # lintian refuses to run as root without this note; its exit status says whether it found an error.
  lintian --allow-root --fail-on error "$deb" | tee "$work/lintian.txt" || fail "lintian reports errors"
  echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"
else
  echo "lintian not installed: package not checked by it"
fi
echo "package $(basename "$deb"): ok"

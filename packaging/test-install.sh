#!/usr/bin/env bash
# test-install.sh BUILD-DIR SOURCE-DIR
# Installs the build into a temporary prefix and checks the installed program: exactly the expected files, a
# valid desktop entry, metadata, icons and manual pages, and a first start of the installed window that makes
# the user's own catalogue from the installed one.
set -euo pipefail
build=$1
source=$2
id=io.github.quillbox.Quillbox
work=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-install-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# Exactly the expected files, nothing else (no tests, benchmarks, examples, libraries or headers).
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed.txt"
LC_ALL=C sort "$source/packaging/installed-files.txt" >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/installed.txt" || fail "installed files differ from packaging/installed-files.txt"
[ -x "$prefix/bin/quillbox" ] && [ -x "$prefix/bin/quillbox-cli" ] || fail "programs not executable"
cmp -s "$source/app/tarnwick.cmp" "$prefix/share/quillbox/tarnwick.cmp" || fail "installed catalogue differs"
cmp -s "$source/engine/uses/class-units.txt" "$prefix/share/quillbox/class-units.txt" || fail "installed class table differs"

# The menu entry names the program as it names itself to the desktop (application name, icon, command).
entry=$prefix/share/applications/$id.desktop
for line in Name=Quillbox Icon=$id Exec=quillbox Terminal=false Categories=Development\; Type=Application; do
  grep -qxF "$line" "$entry" || fail "$entry has no line $line"
done
for key in GenericName Comment; do
  grep -q "^$key=." "$entry" || fail "$entry has no $key"
done

# Validators, where the set-up has installed them.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
else
  echo "desktop-file-validate not installed: desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "metainfo"; }
else
  echo "appstreamcli not installed: metadata not validated"
fi
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  # The PNG header's width and height, 4 bytes each from offset 16.
  [ "$(od -An -tx1 -j1 -N3 "$png" | tr -d ' \n')" = 504e47 ] || fail "$png is not a PNG"
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done
for page in quillbox quillbox-cli; do
  gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "$page.1.gz"
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.SH NAME" || fail "$page.1 has no NAME section"
done

# The package states its licence (MIT) in the Debian machine-readable form.
grep -qx 'License: MIT' "$prefix/share/doc/quillbox/copyright" || fail "copyright names no MIT licence"
grep -q '<project_license>MIT</project_license>' "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo names no licence"

# The installed command-line tool runs.
"$prefix/bin/quillbox-cli" to-text "$build/app/examples/Login.dfm" | grep -q "^object " || fail "quillbox-cli to-text"

# First start of the installed window, offscreen, for a user whose home and data folder are fresh: the user's
# catalogue is made as a copy of the installed one while the window opens. The window keeps running (it has
# no way to be told to close from outside), so it is stopped once the copy is there.
mkdir -p "$work/home"
user_catalogue=$work/data/quillbox/tarnwick.cmp
HOME=$work/home XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen "$prefix/bin/quillbox" >"$work/quillbox.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -f "$user_catalogue" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/quillbox.log"; fail "the installed program ended at start"; }
  sleep 0.1
done
[ -f "$user_catalogue" ] || fail "no user catalogue made at $user_catalogue"
sleep 0.3
kill -0 "$pid" 2>/dev/null || { cat "$work/quillbox.log"; fail "the installed program ended after start"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
cmp -s "$prefix/share/quillbox/tarnwick.cmp" "$user_catalogue" || fail "user catalogue is not the installed one"
[ "$(stat -c %a "$work/data/quillbox")" = 700 ] || fail "user catalogue folder is not the user's alone"
[ ! -e "$work/home/.local/share/quillbox" ] || fail "the catalogue went to HOME although XDG_DATA_HOME was given"
echo "installed tree, validators and first start: ok"

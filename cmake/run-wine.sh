#!/bin/sh
# Runs a Windows program under Wine, as the emulator of the cross build. Wine wants a prefix of its own that
# the user running it owns: QUILLBOX_WINEPREFIX (default: one per user under /tmp),
# made once with wineboot. Started as root, the program runs as the user nobody with a prefix of
# nobody's, as the native tests do (cmake/run-unprivileged.sh). Wine's own messages are off.
set -eu
export WINEDEBUG=-all
unset DISPLAY
if [ "$(id -u)" = "0" ] && command -v setpriv >/dev/null 2>&1; then
  prefix=${QUILLBOX_WINEPREFIX:-/tmp/quillbox-wine-nobody}
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    chown 65534:65534 "$prefix"
    # Programs started at once wait for the one that makes the prefix.
    HOME=/tmp WINEPREFIX=$prefix flock "$prefix" setpriv --reuid=65534 --regid=65534 --clear-groups -- \
      sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1' || true
  fi
  export HOME=/tmp WINEPREFIX=$prefix
  unset XDG_RUNTIME_DIR
  exec setpriv --reuid=65534 --regid=65534 --clear-groups -- wine "$@"
fi
prefix=${QUILLBOX_WINEPREFIX:-${TMPDIR:-/tmp}/quillbox-wine-$(id -u)}
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  WINEPREFIX=$prefix flock "$prefix" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1' || true
fi
export WINEPREFIX=$prefix
exec wine "$@"

#!/bin/sh
# Runs a test binary; as root, drops to the unprivileged user "nobody" first, because root ignores the
# permission bits that the tests of read-only files rely on.
if [ "$(id -u)" = "0" ] && command -v setpriv >/dev/null 2>&1; then
  export HOME=/tmp
  unset XDG_RUNTIME_DIR
  exec setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
fi
exec "$@"

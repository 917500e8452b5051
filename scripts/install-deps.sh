#!/usr/bin/env bash
# Installs what building, running and testing Quillbox need on a Debian machine; quick when all is there.
set -euo pipefail
packages=(cmake g++ make qt6-base-dev libgtest-dev libgmock-dev xvfb xauth fonts-liberation fonts-dejavu-core
          util-linux clang libclang-rt-14-dev libbenchmark-dev
          lintian desktop-file-utils appstream dpkg-dev file)
# The command-line tests apply diffs with patch; the manual page is checked with man.
packages+=(patch man-db)
# The Windows program: the MinGW-w64 cross compiler (POSIX threads), GoogleTest's sources, and Wine to run them.
packages+=(g++-mingw-w64-x86-64-posix googletest wine64 wine)
# Free Pascal and the LCL (not the Lazarus IDE) judge whether a Lazarus project still compiles and loads.
packages+=(fpc lcl-units-2.2 lcl-gtk2-2.2)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" != "0" ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as root and any is
# missing. Without root it only names what is missing.
set -euo pipefail

packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          python3 python3-serial util-linux mingw-w64 wine64 clang-14 libclang-rt-14-dev clang-format-14
          valgrind zsh)
if [ "$#" -gt 0 ]; then packages=("$@"); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages (install them as root): ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Several build stages may install at once; each waits for the others' turn.
exec 9>/tmp/qev-install-deps.lock
flock 9
apt-get update -q
apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"

#!/usr/bin/env bash
# One entry point for a fresh Debian machine: installs what is missing,
# builds, and then runs the tests or the demo.
#   scripts/dev.sh test   build and run every test (unit, screen, e2e)
#   scripts/dev.sh asan   build and run the unit and screen tests under ASan+UBSan
#   scripts/dev.sh demo   build, write the demo host tree and start vx on it
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev tmux ne procps man-db clang libclang-rt-dev strace)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-test}" in
  test)
    install_packages
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
  asan)
    install_packages
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE e2e
    ;;
  demo)
    install_packages
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    demo=${VX_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/vx-demo.XXXXXX")}
    build/vx-mkhost "$demo" >/dev/null
    echo "Demo host tree in $demo"
    GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C="$demo" exec build/vx "/n:Sam Sysop"
    ;;
  *)
    echo "usage: $0 test|asan|demo" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# One entry point for a fresh Debian machine: installs what is missing,
# builds, and then runs the tests or the demo.
#   scripts/dev.sh test   build and run every test (unit, screen, e2e)
#   scripts/dev.sh asan   build in build-asan under ASan+UBSan and run every test
#                         but the end-to-end scripts (unit, screen, hostile)
#   scripts/dev.sh demo   build, write the demo host tree (once; kept in
#                         build/demo) and start vx on it
#   scripts/dev.sh demo --fresh   the same on a new demo host tree
#   scripts/dev.sh demo --maintenance   vx in maintenance mode (/m), with the
#                         record views of the message file menu
#   (--fresh and --maintenance go together in either order)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev tmux ne procps man-db clang libclang-rt-dev python3 strace
          cups cups-bsd printer-driver-cups-pdf poppler-utils lintian bash-completion slrn)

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

# VX_WERROR=ON (set by CI) makes compiler warnings errors; a newcomer's build
# only shows them.
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DVX_WERROR="${VX_WERROR:-OFF}" "$@" >/dev/null
  cmake --build "$dir"
}

jobs=$(nproc 2>/dev/null || echo 2)
# Tests side by side: two per core. Many of them spend most of their time
# waiting (a program on a pseudo-terminal drawing its screen, a lock held by
# another process, a child program's end), so one per core leaves the cores
# idle for much of the run.
test_jobs=$((jobs * 2))

case "${1:-test}" in
  test)
    install_packages
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir build --output-on-failure -j "$test_jobs"
    ;;
  asan)
    install_packages
    # Linked as a fixed-address executable: a sanitized program of position-
    # independent code applies over a million relocations at every start,
    # and the suite starts its test programs, vx and vx-util thousands of
    # times (a start takes about a quarter less without them).
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DCMAKE_EXE_LINKER_FLAGS=-no-pie
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$test_jobs" -LE e2e
    ;;
  demo)
    install_packages
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    # One demo tree in the build tree, kept between runs (the messages written
    # last time are still there); --fresh writes it anew.
    demo=$(pwd)/build/demo
    fresh=0 mode=()
    for opt in "${@:2}"; do
      case $opt in
        --fresh) fresh=1 ;;
        --maintenance) mode=(/m) ;;
        *) echo "usage: $0 demo [--fresh] [--maintenance]" >&2; exit 2 ;;
      esac
    done
    [ "$fresh" = 1 ] && rm -rf "$demo"
    if [ ! -f "$demo/GT/GTMDIR.BBS" ]; then
      rm -rf "$demo"
      mkdir -p "$demo"
      build/vx-mkhost "$demo" >/dev/null
      echo "Wrote a new demo host tree in $demo"
    else
      echo "Using the demo host tree in $demo (scripts/dev.sh demo --fresh starts over)"
    fi
    # Printing needs no spooler here: P in the reader appends the message,
    # as plain UTF-8 text, to a file in the demo tree.
    export GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C="$demo"
    export VX_PRINTER="$demo/printer.txt" VX_PRINT_FORM=text
    echo "Printed messages go to $VX_PRINTER"
    echo
    echo "To start vx on this tree by hand:"
    echo "  export GTPATH='C:\\GT' STPATH='C:\\GT' VX_DRIVE_C='$demo'"
    echo "  export VX_PRINTER='$VX_PRINTER' VX_PRINT_FORM=text"
    echo "  build/vx ${mode[*]}${mode[*]:+ }/n:Sam Sysop"
    echo "vx-util works on the same tree once those variables are set: build/vx-util areas"
    echo
    if [ -t 0 ] && [ -t 1 ]; then
      size=$(stty size 2>/dev/null || echo "0 0")
      rows=${size% *} cols=${size#* }
      if [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
        echo "This terminal is ${cols}x${rows}; vx needs at least 80x25."
        echo "Make it bigger (resize -s 25 80, xterm -geometry 80x25, or a bigger window) and run again."
        exit 1
      fi
      read -r -p "Press Enter to start vx (F1 shows each screen's keys, 4 at the main menu quits) " _
    fi
    exec build/vx "${mode[@]}" "/n:Sam Sysop"
    ;;
  *)
    echo "usage: $0 test|asan|demo [--fresh] [--maintenance]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# The installed program: cmake --install into a scratch prefix puts the three
# programs, their manual pages, the documentation and vx-util's bash
# completion in place, the pages render without a warning, the installed vx,
# vx-mkhost and vx-util work on a demo host, the completion completes in bash
# (loaded the way bash-completion finds it), and the nightly example script
# runs. When cpack and dpkg-deb are at hand, the Debian package is built and
# checked the same way from its own files, and by lintian when it is
# installed (no error, no warning).
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
export MANWIDTH=80

# Renders a manual page file; fails on any warning and on a page that lacks
# one of the given texts.
check_page() {
  local file=$1 out err
  shift
  out=$E2E_DIR/page.out err=$E2E_DIR/page.err
  man --warnings -l "$file" >"$out" 2>"$err" || e2e_fail "man -l $file failed: $(cat "$err")"
  [ -s "$err" ] && e2e_fail "man -l $file warns: $(cat "$err")"
  local long
  # Characters, not bytes: a page may show letters outside ASCII.
  long=$(while IFS= read -r l; do [ "${#l}" -gt 80 ] && printf '%s\n' "$l"; done <"$out")
  [ -n "$long" ] && e2e_fail "$file renders wider than 80 columns: $long"
  if command -v groff >/dev/null; then
    local src=$file
    case $file in *.gz) src=$E2E_DIR/page.src; gzip -dc "$file" >"$src" ;; esac
    groff -ww -man -z "$src" 2>"$err" || e2e_fail "groff failed on $file"
    [ -s "$err" ] && e2e_fail "groff warns on $file: $(cat "$err")"
  fi
  local text
  for text in "$@"; do
    grep -qF -- "$text" "$out" || e2e_fail "$file does not mention $text"
  done
}

# Starts an installed vx on the current demo host and waits for its menu.
run_installed_vx() {
  local vx=$1
  e2e_run "sh -c 'stty -a > \"$E2E_DIR/stty.before\"; \"$vx\" /n:Sam Sysop; echo \"[vx exited \$?]\"; stty -a > \"$E2E_DIR/stty.after\"; sleep 600'"
  wait_for "[Main Menu]"
  row 1 | grep -q "Sam Sysop" || e2e_fail "row 1 lacks the sysop's name"
  capture | grep -qF "1.  Message Files" || e2e_fail "no main menu items"
  send q
  vx_wait_exit
}

VX_PAGE_TEXTS=(GTPATH STPATH VX_DRIVE_ VX_EDITOR VX_LISTER VX_PRINTER VX_COLORS
  GT.CNF GTMDIR.BBS user.ctl files.ctl nodelist.bbs message.ctl user_msg.ctl
  user_msg.idx nnnnn.MES nnnnn.TMP tempfile.vx mesfil.tmp "MAINTENANCE MODE")
MKHOST_PAGE_TEXTS=(--users --big-area --files --sysop)
UTIL_PAGE_TEXTS=(areas list read export --json --killed --raw GTPATH STPATH VX_DRIVE_
  message.ctl X-Veltrix-Bad-Date "EXIT STATUS")

# The installed vx-util lists the areas of a demo host and exports one.
check_util() {
  local util=$1 host=$2 out
  out=$(GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C=$host "$util" areas) || e2e_fail "$util areas failed"
  printf '%s\n' "$out" | grep -qP '^1\tGN\t' || e2e_fail "$util areas lacks area 1: $out"
  GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C=$host "$util" export 1 -o "$E2E_DIR/gn.mbox" ||
    e2e_fail "$util export failed"
  [ "$(grep -c '^From ' "$E2E_DIR/gn.mbox")" -eq 14 ] || e2e_fail "$util export did not write 14 messages"
}

# The documentation directory: copyright (machine-readable), changelog.gz,
# README and the examples.
check_docs() {
  local doc=$1/share/doc/veltrix f
  for f in copyright changelog.gz README.md examples/veltrix-nightly examples/veltrix-nightly.service \
    examples/veltrix-nightly.timer examples/veltrix-serve.service; do
    [ -s "$doc/$f" ] || e2e_fail "$doc/$f not installed"
  done
  head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    e2e_fail "$doc/copyright is not in the machine-readable format"
  gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q '^veltrix (1\.0\.2) ' || e2e_fail "changelog.gz lacks 1.0.2"
}

# Completes "$@" with vx-util's completion file $1 (the rest: the words, the
# last one being completed) in a fresh bash; prints the offers, one a line.
complete_words() {
  local file=$1
  shift
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _vx_util
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' bash "$file" "$@"
}

# The completion of an installed vx-util: commands, a command's options,
# the host's area tags where an area goes (quoted for the command line),
# file names after -o, nothing after --to; and bash-completion, pointed at
# the prefix's share directory, loads it for vx-util by itself.
check_completion() {
  local share=$1 util=$2 host=$3 file=$1/bash-completion/completions/vx-util got
  [ -s "$file" ] || e2e_fail "no bash completion at $file"
  export GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C=$host
  expect_offers() {
    local want=$1
    shift
    got=$(complete_words "$file" "$@" | tr '\n' ' ')
    [ "$got" = "$want" ] || e2e_fail "completing '$*' offers '$got', not '$want'"
  }
  # Every command the help lists, in its order, then the two options.
  local commands
  commands=$("$util" --help | sed -n 's/^  vx-util \([a-z]*\) .*/\1/p' | tr '\n' ' ')
  case " $commands " in *" areas "*" purge "*) ;; *) e2e_fail "vx-util --help lists no commands: $commands" ;; esac
  expect_offers "$commands--help --version " "$util" ""
  expect_offers "purge " "$util" pu
  expect_offers "GN SY NM \\*P FS HW AR " "$util" list ""
  expect_offers "GN " "$util" export G
  expect_offers "\\*P " "$util" check GN "*"
  expect_offers "--older-than " "$util" purge GN --ol
  expect_offers "" "$util" read GN ""
  expect_offers "" "$util" post SY --to ""
  mkdir -p "$E2E_DIR/compl"
  : >"$E2E_DIR/compl/gn.mbox"
  expect_offers "$E2E_DIR/compl/gn.mbox " "$util" export GN -o "$E2E_DIR/compl/g"
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    got=$(XDG_DATA_DIRS="$share" bash --norc --noprofile -c \
      'source /usr/share/bash-completion/bash_completion; __load_completion vx-util && complete -p vx-util')
    [ "$got" = "complete -F _vx_util vx-util" ] || e2e_fail "bash-completion does not load vx-util's completion: $got"
  else
    echo "SKIP: loading through bash-completion (not installed)"
  fi
}

# The nightly example, run as cron would run it with a vx-util of the
# installation: silent, status 0, one mbox per area, the purge done and the
# report posted to the area named.
check_nightly() {
  local script=$1 util=$2 host=$3 out backup=$E2E_DIR/nightly-backup
  out=$(env -i PATH=/usr/bin:/bin VX_UTIL="$util" VX_DRIVE_C="$host" VELTRIX_BACKUP_DIR="$backup" \
    VELTRIX_PURGE_AREAS="GN *P" VELTRIX_REPORT_AREA=SY sh "$script" 2>&1) ||
    e2e_fail "the nightly example failed: $out"
  [ -z "$out" ] || e2e_fail "the nightly example wrote output on a good night: $out"
  [ "$(find "$backup" -name 'area-*.mbox' -size +0 | wc -l)" -eq 7 ] || e2e_fail "the nightly export is not 7 mboxes"
  out=$(GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C=$host "$util" list SY | tail -n 1)
  printf '%s\n' "$out" | grep -q "Nightly Check.*Sysop.*Nightly [0-9-]*: fine" || e2e_fail "no nightly report in SY: $out"
  if command -v systemd-analyze >/dev/null; then
    local units=$E2E_DIR/units
    mkdir -p "$units"
    sed "s|/usr/local/bin/veltrix-nightly|$script|; s|^User=.*|User=root|" \
      "$(dirname "$script")/veltrix-nightly.service" >"$units/veltrix-nightly.service"
    cp "$(dirname "$script")/veltrix-nightly.timer" "$units/"
    chmod +x "$script"
    systemd-analyze verify --man=no "$units/veltrix-nightly.timer" "$units/veltrix-nightly.service" \
      >"$E2E_DIR/verify.log" 2>&1 || e2e_fail "systemd-analyze verify: $(cat "$E2E_DIR/verify.log")"
    # The news server's unit, with the vx-util of this installation.
    sed "s|/usr/bin/vx-util|$util|; s|^User=.*|User=root|" \
      "$(dirname "$script")/veltrix-serve.service" >"$units/veltrix-serve.service"
    systemd-analyze verify --man=no "$units/veltrix-serve.service" >"$E2E_DIR/verify.log" 2>&1 ||
      e2e_fail "systemd-analyze verify of the serve unit: $(cat "$E2E_DIR/verify.log")"
  fi
}

# cmake --install into a scratch prefix.
PREFIX=$E2E_DIR/prefix
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$E2E_DIR/install.log" 2>&1 ||
  e2e_fail "cmake --install failed: $(cat "$E2E_DIR/install.log")"
for prog in vx vx-mkhost vx-util; do
  [ -x "$PREFIX/bin/$prog" ] || e2e_fail "$PREFIX/bin/$prog not installed"
done
vx_page=$(ls "$PREFIX"/share/man/man1/vx.1* 2>/dev/null | head -n 1)
mkhost_page=$(ls "$PREFIX"/share/man/man1/vx-mkhost.1* 2>/dev/null | head -n 1)
util_page=$(ls "$PREFIX"/share/man/man1/vx-util.1* 2>/dev/null | head -n 1)
[ -n "$util_page" ] || e2e_fail "no vx-util(1) page under $PREFIX/share/man/man1"
[ -n "$vx_page" ] || e2e_fail "no vx(1) page under $PREFIX/share/man/man1"
[ -n "$mkhost_page" ] || e2e_fail "no vx-mkhost(1) page under $PREFIX/share/man/man1"
check_page "$vx_page" "${VX_PAGE_TEXTS[@]}"
check_page "$mkhost_page" "${MKHOST_PAGE_TEXTS[@]}"
check_page "$util_page" "${UTIL_PAGE_TEXTS[@]}"
# man finds the pages by name under the prefix.
[ "$(man -M "$PREFIX/share/man" -w vx)" = "$vx_page" ] || e2e_fail "man -M does not find vx"

# The installed vx-mkhost writes a host, and the installed vx runs on it.
mkdir -p "$E2E_DIR/host-installed"
"$PREFIX/bin/vx-mkhost" "$E2E_DIR/host-installed" >/dev/null || e2e_fail "installed vx-mkhost failed"
VX_DRIVE_C=$E2E_DIR/host-installed
run_installed_vx "$PREFIX/bin/vx"
check_util "$PREFIX/bin/vx-util" "$E2E_DIR/host-installed"
check_docs "$PREFIX"
check_completion "$PREFIX/share" "$PREFIX/bin/vx-util" "$E2E_DIR/host-installed"

# The Debian package.
if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: Debian package check (cpack or dpkg-deb missing)"
  e2e_pass
fi
PKG=$E2E_DIR/package
(cd "$BUILD_DIR" && cpack -G DEB -B "$PKG") >"$E2E_DIR/cpack.log" 2>&1 ||
  e2e_fail "cpack -G DEB failed: $(tail -n 20 "$E2E_DIR/cpack.log")"
deb=$(ls "$PKG"/veltrix_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || e2e_fail "cpack wrote no veltrix package"
info=$(dpkg-deb -I "$deb")
field() { printf '%s\n' "$info" | sed -n "s/^ $1: //p"; }
[ "$(field Package)" = veltrix ] || e2e_fail "package name is not veltrix"
depends=$(field Depends)
printf '%s\n' "$depends" | grep -qE '(^|, )libncursesw6( |,|$)' || e2e_fail "Depends lacks libncursesw6: $depends"
printf '%s\n' "$(field Recommends)" | grep -qE '(^|, )ne( |,|$)' || e2e_fail "Recommends lacks ne"
[ -n "$(field Maintainer)" ] || e2e_fail "no Maintainer"
[ -n "$(field Description)" ] || e2e_fail "no Description"
# The description tells of all three programs and what vx-util does now.
for text in "vx is" "vx-util works" "posts new messages and purges" "vx-mkhost writes"; do
  grep -qF -- "$text" <<<"$info" || e2e_fail "the package's description lacks '$text': $info"
done
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$E2E_DIR/lintian.log" 2>&1 ||
    e2e_fail "lintian: $(cat "$E2E_DIR/lintian.log")"
  grep -E '^[EW]: ' "$E2E_DIR/lintian.log" && e2e_fail "lintian reports errors or warnings"
  echo "lintian: no errors, no warnings"
else
  echo "SKIP: lintian is not installed"
fi
# Every package named in Depends exists on this machine, where vx runs.
for dep in $(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/(.*)//; s/|.*//' | tr -d ' '); do
  dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q "install ok installed" ||
    e2e_fail "Depends names $dep, which is not an installed package here"
done

# Its files, unpacked, are a working installation of their own.
ROOT=$E2E_DIR/unpacked
dpkg-deb -x "$deb" "$ROOT" || e2e_fail "dpkg-deb -x failed"
for f in usr/bin/vx usr/bin/vx-mkhost usr/bin/vx-util; do [ -x "$ROOT/$f" ] || e2e_fail "package lacks $f"; done
deb_vx_page=$(ls "$ROOT"/usr/share/man/man1/vx.1* 2>/dev/null | head -n 1)
deb_mkhost_page=$(ls "$ROOT"/usr/share/man/man1/vx-mkhost.1* 2>/dev/null | head -n 1)
deb_util_page=$(ls "$ROOT"/usr/share/man/man1/vx-util.1* 2>/dev/null | head -n 1)
[ -n "$deb_vx_page" ] && [ -n "$deb_mkhost_page" ] && [ -n "$deb_util_page" ] ||
  e2e_fail "package lacks the manual pages"
check_page "$deb_vx_page" "${VX_PAGE_TEXTS[@]}"
check_page "$deb_mkhost_page" "${MKHOST_PAGE_TEXTS[@]}"
check_page "$deb_util_page" "${UTIL_PAGE_TEXTS[@]}"
mkdir -p "$E2E_DIR/host-package"
"$ROOT/usr/bin/vx-mkhost" "$E2E_DIR/host-package" >/dev/null || e2e_fail "packaged vx-mkhost failed"
VX_DRIVE_C=$E2E_DIR/host-package
run_installed_vx "$ROOT/usr/bin/vx"
check_util "$ROOT/usr/bin/vx-util" "$E2E_DIR/host-package"
check_docs "$ROOT/usr"
check_completion "$ROOT/usr/share" "$ROOT/usr/bin/vx-util" "$E2E_DIR/host-package"
check_nightly "$ROOT/usr/share/doc/veltrix/examples/veltrix-nightly" "$ROOT/usr/bin/vx-util" "$E2E_DIR/host-package"
e2e_pass

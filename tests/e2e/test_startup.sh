#!/usr/bin/env bash
# Start-up and the menus in a real terminal.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# --help, -h and --version answer without a terminal and without a host: no
# TERM, no GTPATH, input and output not a terminal; the host tree is unchanged.
host_before=$(find "$VX_DRIVE_C" -type f -exec sha256sum {} + | sort)
for word in --help -h; do
  out=$(env -i PATH="$PATH" "$BUILD_DIR/vx" "$word" </dev/null 2>&1) || e2e_fail "vx $word: exit status $?"
  for text in "Usage: vx [/m] /n:Your Name" "GTPATH" "VX_PRINTER" "VX_PRINT_FORM" "VX_PRINT_TIMEOUT" "VX_COLORS" "man vx"; do
    grep -qF -- "$text" <<<"$out" || e2e_fail "vx $word lacks '$text': $out"
  done
done
out=$(env -i "$BUILD_DIR/vx" --version </dev/null 2>&1) || e2e_fail "vx --version: exit status $?"
[ "$out" = "Veltrix 1.0.2" ] || e2e_fail "vx --version printed '$out'"
# Inside a command line the words keep their meaning: a name, here without a
# terminal, so the start-up fails as it always does.
"$BUILD_DIR/vx" "/n:--help" </dev/null >/dev/null 2>&1 && e2e_fail "/n:--help was taken as --help"
"$BUILD_DIR/vx" --help /n:Sam </dev/null >/dev/null 2>&1 && e2e_fail "--help with a name was taken as --help"
[ "$(find "$VX_DRIVE_C" -type f -exec sha256sum {} + | sort)" = "$host_before" ] || e2e_fail "the host tree changed"

# The demo starts and the menu tree can be walked.
vx_start
# The banner stands on the terminal for the two seconds of its wait.
wait_for "Veltrix, ver 1.02" 5
wait_for "Detected CGA 80x25 line Text, mode 3" 1
wait_for "[Main Menu]"
expect_at 3 34 "[Main Menu]"
# F1 as the terminal sends it: the main menu's keys over the menu, any key
# puts the menu back.
menu=$(capture)
send F1
wait_for "[Main Menu keys]"
capture | grep -qF "4 or Q   Quit" || e2e_fail "the overlay lacks the Quit key"
send x
wait_gone "Any key returns to the screen"
[ "$(capture)" = "$menu" ] || e2e_fail "the menu is not as before the overlay"
row 1 | grep -q "Sam Sysop" || e2e_fail "row 1 lacks the sysop's name"
row 1 | grep -q "1001" || e2e_fail "row 1 lacks the hash code"
for item in "1.  Message Files" "2.  User Files" "3.  File Library" "4.  Quit"; do
  capture | grep -qF "$item" || e2e_fail "missing item $item"
done
send 1
wait_for "[Message Files]"
wait_for "Number of directories:"
send 1 Enter
wait_for "[MsgFile Menu]"
wait_for "1.  Read messages"
send p
wait_for "[Message Areas]"
send p Enter
wait_for "[Main Menu]"
send q
vx_wait_exit
capture | grep -q "Main Menu" && e2e_fail "screen not cleared at the end"

# GTPATH missing: the report stays on the terminal.
e2e_run "env -u GTPATH sh -c 'stty -a > \"$E2E_DIR/stty.before\"; \"$BUILD_DIR/vx\" /n:Sam Sysop; echo \"[vx exited \$?]\"; stty -a > \"$E2E_DIR/stty.after\"; sleep 600'"
vx_wait_exit 15
wait_for "GTpath or STpath NOT found in enviroment!"
wait_for "Please check and correct your DOS enviroment"
wait_for "Error# 76 MainProgram"

# An unknown user: the four not-found lines stay.
vx_start "/n:Nobody Here"
vx_wait_exit 15
wait_for 'User "Nobody Here" not found in User.CTL file'
wait_for "Have user log on to system via Host"
wait_for "                OR"
wait_for "USAGE:  vx [/m] /n:Your Name"

# A 60-column terminal: the not-compatible lines.
E2E_COLS=60 vx_start
vx_wait_exit 15
wait_for "Sorry this program not compatible!"

# SIGTERM and SIGHUP while a menu waits: the terminal comes back.
for sig in TERM HUP; do
    vx_start
  wait_for "[Main Menu]"
  pid=$(vx_pid)
  [ -n "$pid" ] || e2e_fail "no vx process"
  kill -s "$sig" "$pid"
  vx_wait_exit 15
  kill -0 "$pid" 2>/dev/null && e2e_fail "vx still running after SIG$sig"
done
e2e_pass

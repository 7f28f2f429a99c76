#!/usr/bin/env bash
# A print command that never ends, on the real vx: the time limit
# (VX_PRINT_TIMEOUT) ends the print with the device-timeout report "MsgPrint
# 24", vx ends with the terminal as it was, and the command is gone.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

export VX_PRINTER="|echo \$\$ > '$E2E_DIR/printer.pid'; exec sleep 60" VX_PRINT_TIMEOUT=1
vx_start
wait_for "[Main Menu]"
read_area_1 "T)ack"
started=$(date +%s%N)
send P
wait_for "Printing Message# 1" 3
wait_for "MsgPrint 24" 5
waited_ms=$((($(date +%s%N) - started) / 1000000))
[ "$waited_ms" -ge 900 ] || e2e_fail "the print ended after $waited_ms ms, before its time limit"
vx_wait_exit
pid=$(cat "$E2E_DIR/printer.pid" 2>/dev/null)
[ -n "$pid" ] || e2e_fail "the print command never started"
process_ends "$pid" || e2e_fail "the print command still runs"
e2e_pass

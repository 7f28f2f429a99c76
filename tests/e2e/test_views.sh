#!/usr/bin/env bash
# The maintenance views in a real terminal: each is opened from its menu,
# stepped once and left, and the menu comes back.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

ctl_before=$(sha256sum "$(host_file 'C:\GT\MSG1\message.ctl')")

vx_start "/m /n:Sam Sysop"
wait_for "[Main Menu]"
send 1
wait_for "Number of directories:"
send 1 Enter
wait_for "5.  Scan Message.CTL"

# message.ctl view: record 0, then record 1, then back to the menu.
send 5
wait_for "msg#:"
expect_at 1 1 'C:\GT\MSG1\message.ctl'
expect_at 4 1 "     Msg#:  0"
expect_at 22 1 "Cursor keys ↑ ↓ ← →   Home End  Esc = quit   msg#:"
send Up
wait_for "     Msg#:  1"
send 3 Enter
wait_for "     Msg#:  3"
send Escape
wait_for "[MsgFile Menu]"

# user_msg.ctl view.
send 2
wait_for 'Viewing: C:\GT\MSG1\user_msg.ctl'
expect_at 4 1 "Record# 0 of"
send End
wait_for "HashCode:"
expect_at 25 1 "Cursor keys ↑↓ Home End  ESC  Quit:"
send q
wait_for "[MsgFile Menu]"

# user_msg.idx view.
send 3
wait_for 'C:\GT\MSG1\user_msg.idxNor:'
wait_for "HashDel:"
send Escape
wait_for "[MsgFile Menu]"

# Both first records side by side; any key leaves.
send 4
wait_for "USER_MSG.IDX"
expect_at 6 1 "    USER_MSG.CTL"
expect_at 2 1 " Rec# 0"
expect_at 2 20 "Rec#: 0"
send x
wait_for "[MsgFile Menu]"

# Back to the main menu, then the user file view.
send p
wait_for "[Message Areas]"
send p Enter
wait_for "[Main Menu]"
send 2
wait_for "Passsord: *"
expect_at 3 4 "     Name: Sam Sysop"
expect_at 14 33 '[C:\GT\MSG1]'
capture | grep -q "Messages, numbered:" || e2e_fail "no message count line"
send Right
wait_for "[General chat for all callers]"
send Up
wait_for "Passsord:"
send Escape
wait_for "[Main Menu]"

# The file library view: record 2 first, End to the last one shown, Q.
send 3
wait_for 'Reading from: C:\GT\files.ctl  Files = 40'
wait_for "QEDIT.ARC"
expect_at 4 60 "    2"
send End
wait_for "FILE39.ZIP"
expect_at 4 60 "   39"
send q
wait_for "[Main Menu]"
send q
vx_wait_exit

# The views only read.
[ "$(sha256sum "$(host_file 'C:\GT\MSG1\message.ctl')")" = "$ctl_before" ] ||
  e2e_fail "message.ctl changed"
e2e_pass

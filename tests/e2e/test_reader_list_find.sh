#!/usr/bin/env bash
# The reader's message list and text search in a real terminal: L lists the
# general area, the cursor keys move the selection, Enter opens the selected
# message, Esc goes back; F finds a text in a later .MES file with letter
# case ignored, Enter on the empty prompt finds it again, and a text no
# message holds answers "Not found" and stays on the message.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

vx_start
wait_for "[Main Menu]"
read_area_1
send Home
wait_for "Number:     1"

# The list: the title, the column heads, message 1 on the first row.
send l
wait_for "Message list: General chat for all callers"
expect_at 2 1 " Msg# Flag Date     From            To              Topic"
expect_at 3 1 "    1 "
# End selects the last message; Enter reads it.
send End
send Enter
wait_for "Number:    15"
# Home, then Down: the second row's message.
send l
wait_for "Message list:"
send Home Down
second=$(row 4 | awk '{print $1}')
[ -n "$second" ] || e2e_fail "no second row in the list"
send Enter
wait_for "$(printf 'Number: %5d' "$second")"
# Esc in the list goes back to the message shown before.
send l
wait_for "Message list:"
send End Escape
wait_for "$(printf 'Number: %5d' "$second")"
expect_at 25 1 "T)ack S)can E)nt R)ply K)ill P)rt"

# F: the text of message 15 (in 00002.MES), typed in capitals.
send Home
wait_for "Number:     1"
send f
wait_for "Find:"
send -l "UPLOAD RATIO"
send Enter
wait_for "Number:    15"
# Nothing after 15 holds it: Enter on the empty prompt searches again.
send f
wait_for "Find:"
send Enter
wait_for "Not found"
expect_at 4 3 "Number:    15"
send x
wait_gone "Not found"
expect_at 4 3 "Number:    15"

send Escape
wait_for "1.  Read messages"
send q
vx_wait_exit
e2e_pass

#!/usr/bin/env bash
# The message reader in a real terminal: open the general area, read three
# messages with Enter, check the header rows, leave with Esc, and find the
# last number shown stored as the sysop's pointer.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# The PriorRead of the first user_msg.ctl record with HashCode 1001.
prior_read() {
  od -An -tu1 -v "$1" | tr -s ' \n' '\n\n' | grep -v '^$' |
    awk '{ b[n++] = $1 }
         END { for (o = 0; o + 16 <= n; o += 16)
                 if (b[o + 9] + 256 * b[o + 10] == 1001) { print b[o + 1] + 256 * b[o + 2]; exit } }'
}

ptr_file=$(host_file 'C:\GT\MSG1\user_msg.ctl')
[ -f "$ptr_file" ] || e2e_fail "no user_msg.ctl at $ptr_file"

vx_start
wait_for "[Main Menu]"
read_area_1
expect_at 1 1 "Messages:  1  to  15   LastRead:"
expect_at 2 1 "    Area: General chat for all callers"

# From the first message, three steps with Enter.
send Home
wait_for "Number:     1"
for n in 2 3 4; do
  send Enter
  wait_for "Number:     $n"
done

expect_at 4 3 "Number:     4"
expect_at 5 3 "From: Sam Sysop"
expect_at 5 40 "12-03-26"
expect_at 5 50 "07:30"
expect_at 5 60 "Thursday"
expect_at 6 3 "  To: Ann Writer"
expect_at 7 3 "Subj: Re: Welcome to the new board"
expect_at 7 40 "(None)"
expect_at 7 50 "[ 0 ]"
expect_at 7 60 "{Rcvd}"
expect_at 8 3 "Also see: { 0 } { 0 } { 0 } { 1 }"
expect_at 25 1 "T)ack S)can E)nt R)ply K)ill P)rt Cursor keys ↑↓ Home End +/- ESC  msg#:"
row 24 | grep -q "^End of Msg#  4 of 15  Area: General chat for all callers" ||
  e2e_fail "end line of message 4 missing"

send Escape
wait_for "1.  Read messages"
got=$(prior_read "$ptr_file")
[ "$got" = "4" ] || e2e_fail "stored pointer is '$got', expected 4"

send q
vx_wait_exit
e2e_pass

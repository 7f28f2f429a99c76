#!/usr/bin/env bash
# The save prompt's M in a real terminal with the real ne editor: a message
# typed, M at the prompt opens ne again on the same text, a line added, the
# prompt again, S saves both lines under one pair of closing lines.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
command -v ne >/dev/null || e2e_fail "the ne editor is not installed (Debian package ne)"

vx_start
wait_for "[Main Menu]"
read_area_1
last=$(row 1 | sed -n 's/^Messages: *[0-9]* *to *\([0-9]*\) .*/\1/p')
[ -n "$last" ] || e2e_fail "no last message number on row 1"
new=$((last + 1))

send e
wait_for "Topic: ______________________________"
send -l "joe user"
send Enter
wait_for "To: Joe User"
send -l "Edited twice"
send Enter
wait_for "Topic: Edited twice"
send Enter Enter
wait_for "Is this correct? (y/n/a):"
send y Enter

wait_for "╔═════"
send -l "Line of the first edit"
send C-s
wait_for "Saved."
send C-q
wait_for "Hdr edit; Msg edit; Abort; Save:"
send m

# ne again, on the text as it stands: the border first, no header rows.
wait_for "Line of the first edit"
expect_at 1 1 "╔═════"
send End
send Enter
send -l "Line of the second edit"
send C-s
wait_for "Saved."
send C-q
wait_for "Hdr edit; Msg edit; Abort; Save:"
send s
wait_for "msg#:"
wait_for "to  $new "

mes=$(host_file "C:\\GT\\MSG1\\GTMSGS\\$(printf '%05d.MES' $(((new - 1) / 10 + 1)))")
block=$(LC_ALL=C awk -v m="$(printf '\030SOM%d' $(((new - 1) % 10)))" \
  'index($0, m) == 1 { on = 1; next } /^\030SOM/ { on = 0 } on' "$mes" | tr -d '\r')
want=$(printf '%s\n' "$(printf '\311')$(printf '\315%.0s' $(seq 77))$(printf '\273')" \
  "Line of the first edit" "Line of the second edit" "" "Veltrix, ver 1.02")
[ "$block" = "$want" ] || e2e_fail "the saved block is not the two edits' text: $(printf '%q' "$block")"

send Escape
wait_for "1.  Read messages"
send q
vx_wait_exit
e2e_pass

#!/usr/bin/env bash
# Message entry in a real terminal with the real ne editor: E in the reader,
# the header form, "y", two lines typed in ne, save and leave ne, "s" at the
# save prompt, and the reader shows the new message.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
command -v ne >/dev/null || e2e_fail "the ne editor is not installed (Debian package ne)"

ctl=$(host_file 'C:\GT\MSG1\message.ctl')
records_before=$(($(stat -c %s "$ctl") / 128))

vx_start
wait_for "[Main Menu]"
read_area_1
last=$(row 1 | sed -n 's/^Messages: *[0-9]* *to *\([0-9]*\) .*/\1/p')
[ -n "$last" ] || e2e_fail "no last message number on row 1"
new=$((last + 1))
num=$(printf '%5d' "$new")

# The header form.
send e
wait_for "Topic: ______________________________"
expect_at 4 3 "Number: $num"
expect_at 5 3 "From: Sam Sysop"
expect_at 6 3 "  To: ______________________________"
send -l "joe user"
send Enter
wait_for "To: Joe User"
send -l "Hello from tmux"
send Enter
wait_for "Topic: Hello from tmux"
send Enter Enter
wait_for "Is this correct? (y/n/a):"
send y Enter

# ne opens the temporary file with the header rows and the border line.
tmp=$(printf '%05d.TMP' "$new")
wait_for "$tmp"
wait_for "╔═════"
expect_at 1 3 "Number: $num"
send -l "First line typed in ne"
send Enter
send -l "Second line, with a box: ║"
send C-s
wait_for "Saved."
send C-q
wait_for "Hdr edit; Msg edit; Abort; Save:"
send s

# The reader opens the area again; End shows the new message.
wait_for "msg#:"
wait_for "to  $new "
send End
wait_for "Number: $num"
expect_at 5 3 "From: Sam Sysop"
expect_at 6 3 "  To: Joe User"
expect_at 7 3 "Subj: Hello from tmux"
expect_at 9 1 "╔═════"
expect_at 10 1 "First line typed in ne"
expect_at 11 1 "Second line, with a box: ║"
expect_at 13 1 "Veltrix, ver 1.02"

# On disk: one more record, the temporary file gone, the text in CP437.
records_after=$(($(stat -c %s "$ctl") / 128))
[ "$records_after" -eq $((records_before + 1)) ] ||
  e2e_fail "message.ctl has $records_after records, expected $((records_before + 1))"
[ -e "$(host_file "C:\\GT\\MSG1\\GTMSGS\\$tmp")" ] && e2e_fail "$tmp left behind"
mes=$(host_file "C:\\GT\\MSG1\\GTMSGS\\$(printf '%05d.MES' $(((new - 1) / 10 + 1)))")
LC_ALL=C grep -qa "Second line, with a box: $(printf '\272')" "$mes" ||
  e2e_fail "the saved text is not CP437 in $mes"

send Escape
wait_for "1.  Read messages"
send q
vx_wait_exit
e2e_pass

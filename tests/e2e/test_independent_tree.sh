#!/usr/bin/env bash
# vx and vx-util on a host tree written by independent_host.py, byte by byte
# from the file formats and sharing no code with vx: a fault that vx's own
# reader and writer share shows here. The tree's bytes are compared after
# every visit: a read-only one leaves every byte, a writing one exactly the
# bytes it is meant to change.
source "$(dirname "$0")/lib.sh"
set -o pipefail

BUILD_DIR=$(cd "${1:?build directory}" && pwd)
command -v python3 >/dev/null || e2e_fail "python3 is not installed"
command -v ne >/dev/null || e2e_fail "the ne editor is not installed (Debian package ne)"
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vx-e2e.XXXXXX")
E2E_BASE="vxe2e-$$-$RANDOM"
E2E_RUNS=0
E2E_SOCK="$E2E_BASE-0"
trap e2e_cleanup EXIT
IH=(python3 "$(cd "$(dirname "$0")" && pwd)/independent_host.py")
"${IH[@]}" write "$E2E_DIR/host" || e2e_fail "the independent writer failed"
cp -a "$E2E_DIR/host" "$E2E_DIR/written"
export GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C="$E2E_DIR/host"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color TZ=UTC
UTIL=$BUILD_DIR/vx-util

# expect_at that waits for the text to be drawn (a frame may still be on its
# way when the text it waited for shows).
expect_at() {
  local r=$1 c=$2 text=$3 line waited=0
  while :; do
    line=$(row "$r")
    [ "${line:$((c - 1)):${#text}}" = "$text" ] && return
    waited=$((waited + 1))
    [ "$waited" -ge $((E2E_TIMEOUT * 10)) ] &&
      e2e_fail "row $r col $c: expected '$text', got '${line:$((c - 1)):${#text}}'"
    sleep 0.1
  done
}
# The screen exactly as given, within the time limit.
wait_screen() {
  local waited=0
  until [ "$(capture)" = "$1" ]; do
    waited=$((waited + 1))
    [ "$waited" -ge $((E2E_TIMEOUT * 10)) ] && e2e_fail "$2"
    sleep 0.1
  done
}

# The bytes that differ from the tree as written, "path offset old new".
changes() { "${IH[@]}" diff "$E2E_DIR/written" "$E2E_DIR/host"; }
expect_changes() {
  local got
  got=$(changes)
  [ "$got" = "$1" ] || e2e_fail "$2: the tree's bytes changed as
$got
expected
$1"
}

# ---- vx-util, reading only ----------------------------------------------

got=$("$UTIL" areas | cut -f1-3,6-9)
want=$(printf '1\tGE\t5\t1\t12\t11\t1\n2\tNE\t1\t41\t43\t3\t0\n3\tHW\t5\t12345\t12346\t2\t0\n4\t*S\t3\t1\t1\t1\t0')
[ "$got" = "$want" ] || e2e_fail "areas: got
$got"
"$UTIL" areas | cut -f5 | grep -qxF "Hardware, modems, disk drives and serial cards for sale!!" ||
  e2e_fail "areas: the 57-character description is not whole"

# list: the killed message only with --killed; the flags as stored.
got=$("$UTIL" list GE | cut -f1,2 | tr '\t\n' ': ')
[ "$got" = "1:S 2:R 3:- 5:P 6:R 7:N 8:- 9:R 10:R 11:- 12:- " ] || e2e_fail "list GE: $got"
"$UTIL" list 1 --killed | cut -f1,2 | grep -qx "$(printf '4\tK')" || e2e_fail "list --killed lacks message 4"
# Every field of every record, killed ones too, as JSON.
for area in 1 2 3 4; do
  "$UTIL" list "$area" --killed --json | "${IH[@]}" list "$area" > "$E2E_DIR/list.out" ||
    e2e_fail "list $area --killed --json: $(cat "$E2E_DIR/list.out")"
done
got=$("$UTIL" list NE | cut -f1,8 | tr '\t\n' ': ')
[ "$got" = "41:0 42:41 43:0 " ] || e2e_fail "list NE (replies): $got"

# read: every live message's header and text as the writer put them there.
for numbers in "1 1 2 3 5 6 7 8 9 10 11 12" "2 41 42 43" "3 12345 12346" "4 1"; do
  set -- $numbers
  area=$1
  shift
  for n in "$@"; do
    out=$("$UTIL" read "$area" "$n") || e2e_fail "read $area $n: status $?"
    text=$(printf '%s\n' "$out" | sed '1,/^$/d')
    [ "$text" = "$("${IH[@]}" text "$area" "$n")" ] ||
      e2e_fail "read $area $n: the text is
$text
expected
$("${IH[@]}" text "$area" "$n")"
    { read -r from; read -r to; read -r topic; } < <("${IH[@]}" header "$area" "$n")
    for line in "From:    $from" "To:      $to" "Subject: $topic"; do
      printf '%s\n' "$out" | grep -qxF "$line" || e2e_fail "read $area $n: no line '$line' in
$out"
    done
  done
done
"$UTIL" read 2 42 | grep -qxF "Dest:    123/7" || e2e_fail "read 2 42: no destination"

# export, read back by Python's mailbox module.
"$UTIL" export GE -o "$E2E_DIR/ge.mbox" || e2e_fail "export GE: status $?"
"${IH[@]}" mbox "$E2E_DIR/ge.mbox" 1 >/dev/null || e2e_fail "export GE: $("${IH[@]}" mbox "$E2E_DIR/ge.mbox" 1)"
"$UTIL" export GE --killed -o "$E2E_DIR/ge-killed.mbox" || e2e_fail "export GE --killed: status $?"
"${IH[@]}" mbox "$E2E_DIR/ge-killed.mbox" 1 --killed >/dev/null ||
  e2e_fail "export GE --killed: $("${IH[@]}" mbox "$E2E_DIR/ge-killed.mbox" 1 --killed)"
"$UTIL" export NE > "$E2E_DIR/ne.mbox" || e2e_fail "export NE: status $?"
"${IH[@]}" mbox "$E2E_DIR/ne.mbox" 2 >/dev/null || e2e_fail "export NE: $("${IH[@]}" mbox "$E2E_DIR/ne.mbox" 2)"

# check: the two untidy ends that readers trip over, and nothing else (a byte
# 26 that ends a file is the DOS end mark, no finding).
findings() { "$UTIL" check --json | python3 -c '
import json, sys
for line in sys.stdin:
    o = json.loads(line)
    if "code" in o:
        print(o["area"], o["file"], o["code"])'; }
got=$(findings)
want='1 C:\GT\MSG1\GTMSGS\00002.MES text-no-line-end
3 C:\GT\HARD\GTMSGS\01235.MES text-hidden-by-eof'
[ "$got" = "$want" ] || e2e_fail "check found
$got"
"$UTIL" check >/dev/null
[ $? -eq 1 ] || e2e_fail "check: status is not 1 with findings"

# purge --dry-run: the sticky and the no-kill message spared.
got=$("$UTIL" purge GE --keep 2 --dry-run --json | python3 -c '
import json, sys
for o in map(json.loads, sys.stdin):
    if "number" in o:
        print(o["number"], o["action"], o.get("reason", ""))') || e2e_fail "purge --dry-run: status $?"
want='1 spared sticky
2 kill 
3 kill 
5 kill 
6 kill 
7 spared no-kill
8 kill 
9 kill 
10 kill '
[ "$got" = "$want" ] || e2e_fail "purge GE --keep 2 --dry-run:
$got"
expect_changes "" "vx-util's reading commands"

# ---- vx, a reading visit as Jürgen Müller --------------------------------

# The UTF-8 command line finds the CP437 name (0x81 for ü).
vx_start "/n:Jürgen"
wait_for "[Main Menu]"
expect_at 1 1 "Jürgen Müller 2002 "

# The user view: the user found, his pointer in the MP area, then area 2.
send 2
wait_for "12  Messages, numbered:  1 to 12 "
capture | grep -qF "Name: Jürgen Müller" || e2e_fail "user view: no name"
capture | grep -qF "Passsord: **** " || e2e_fail "user view: the password is not masked to its length"
# Each field at its own offset: the values differ from field to field.
for field in "Privilege: 5 " "Calls:  301 " "Accum. time:  1201 " "Credits:  101 " "Protocol: Z " \
  "Charges:  5 " "Screen Lg:  24 " "Times on:  41 " "Uploads:  64 K   1 Files" "Banned: N " \
  "Dnloads:  128 K   2 Files" "Expert: Y " "CallerNo.:  17 " "Home: München " "CB Handle: Jürgen " \
  "First use: 01-15-93   19:00 " "Last use: 11-03-26   21:15 " "Phone: 555-0101 "; do
  capture | grep -qF -- "$field" || e2e_fail "user view: no '$field'"
done
capture | grep -qF "Prior read:  1 " || e2e_fail "user view: pointer in C:\\GT\\MSG1"
send Right Right
wait_for "[Network mail echo for all nodes]"
wait_for "3  Messages, numbered:  41 to 43 "
capture | grep -qF "Prior read:  42 " || e2e_fail "user view: the pointer in area 2"
send Escape
wait_for "[Main Menu]"

# The file library: five records, shown from record 2, up and back down.
send 3
wait_for "Files = 5"
wait_for "MODEMS.TXT"
expect_at 6 15 "      812"
expect_at 7 15 "11-02-2026"
expect_at 8 15 " 1  0  0  0  0  0  0  5"
expect_at 9 15 " 0  0  0"
expect_at 5 15 'C:\GT\FILES'
send Up
wait_for "RULES.TXT"
expect_at 7 15 "01-15-1993"
send Down
wait_for "MODEMS.TXT"
send q
wait_for "[Main Menu]"

send 1
wait_for "Number of directories:  4"
# A tag starting with "*" stands one column further left; descriptions line up.
expect_at 8 15 "  1.  GEGeneral chat for all callers"
expect_at 10 15 "  3.  HWHardware, modems, disk drives and serial cards fo"
expect_at 11 15 "  4. *S Sysop's notes"
send 1 Enter
wait_for "1.  Read messages"
send 1
wait_for "End of Msg#  1 of 12 "
expect_at 1 1 "Messages:  1  to  12   LastRead:  1 "
expect_at 2 1 "    Area: General chat for all callers"
expect_at 7 3 "Subj: Welcome to the board"
expect_at 7 50 "[Sticky]"
expect_at 9 1 "Welcome to the new board!"
expect_at 11 1 "The doubled bracket is a colour too."
# The colour sequence is drawn as colour, never as text.
capture | grep -qF "[1;33m" && e2e_fail "an ANSI sequence shows as text"
# The word between the two sequences has a colour of its own, and so has the
# line whose sequence has a doubled bracket.
tmux -L "$E2E_SOCK" capture-pane -p -e -t 0 | sed -n 9p |
  grep -q $'^\e\\[[0-9;]*mWelcome\e\\[[0-9;]*m to the new board!' || e2e_fail "the coloured word has no colour"
tmux -L "$E2E_SOCK" capture-pane -p -e -t 0 | sed -n 11p |
  grep -q $'^\e\\[[0-9;]*mThe doubled bracket' || e2e_fail "the doubled bracket's colour is not drawn"

# F1 once: the reader's keys over the screen, then the screen as it was.
screen=$(capture)
send F1
wait_for "[Reader keys]"
send x
wait_screen "$screen" "the screen is not as before F1"

send Enter
wait_for "End of Msg#  2 of 12 "
expect_at 5 3 "From: Jürgen Müller"
expect_at 7 3 "Subj: Grüße aus München"
expect_at 7 60 "{Rcvd}"
expect_at 8 3 "Also see: { 3 } { 0 } { 0 } { 0 }"
expect_at 10 1 "viele Grüße aus München! Das Wetter ist schön."
expect_at 11 1 "╔════════╗"
expect_at 12 1 "║ Jürgen ║"
send Enter
wait_for "End of Msg#  3 of 12 "
expect_at 6 3 "  To: Jürgen Müller"
expect_at 8 3 "Also see: { 0 } { 0 } { 0 } { 2 }"
expect_at 9 1 "Danke, Jürgen. Servus!"

# + to the network area (his pointer there is 42), + to the area of
# five-digit numbers and the 57-character description, - and - back.
send +
wait_for "End of Msg#  42 of 43 "
expect_at 1 1 "Messages:  41  to  43   LastRead:  42 "
expect_at 6 3 "  To: Sam Sysop"
expect_at 6 40 "Dest: 123/007"
expect_at 8 3 "Also see: { 0 } { 0 } { 0 } { 41 }"
send +
wait_for "End of Msg#  12345 of 12346 "
[ "$(row 1)" = "Messages:  12345  to  12346   LastRead:  12345" ] ||
  e2e_fail "row 1 of the five-digit area reads '$(row 1)'"
expect_at 2 1 "    Area: Hardware, modems, disk drives and serial cards for sale!!"
expect_at 4 3 "Number: 12345"
expect_at 9 1 "External, with its power supply."
row 24 | grep -qx "End of Msg#  12345 of 12346  Area: Hardware, modems, disk drives and serial card" ||
  e2e_fail "the end line of message 12345 is not cut at column 80"
expect_at 25 1 "T)ack S)can E)nt R)ply K)ill P)rt"
send -
wait_for "End of Msg#  42 of 43 "
send -
wait_for "End of Msg#  3 of 12 "
expect_at 2 1 "    Area: General chat for all callers"
send Escape
wait_for "1.  Read messages"
send q
vx_wait_exit
capture | grep -qF "[vx exited 0]" || e2e_fail "vx did not end with status 0"

# Written: message 3's received mark (it is addressed to him) and his pointer
# in area 1 (3, the last shown there); nothing else, not a byte.
expect_changes "GT/MSG1/MESSAGE.CTL 503 0 33
GT/MSG1/USER_MSG.CTL 17 1 3" "the reading visit"
cp -a "$E2E_DIR/host/." "$E2E_DIR/written/"

# ---- vx in maintenance mode: the pointer index as the board keeps it ------

vx_start "/m /n:Jürgen"
wait_for "[Main Menu]"
send 1
wait_for "Number of directories:"
send 2 Enter
wait_for "5.  Scan Message.CTL"
send 3
wait_for "Rec#: 0 Byte: 1"
expect_at 1 1 'C:\GT\NET\user_msg.idxNor:  4 Size:  24 Rec#: 0 Byte: 1'
wait_for "Hptr:  0"
capture | grep -qx "  Hcode:  1001" || e2e_fail "user_msg.idx record 0: no Hcode 1001"
send Up
wait_for "Rec#: 1 Byte: 7"
wait_for "Hptr:  1"
capture | grep -qx "  Hcode:  2002" || e2e_fail "user_msg.idx record 1: no Hcode 2002"
send Escape
wait_for "[MsgFile Menu]"
send q
vx_wait_exit
expect_changes "" "the maintenance visit"

# ---- vx, an entry with ne into the file whose last line has no CR LF ------

vx_start "/n:Jürgen"
wait_for "[Main Menu]"
send 1
wait_for "Number of directories:"
send 1 Enter
wait_for "1.  Read messages"
send 1
wait_for "End of Msg#  3 of 12 "
send e
wait_for "Topic: ______________________________"
expect_at 4 3 "Number:    13"
send -l "sam sysop"
send Enter
wait_for "To: Sam Sysop"
send -l "Zurück aus Köln"
send Enter
wait_for "Topic: Zurück aus Köln"
send Enter Enter
wait_for "Is this correct? (y/n/a):"
send y Enter
wait_for "00013.TMP"
wait_for "╔═════"
send -l "Schöne Grüße, Jürgen"
send C-s
wait_for "Saved."
send C-q
wait_for "Hdr edit; Msg edit; Abort; Save:"
send s
wait_for "to  13 "
send End
wait_for "End of Msg#  13 of 13 "
expect_at 5 3 "From: Jürgen "
expect_at 7 3 "Subj: Zurück aus Köln"
expect_at 9 1 "╔═════"
expect_at 10 1 "Schöne Grüße, Jürgen"
expect_at 12 1 "Veltrix, ver 1.02"

# The message before it ends with its own last line: no marker joined to it.
send Down
wait_for "End of Msg#  12 of 13 "
expect_at 9 1 "Good night, everybody."
[ "$(row 10)" = "The last line of this file has no line end." ] ||
  e2e_fail "message 12's last line reads '$(row 10)'"
[ -z "$(row 11 | tr -d ' ')" ] || e2e_fail "message 12 runs on into '$(row 11)'"

# Kill it; the new message keeps its text.
send k
wait_for "Press any key to continue..."
send x
wait_for "End of Msg#  13 of 13 "
expect_at 10 1 "Schöne Grüße, Jürgen"

# A reply to message 3, whose record holds a NUL-padded topic and an old
# name's remnant behind its addressee's NUL: both ways of the link.
send 3 Enter
wait_for "End of Msg#  3 of 13 "
send r
wait_for "Original Msg# 3"
expect_at 6 3 "   To: Sam Sysop"
send Enter Enter Enter
wait_for "E)dit S)ave A)bort:"
send s Enter
wait_for "00014.TMP"
send -l "Gern geschehen."
send C-s
wait_for "Saved."
send C-q
wait_for "Hdr edit; Msg edit; Abort; Save:"
send s
wait_for "to  14 "
send End
wait_for "End of Msg#  14 of 14 "
expect_at 8 3 "Also see: { 0 } { 0 } { 0 } { 3 }"
capture | grep -qxF "Gern geschehen." || e2e_fail "the reply's text is not shown"
send Escape
wait_for "1.  Read messages"
send q
vx_wait_exit
capture | grep -qF "[vx exited 0]" || e2e_fail "vx did not end with status 0"

# No working file is left, and the text files keep the names the board gave them.
got=$(ls "$E2E_DIR/host/GT/MSG1/GTMSGS" | tr '\n' ' ')
[ "$got" = "00001.MES 00002.MES " ] || e2e_fail "GTMSGS holds: $got"
mes=$E2E_DIR/host/GT/MSG1/GTMSGS/00002.MES
python3 - "$E2E_DIR/written/GT/MSG1/GTMSGS/00002.MES" "$mes" <<'EOF' || e2e_fail "00002.MES after the entry and the kill"
import sys
old, new = (open(p, "rb").read() for p in sys.argv[1:])
eleven = old[:old.index(b"\x18SOM1")]
want = (eleven + b"\x18SOM2\r\n\xc9" + b"\xcd" * 77 + b"\xbb\r\n"
        + "Schöne Grüße, Jürgen".encode("cp437") + b"\r\n\r\nVeltrix, ver 1.02\r\n")
if not new.startswith(want + b"\x18SOM3\r\n"):
    sys.exit("got %r\nwanted %r and the reply's block" % (new, want))
reply = new[len(want):]
if b"Gern geschehen.\r\n" not in reply or not reply.endswith(b"\r\nVeltrix, ver 1.02\r\n"):
    sys.exit("the reply's block is %r" % reply)
EOF
python3 - "$E2E_DIR/written/GT/MSG1/MESSAGE.CTL" "$E2E_DIR/host/GT/MSG1/MESSAGE.CTL" <<'EOF' || e2e_fail "message.ctl after the entry and the kill"
import struct, sys
old, new = (open(p, "rb").read() for p in sys.argv[1:])
assert len(new) == len(old) + 2 * 128, len(new)
# Record 3 gains its reply in Reply1, every other byte as the board wrote it.
three = bytearray(old[3 * 128:4 * 128])
three[120:122] = struct.pack("<h", 14)
assert new[3 * 128:4 * 128] == bytes(three), (new[3 * 128:4 * 128], bytes(three))
assert new[:3 * 128] == old[:3 * 128] and new[4 * 128:12 * 128] == old[4 * 128:12 * 128], "records changed"
assert new[12 * 128] == 1 and new[12 * 128 + 1:13 * 128] == old[12 * 128 + 1:], "record 12 is not only killed"
rec, reply = new[13 * 128:14 * 128], new[14 * 128:]
assert rec[0] == 0 and struct.unpack("<h", rec[1:3])[0] == 13, rec[:3]
assert rec[3:34].split(b"\0")[0] == "Jürgen".encode("cp437"), rec[3:34]
assert rec[34:65].split(b"\0")[0] == b"Sam Sysop", rec[34:65]
assert rec[65:96].split(b"\0")[0] == "Zurück aus Köln".encode("cp437"), rec[65:96]
assert struct.unpack("<h", reply[1:3])[0] == 14 and struct.unpack("<h", reply[126:128])[0] == 3, reply
assert reply[34:65].split(b"\0")[0] == b"Sam Sysop", reply[34:65]
assert reply[65:96] == old[3 * 128 + 65:3 * 128 + 96], "the reply's topic is not the original's 31 bytes"
assert reply[104:105] == b" " and reply[119] == 0, reply
EOF

# ---- vx-util writing -------------------------------------------------------

# The new message and the killed one as vx-util reads them.
[ "$("$UTIL" read GE 13 | sed '1,/^$/d')" = "$(printf '╔%s╗\nSchöne Grüße, Jürgen\n\nVeltrix, ver 1.02' \
  "$(printf '═%.0s' $(seq 77))")" ] || e2e_fail "read GE 13: $("$UTIL" read GE 13)"
"$UTIL" list GE --killed | cut -f1,2 | grep -qx "$(printf '12\tK')" || e2e_fail "message 12 is not killed"

# post into the file that ends with a byte 26: the mark gives way to the block.
cp -a "$E2E_DIR/host/." "$E2E_DIR/written/"
num=$(printf 'Gateway läuft wieder.\n║ box ║\n' |
  "$UTIL" post NE --to "jürgen müller" --subject "Gateway report" --from "Sam Sysop" --net 3 --node 45) ||
  e2e_fail "post NE: status $?"
[ "$num" = "44" ] || e2e_fail "post NE printed '$num'"
out=$("$UTIL" read NE 44)
printf '%s\n' "$out" | grep -qxF "To:      Jürgen Müller" || e2e_fail "read NE 44: $out"
printf '%s\n' "$out" | grep -qxF "Dest:    3/45" || e2e_fail "read NE 44: $out"
printf '%s\n' "$out" | grep -qxF "Gateway läuft wieder." || e2e_fail "read NE 44: $out"
printf '%s\n' "$out" | grep -qxF "║ box ║" || e2e_fail "read NE 44: $out"
net=$E2E_DIR/host/GT/NET/GTMSGS/00005.MES
python3 - "$E2E_DIR/written/GT/NET/GTMSGS/00005.MES" "$net" <<'EOF' || e2e_fail "00005.MES after the post"
import sys
old, new = (open(p, "rb").read() for p in sys.argv[1:])
assert old.endswith(b"\r\n\x1a")
assert new.startswith(old[:-1] + b"\x18SOM3\r\n"), new
assert b"\x1a" not in new and new.endswith(b"\r\n"), new
EOF
"$UTIL" read NE 43 | sed '1,/^$/d' | grep -qxF "Wie lang darf eine Signatur sein?" || e2e_fail "message 43 lost its text"

# A post into the file with text behind its end mark is refused, nothing written.
cp -a "$E2E_DIR/host/." "$E2E_DIR/written/"
printf 'hidden?\n' | "$UTIL" post HW --to All --subject "Test" --from "Sam Sysop" 2>"$E2E_DIR/err"
[ $? -eq 1 ] || e2e_fail "post HW: status is not 1"
[ -s "$E2E_DIR/err" ] || e2e_fail "post HW: no line on standard error"
expect_changes "" "the refused post"

# purge for real: one rewrite of 00005.MES keeps the posted block whole.
"$UTIL" purge NE --keep 1 > "$E2E_DIR/purge.out" || e2e_fail "purge NE: status $?"
got=$("$UTIL" list NE | cut -f1 | tr '\n' ' ')
[ "$got" = "44 " ] || e2e_fail "after purge NE --keep 1 the area lists: $got
$(cat "$E2E_DIR/purge.out")"
"$UTIL" read NE 44 | sed '1,/^$/d' | grep -qxF "Gateway läuft wieder." || e2e_fail "the purge took message 44's text"
python3 - "$net" <<'EOF' || e2e_fail "00005.MES after the purge"
import sys
data = open(sys.argv[1], "rb").read()
assert data.startswith(b"\x18SOM3\r\n") and data.count(b"\x18SOM") == 1, data
assert data.endswith(b"\r\n") and b"\x1a" not in data, data
EOF
got=$(ls "$E2E_DIR/host/GT/NET/GTMSGS" | tr '\n' ' ')
[ "$got" = "00005.MES " ] || e2e_fail "GTMSGS of the network area holds: $got"
cp -a "$E2E_DIR/host/." "$E2E_DIR/written/"

# import: the export of GE taken at the start (the tree as the independent
# writer wrote it) into the sysop area, after its one message: 1, 2, 3 and
# 5-12 become 2-12. Names, flags, dates and reply links come back as stored,
# and every text byte for byte.
"$UTIL" import '*S' "$E2E_DIR/ge.mbox" > "$E2E_DIR/import.out" || e2e_fail "import *S: status $?
$(cat "$E2E_DIR/import.out")"
grep -qF "area 4: 11 imported (2-12), 0 already there, 0 skipped" "$E2E_DIR/import.out" ||
  e2e_fail "import *S: $(tail -1 "$E2E_DIR/import.out")"
got=$("$UTIL" list 4 | cut -f1,2,8 | tr '\t\n' ': ')
[ "$got" = "1:R:0 2:S:0 3:R:0 4:-:3 5:P:0 6:R:5 7:N:0 8:-:0 9:R:8 10:R:8 11:-:0 12:-:0 " ] ||
  e2e_fail "list *S after the import: $got"
for pair in 1:2 2:3 3:4 5:5 6:6 7:7 8:8 9:9 10:10 11:11 12:12; do
  from=${pair%%:*} to=${pair##*:}
  "${IH[@]}" stored 1 "$from" > "$E2E_DIR/a.txt"
  "$UTIL" read 4 "$to" --raw | sed '1,/^$/d' > "$E2E_DIR/b.txt"
  cmp -s "$E2E_DIR/a.txt" "$E2E_DIR/b.txt" || e2e_fail "import: message $to's text is not $from's as written"
  [ "$("$UTIL" list 1 --killed --from "$from" --to "$from" | cut -f3-7)" = \
    "$("$UTIL" list 4 --from "$to" --to "$to" | cut -f3-7)" ] ||
    e2e_fail "import: message $to's header is not $from's"
done
cp -a "$E2E_DIR/host/." "$E2E_DIR/written/"
"$UTIL" import '*S' "$E2E_DIR/ge.mbox" --skip-existing > "$E2E_DIR/import.out" || e2e_fail "import again: status $?"
grep -qF "area 4: 0 imported, 11 already there" "$E2E_DIR/import.out" || e2e_fail "import again: $(tail -1 "$E2E_DIR/import.out")"
expect_changes "" "the import with --skip-existing"

# Afterwards only the file with bytes behind its end mark is left to report.
got=$(findings)
[ "$got" = '3 C:\GT\HARD\GTMSGS\01235.MES text-hidden-by-eof' ] || e2e_fail "check after the writes found
$got"
"$UTIL" purge GE --keep 2 --dry-run >/dev/null || e2e_fail "purge --dry-run: status $?"
expect_changes "" "check and purge --dry-run"
e2e_pass

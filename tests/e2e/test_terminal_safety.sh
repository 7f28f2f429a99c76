#!/usr/bin/env bash
# Terminal attacks in a message, its topic and an area description, shown in
# a real terminal (tmux): the window title stays, no clipboard buffer appears,
# the alternate screen stays on, the screen is not reset, and vx goes on
# answering its keys; at the end the terminal modes are as they were.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

ctl=$(host_file 'C:\GT\MSG1\message.ctl')
mes=$(host_file 'C:\GT\MSG1\GTMSGS\00001.MES')
dir=$(host_file 'C:\GT\GTMDIR.BBS')

# The attacks: title (BEL and ST ended), clipboard, colour reports, DCS,
# APC, PM, status and attribute reports, leaving the alternate screen, a
# full reset, 8-bit CSI and OSC, and a cursor-save bomb.
attacks='\033]0;PWNED\007\033]2;PWNED2\033\\\033]52;c;cHduZWQ=\007\033]4;1;?\007\033]11;?\033\\'
attacks+='\033P$q m\033\\\033_APC\033\\\033^PM\033\\\033[6n\033[c\033[21t\033[?1049l\033c'
attacks+='\233?1049l\235'"0;C1\\234"
bomb=$(for i in $(seq 1 200); do printf '\x1b7\x1b[s'; done)

# Message 1's text: the attacks on lines of their own, in front of its text.
A=$(printf "$attacks") B="$bomb" perl -0777 -pi -e 's/(\x18SOM0\r\n)/$1ATTACK-LINE\r\n$ENV{A}\r\n$ENV{B}\r\nafter\r\n/' "$mes"
grep -aq ATTACK-LINE "$mes" || e2e_fail "could not plant the attack text"
# Message 1's topic (record 1, offset 128 + 65, 31 bytes) and area 1's
# description.
printf '\033]0;TOPIC-PWNED\007\033[6n\233c\033]52;c;eA==\007\033c' |
  dd of="$ctl" bs=1 seek=$((128 + 65)) conv=notrunc status=none
A=$(printf '\033]2;AREA-PWNED\007\033P+q544e\033\\') perl -pi -e 's/^(GN C:\\GT\\MSG1  )/$1$ENV{A}/' "$dir"

vx_start
wait_for "[Main Menu]"
title_before=$(tmux -L "$E2E_SOCK" display -p -t 0 '#{pane_title}')
tmux -L "$E2E_SOCK" set-option -g set-clipboard on >/dev/null

read_area_1
send Home
wait_for "ATTACK-LINE"
sleep 0.5

[ "$(tmux -L "$E2E_SOCK" display -p -t 0 '#{pane_title}')" = "$title_before" ] ||
  e2e_fail "the window title changed to: $(tmux -L "$E2E_SOCK" display -p -t 0 '#{pane_title}')"
tmux -L "$E2E_SOCK" list-buffers 2>/dev/null | grep -q . &&
  e2e_fail "a clipboard buffer appeared: $(tmux -L "$E2E_SOCK" list-buffers)"
[ "$(tmux -L "$E2E_SOCK" display -p -t 0 '#{alternate_on}')" = 1 ] ||
  e2e_fail "the terminal left the alternate screen"
row 25 | grep -qF "T)ack S)can" || e2e_fail "the command line is gone (screen reset?)"
capture | grep -qF "after" || e2e_fail "the text after the attacks is not shown"

# vx still answers: the next message, and back.
send Up
wait_gone "ATTACK-LINE"
send Down
wait_for "ATTACK-LINE"
send Escape
wait_for "[MsgFile Menu]"
send q
vx_wait_exit
[ "$(tmux -L "$E2E_SOCK" display -p -t 0 '#{pane_title}')" = "$title_before" ] ||
  e2e_fail "the window title changed at the end"
e2e_pass

#!/usr/bin/env bash
# A real newsreader on vx-util serve: slrn in tmux logs on as Bob Reader
# (AUTHINFO from its nnrpaccess line), opens board.gn, reads the welcome
# message and posts a follow-up, its editor a script that adds a line. The
# follow-up is then read by vx-util read (sender, answered message, the
# line) and shown by vx in the reader as the area's last message.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:?build dir}"
command -v slrn >/dev/null || { echo "SKIP: slrn is not installed (scripts/dev.sh installs it)"; exit 77; }

"$BUILD_DIR/vx-util" serve --listen 127.0.0.1:0 --allow-post 2>"$E2E_DIR/serve.log" &
SERVE_PID=$!
trap 'kill $SERVE_PID 2>/dev/null; e2e_cleanup' EXIT
for _ in $(seq 1 50); do
  grep -q "listening on" "$E2E_DIR/serve.log" && break
  sleep 0.1
done
PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$E2E_DIR/serve.log" | head -n 1)
[ -n "$PORT" ] || e2e_fail "no listening line: $(cat "$E2E_DIR/serve.log")"

# slrn's home: its settings, the newsrc with board.gn subscribed, the editor.
SLRN_HOME="$E2E_DIR/slrn"
mkdir -p "$SLRN_HOME"
cat >"$SLRN_HOME/edit.sh" <<'SH'
#!/bin/sh
printf '\nA follow-up written in slrn.\n' >> "$1"
SH
chmod +x "$SLRN_HOME/edit.sh"
cat >"$SLRN_HOME/.slrnrc" <<RC
set hostname "veltrix.invalid"
set username "bob"
set realname "Bob Reader"
nnrpaccess "127.0.0.1" "Bob Reader" "letmein"
set editor_command "$SLRN_HOME/edit.sh '%s'"
set netiquette_warnings 0
set confirm_actions 0
RC
printf 'board.gn:\n' >"$SLRN_HOME/.jnewsrc"
last_before=$("$BUILD_DIR/vx-util" list GN | tail -n 1 | cut -f1)

e2e_run "env HOME='$SLRN_HOME' TERM=xterm slrn --nntp -h 127.0.0.1 -p $PORT -f '$SLRN_HOME/.jnewsrc' -n; sleep 600"
wait_for "board.gn" 15
send Space
wait_for "Group: board.gn" 15
wait_for "Welcome to the new board"
# The thread of the welcome message is the last line of the list.
for _ in $(seq 1 12); do send Down; done
wait_for "End of buffer."
send Space
wait_for "the board is up again after the move."
send f
wait_for "Post the message?"
send y
wait_for "Posting...done." 15
grep -q '"Bob Reader" posted message' "$E2E_DIR/serve.log" || e2e_fail "no post in the log: $(cat "$E2E_DIR/serve.log")"
send q
send q

number=$("$BUILD_DIR/vx-util" list GN | tail -n 1 | cut -f1)
[ "$number" -eq $((last_before + 1)) ] || e2e_fail "the follow-up is not message $((last_before + 1)) but $number"
shown=$("$BUILD_DIR/vx-util" read GN "$number")
echo "$shown" | grep -q "^From:    Bob Reader$" || e2e_fail "sender: $shown"
echo "$shown" | grep -q "^Subject: Re: Welcome to the new board$" || e2e_fail "subject: $shown"
echo "$shown" | grep -q "^Answers: 1$" || e2e_fail "not a reply to 1: $shown"
echo "$shown" | grep -q "^A follow-up written in slrn\.$" || e2e_fail "the added line: $shown"
echo "$shown" | grep -q "^> the board is up again after the move\. The new number$" || e2e_fail "the quote: $shown"

# vx shows it: the reader's last message of the general area.
vx_start
wait_for "[Main Menu]"
read_area_1
send End
wait_for "Number:    $number"
wait_for "From: Bob Reader"
wait_for "A follow-up written in slrn."
send Escape
wait_for "1.  Read messages"
send q
vx_wait_exit
e2e_pass

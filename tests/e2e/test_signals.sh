#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT on every screen, while the editor runs and while
# a print command that never ends runs, and a terminal that goes away: vx ends (SIGINT during the editor is the editor's,
# and vx goes on to its save prompt), the terminal modes come back as they were
# (stty -a before and after), no host file is held open while a screen waits
# for a key (except the header scan and the user_msg.ctl view, which keep
# theirs by design, and an entry's claim on its number in message.ctl), and the
# working files are left as the system says: an interrupted entry leaves its
# nnnnn.TMP, nothing leaves tempfile.vx or mesfil.tmp; a print command's
# process group is ended with vx. Each case runs in a
# window and a host tree of its own, several at a time.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

JOBS=${SIGNAL_JOBS:-6}

# The editor: VX_EDITOR, started as "editor +7 FILE". The slow one takes
# three seconds, as a person would, so a signal lands while it runs.
cat >"$E2E_DIR/fast-editor" <<'EOF'
#!/bin/sh
echo "Signal test text" >> "$2"
EOF
cat >"$E2E_DIR/slow-editor" <<'EOF'
#!/bin/sh
echo started > "$(dirname "$2")/editor.started"
sleep 3
echo "Signal test text" >> "$2"
EOF
chmod +x "$E2E_DIR/fast-editor" "$E2E_DIR/slow-editor"

# The keys that reach each screen after the main menu, and the text that
# shows it is there. "screen|mode|editor|keys...|marker": mode m runs vx /m.
SCREENS=(
  "main|||"
  "areas|||1|Number of directories:"
  "filemenu|||1;1 Enter|Read messages"
  "reader|||1;1 Enter;1|T)ack"
  "scan|||1;1 Enter;1;S;1 Enter|Start Msg#"
  "kill-pause|||1;1 Enter;1;K|Press any key"
  "entry-form|||1;1 Enter;1;E|____"
  "save-prompt||fast|1;1 Enter;1;E;joe user Enter;Enter;Enter;Enter;y Enter|Hdr edit; Msg edit"
  "editor||slow|1;1 Enter;1;E;joe user Enter;Enter;Enter;Enter;y Enter|@editor"
  "msgctl-view|m||1;1 Enter;5|msg#:"
  "usermsg-view|m||1;1 Enter;2|Viewing:"
  "user-view|||2|Hash Code:"
  "file-library|||3|File#"
  "printing|||1;1 Enter;1;P|Printing Message#"
)

# Host files vx holds open (pathnames under the case's host tree).
open_host_files() {
  local pid=$1 host=$2
  ls -l "/proc/$pid/fd" 2>/dev/null | sed -n "s|.* -> ||p" | grep -F "$host/" || true
}

# One case: screen, signal (TERM, HUP, INT, or LOST for a terminal that goes
# away). Writes PASS or FAIL lines to the case's result file.
run_case() {
  local spec=$1 sig=$2
  local name mode editor keys marker
  IFS='|' read -r name mode editor keys marker <<<"$spec"
  local dir="$E2E_DIR/case-$name-$sig" sock="$E2E_BASE-sig-$name-$sig"
  mkdir -p "$dir"
  cp -r "$E2E_DIR/host" "$dir/host"
  local result="$dir/result"
  fail() {
    echo "FAIL $name $sig: $*" >>"$result"
    tmux -L "$sock" capture-pane -p -t 0 >>"$result" 2>/dev/null
    tmux -L "$sock" kill-server 2>/dev/null
    exit 0
  }
  local args="/n:Sam Sysop"
  [ "$mode" = m ] && args="/m /n:Sam Sysop"
  local ed="$E2E_DIR/fast-editor"
  [ "$editor" = slow ] && ed="$E2E_DIR/slow-editor"
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
    -e GTPATH="$GTPATH" -e STPATH="$STPATH" -e VX_DRIVE_C="$dir/host" -e VX_EDITOR="$ed" \
    -e VX_PRINTER="|echo \$\$ > '$dir/printer.pid'; exec sleep 60" \
    -e LANG="$LANG" -e LC_ALL="$LC_ALL" \
    "sh -c 'stty -a > \"$dir/stty.before\"; \"$BUILD_DIR/vx\" $args; echo \"[vx exited \$?]\"; stty -a > \"$dir/stty.after\"; sleep 600'"
  tmux -L "$sock" set-option -g status off >/dev/null 2>&1
  cap() { tmux -L "$sock" capture-pane -p -t 0 2>/dev/null; }
  waitfor() {
    local i
    for i in $(seq 1 100); do
      if [ "$1" = "@editor" ]; then
        ls "$dir"/host/GT/MSG1/GTMSGS/editor.started >/dev/null 2>&1 && return 0
      else
        cap | grep -qF -- "$1" && return 0
      fi
      sleep 0.1
    done
    fail "timed out waiting for: $1"
  }
  waitfor "[Main Menu]"
  local step
  IFS=';' read -r -a steps <<<"$keys"
  for step in "${steps[@]}"; do
    [ -z "$step" ] && continue
    # "joe user Enter": the text, then Enter; "Enter" alone; else literal keys.
    if [ "${step% Enter}" != "$step" ]; then
      [ -n "${step% Enter}" ] && tmux -L "$sock" send-keys -l -- "${step% Enter}"
      tmux -L "$sock" send-keys Enter
    elif [ "$step" = Enter ]; then
      tmux -L "$sock" send-keys Enter
    else
      tmux -L "$sock" send-keys -l -- "$step"
    fi
    sleep 0.25
  done
  [ -n "$marker" ] && waitfor "$marker"
  sleep 0.3

  local pane vxpid
  pane=$(tmux -L "$sock" display -p -t 0 '#{pane_pid}')
  vxpid=$(pgrep -P "$pane" -x vx | head -n 1)
  [ -n "$vxpid" ] || fail "no vx process"
  # Files held across the key wait: only the scan's and the pointer view's
  # control file, and message.ctl for an entry's claim on its number.
  local held allowed=""
  held=$(open_host_files "$vxpid" "$dir/host")
  case $name in
    scan) allowed="message.ctl" ;;
    usermsg-view) allowed="user_msg.ctl" ;;
    editor | save-prompt) allowed="message.ctl" ;;  # the entry's claim on its name
  esac
  if [ -n "$held" ]; then
    if [ -z "$allowed" ] || echo "$held" | grep -vqF -- "$allowed"; then
      fail "files open while waiting: $held"
    fi
  fi

  if [ "$sig" = LOST ]; then
    # The terminal goes away: the server and its pseudo-terminal are gone.
    tmux -L "$sock" kill-server 2>/dev/null
    local i
    for i in $(seq 1 80); do
      kill -0 "$vxpid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$vxpid" 2>/dev/null && { kill -KILL "$vxpid"; fail "vx still running after its terminal went away"; }
  else
    kill "-$sig" "$vxpid"
    if [ "$name" = editor ] && [ "$sig" = INT ]; then
      # Ctrl-C belongs to the program that has the terminal: the editor.
      # vx goes on to the save prompt and is left there with its own keys.
      waitfor "Hdr edit; Msg edit"
      kill -0 "$vxpid" 2>/dev/null || fail "SIGINT during the editor ended vx"
      tmux -L "$sock" send-keys a
      sleep 0.3
      tmux -L "$sock" send-keys Space
      sleep 0.3
      tmux -L "$sock" send-keys Escape
      sleep 0.3
      tmux -L "$sock" send-keys q
    fi
    # The slow editor finishes its three seconds first.
    local i done=0
    for i in $(seq 1 100); do
      cap | grep -qF "[vx exited" && { done=1; break; }
      sleep 0.1
    done
    [ "$done" = 1 ] || fail "vx did not end after SIG$sig"
    for i in $(seq 1 50); do
      [ -s "$dir/stty.after" ] && break
      sleep 0.1
    done
    diff "$dir/stty.before" "$dir/stty.after" >/dev/null ||
      fail "terminal modes changed: $(diff "$dir/stty.before" "$dir/stty.after" | head -5)"
  fi
  if [ "$name" = printing ]; then
    # The print command (here a sleep of a minute) ended with vx.
    local ppid
    ppid=$(cat "$dir/printer.pid" 2>/dev/null)
    [ -n "$ppid" ] || fail "the print command never started"
    process_ends "$ppid" || fail "the print command still runs after vx ended"
  fi

  # Working files: an entry interrupted after its capture keeps nnnnn.TMP.
  local work
  work=$(find "$dir/host" \( -name '*.TMP' -o -iname 'tempfile.vx' -o -iname 'mesfil.tmp' \) -printf '%f\n')
  case $name in
    editor | save-prompt)
      echo "$work" | grep -q '\.TMP$' || fail "the interrupted entry's .TMP is gone"
      echo "$work" | grep -qv '\.TMP$' && fail "working files left: $work"
      ;;
    *) [ -n "$work" ] && fail "working files left: $work" ;;
  esac
  echo "PASS $name $sig" >>"$result"
  tmux -L "$sock" kill-server 2>/dev/null
}

cases=()
for spec in "${SCREENS[@]}"; do
  for sig in TERM HUP INT; do cases+=("$spec@$sig"); done
done
for name in main reader editor printing; do
  for spec in "${SCREENS[@]}"; do
    [ "${spec%%|*}" = "$name" ] && cases+=("$spec@LOST")
  done
done

running=0
for c in "${cases[@]}"; do
  (run_case "${c%@*}" "${c##*@}") &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for r in "$E2E_DIR"/case-*/result; do
  if grep -q '^FAIL' "$r"; then
    cat "$r" >&2
    status=1
  fi
done
passed=$(cat "$E2E_DIR"/case-*/result | grep -c '^PASS')
echo "signal cases passed: $passed of ${#cases[@]}"
[ "$passed" -eq "${#cases[@]}" ] || status=1
for r in "$E2E_DIR"/case-*; do tmux -L "$E2E_BASE-sig-$(basename "$r" | sed 's/^case-//')" kill-server 2>/dev/null; done
[ "$status" -eq 0 ] && e2e_pass
exit 1

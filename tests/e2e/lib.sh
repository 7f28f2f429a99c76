# Shell library for end-to-end tests: the real vx in a private tmux server
# at 80x25 on a demo host tree. Source it, then call e2e_init BUILD_DIR.
set -u

E2E_TIMEOUT=${E2E_TIMEOUT:-10}

# Sets up a scratch directory with a demo host and a private tmux server.
e2e_init() {
  BUILD_DIR=$(cd "${1:?build directory}" && pwd)
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vx-e2e.XXXXXX")
  E2E_BASE="vxe2e-$$-$RANDOM"
  E2E_RUNS=0
  E2E_SOCK="$E2E_BASE-0"
  mkdir -p "$E2E_DIR/host"
  "$BUILD_DIR/vx-mkhost" "$E2E_DIR/host" >/dev/null || e2e_fail "vx-mkhost failed"
  export GTPATH='C:\GT' STPATH='C:\GT' VX_DRIVE_C="$E2E_DIR/host"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  local i
  for i in $(seq 0 "$E2E_RUNS"); do tmux -L "$E2E_BASE-$i" kill-server 2>/dev/null; done
  [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
}

# Runs a command in a fresh 80x25 window (default: vx /n:Sam Sysop).
e2e_run() {
  # Each run gets a server of its own: a server being killed may still be
  # going away when the next one would start on the same socket.
  tmux -L "$E2E_SOCK" kill-server 2>/dev/null
  E2E_RUNS=$((E2E_RUNS + 1))
  E2E_SOCK="$E2E_BASE-$E2E_RUNS"
  rm -f "$E2E_DIR/stty.before" "$E2E_DIR/stty.after"
  tmux -L "$E2E_SOCK" -f /dev/null new-session -d -x "${E2E_COLS:-80}" -y "${E2E_ROWS:-25}" \
    -e GTPATH="$GTPATH" -e STPATH="$STPATH" -e VX_DRIVE_C="$VX_DRIVE_C" \
    -e LANG="$LANG" -e LC_ALL="$LC_ALL" "$@"
  tmux -L "$E2E_SOCK" set-option -g remain-on-exit on >/dev/null
  tmux -L "$E2E_SOCK" set-option -g status off >/dev/null
  tmux -L "$E2E_SOCK" resize-window -x "${E2E_COLS:-80}" -y "${E2E_ROWS:-25}" 2>/dev/null || true
}

# Starts vx with the given command-line text (default "/n:Sam Sysop").
vx_start() {
  local args=${1:-/n:Sam Sysop}
  e2e_run "sh -c 'stty -a > \"$E2E_DIR/stty.before\"; \"$BUILD_DIR/vx\" $args; echo \"[vx exited \$?]\"; stty -a > \"$E2E_DIR/stty.after\"; sleep 600'"
}

send() { tmux -L "$E2E_SOCK" send-keys "$@"; }
capture() { tmux -L "$E2E_SOCK" capture-pane -p -t 0; }
# The text of one row (1-based).
row() { capture | sed -n "${1}p"; }

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_SOCK:-}" ]; then
    echo "---- screen ----" >&2
    capture >&2 2>/dev/null
    echo "----------------" >&2
  fi
  exit 1
}

# Waits until the text appears on the screen.
wait_for() {
  local text=$1 limit=${2:-$E2E_TIMEOUT} waited=0
  while ! capture | grep -qF -- "$text"; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 10)) ] && e2e_fail "timed out waiting for: $text"
  done
}

# Waits until the text is gone from the screen.
wait_gone() {
  local text=$1 limit=${2:-$E2E_TIMEOUT} waited=0
  while capture | grep -qF -- "$text"; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 10)) ] && e2e_fail "timed out waiting for removal of: $text"
  done
}

# Checks the text at row and column (1-based).
expect_at() {
  local r=$1 c=$2 text=$3 line got
  line=$(row "$r")
  got=${line:$((c - 1)):${#text}}  # characters, not bytes, in the UTF-8 locale
  [ "$got" = "$text" ] || e2e_fail "row $r col $c: expected '$text', got '$got'"
}

# The cursor position as "row col" (1-based).
cursor() { tmux -L "$E2E_SOCK" display -p -t 0 '#{e}#{cursor_y} #{cursor_x}' | awk '{print $1 + 1, $2 + 1}'; }

# Waits for vx to end and checks the terminal modes came back as they were.
vx_wait_exit() {
  wait_for "[vx exited" "${1:-$E2E_TIMEOUT}"
  local waited=0
  while [ ! -s "$E2E_DIR/stty.after" ]; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -ge 50 ] && e2e_fail "no terminal modes after exit"
  done
  diff "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" >/dev/null ||
    e2e_fail "terminal modes changed: $(diff "$E2E_DIR/stty.before" "$E2E_DIR/stty.after")"
}

# The process id of the vx running in this test's window (found among the
# window's own processes, so parallel tests never signal each other's vx).
vx_pid() {
  local todo level next p
  todo=$(tmux -L "$E2E_SOCK" display -p -t 0 '#{pane_pid}')
  for level in 1 2 3 4 5; do
    next=""
    for p in $todo; do
      [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "vx" ] && { echo "$p"; return; }
      next="$next $(pgrep -P "$p")"
    done
    todo=$next
  done
}

# The native path of a host path on drive C:.
host_file() {
  local p=${1#C:}
  p=$(printf '%s' "$p" | tr '\\' '/')
  # Match components case-insensitively as vx does.
  local out=$VX_DRIVE_C part
  IFS=/ read -r -a parts <<<"${p#/}"
  for part in "${parts[@]}"; do
    [ -z "$part" ] && continue
    if [ -e "$out/$part" ]; then out="$out/$part"; continue; fi
    local m
    m=$(ls -1 "$out" 2>/dev/null | grep -ix -- "$part" | head -n 1)
    out="$out/${m:-$part}"
  done
  printf '%s\n' "$out"
}

# Waits up to two seconds for process $1 to end; one still running then is
# killed and the call fails.
process_ends() {
  for _ in $(seq 1 20); do
    [ -d "/proc/$1" ] || return 0
    sleep 0.1
  done
  [ -d "/proc/$1" ] || return 0
  kill -KILL "$1"
  return 1
}

# From the main menu, on the screen, into the reader of area 1; returns once
# the reader's screen shows $1 (default "msg#:").
read_area_1() {
  send 1
  wait_for "Number of directories:"
  send 1 Enter
  wait_for "1.  Read messages"
  send 1
  wait_for "${1:-msg#:}"
}

e2e_pass() { echo "PASS: $(basename "$0")"; exit 0; }

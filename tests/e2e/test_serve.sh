#!/usr/bin/env bash
# vx-util serve on the demo tree, read by Python's nntplib: every command,
# the private rule, AUTHINFO, POST and the limits (serve_nntplib.py); two
# servers on free ports, one posting, stopped by SIGTERM through their pids:
# each ends with status 0, says where it listened and that the connection
# is not encrypted, and never logs a password.
. "$(dirname "$0")/lib.sh"
e2e_init "${1:?build dir}"
python3 -c 'import nntplib' 2>/dev/null || { echo "SKIP: python3 has no nntplib"; exit 77; }

# Starts a server; sets SERVE_PID and SERVE_PORT from its first line.
serve_start() {
  local log=$1
  shift
  "$BUILD_DIR/vx-util" serve --listen 127.0.0.1:0 "$@" 2>"$log" &
  SERVE_PID=$!
  for _ in $(seq 1 50); do
    grep -q "listening on" "$log" && break
    sleep 0.1
  done
  SERVE_PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
  [ -n "$SERVE_PORT" ] || e2e_fail "no listening line: $(cat "$log")"
}

serve_start "$E2E_DIR/post.log" --allow-post --idle-timeout 3
POST_PID=$SERVE_PID POST_PORT=$SERVE_PORT
serve_start "$E2E_DIR/plain.log" --prefix bbs.local
PLAIN_PID=$SERVE_PID PLAIN_PORT=$SERVE_PORT
trap 'kill $POST_PID $PLAIN_PID 2>/dev/null; e2e_cleanup' EXIT

grep -q "the connection is not encrypted: put it behind an ssh tunnel or a TLS proxy" "$E2E_DIR/post.log" ||
  e2e_fail "no word on encryption: $(cat "$E2E_DIR/post.log")"

python3 "$(dirname "$0")/serve_nntplib.py" "$BUILD_DIR/vx-util" "$POST_PORT" "$PLAIN_PORT" "$VX_DRIVE_C" ||
  e2e_fail "nntplib checks failed; server log: $(tail -n 20 "$E2E_DIR/post.log")"

for pid in $POST_PID $PLAIN_PID; do
  kill -TERM "$pid"
  process_ends "$pid" || e2e_fail "server $pid did not end on SIGTERM"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || e2e_fail "server $pid ended with $status"
done
for log in "$E2E_DIR/post.log" "$E2E_DIR/plain.log"; do
  grep -q "stopping on SIGTERM" "$log" && grep -q "stopped$" "$log" || e2e_fail "no clean stop in $log"
  if grep -qi "letmein\|wrong-" "$log"; then e2e_fail "a password in the log: $(grep -i 'letmein\|wrong-' "$log")"; fi
done
grep -q "refused, 64 connections open" "$E2E_DIR/post.log" || e2e_fail "the 65th client is not in the log"
grep -q "\"Bob Reader\" posted message" "$E2E_DIR/post.log" || e2e_fail "the post is not in the log"
echo "PASS: vx-util serve with nntplib"

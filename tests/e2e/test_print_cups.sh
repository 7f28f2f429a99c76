#!/usr/bin/env bash
# Printing through a real spooler: a cupsd of the test's own (its own
# configuration, spool and socket; stopped by its pid) with a cups-pdf queue
# as the default. With VX_PRINTER unset the real vx prints demo message 3
# (ANSI colour, umlauts, box characters) through lpr; the PDF that comes out
# is not blank and renders exactly as the same text in UTF-8 printed with lpr
# directly. Needs root (cupsd runs the cups-pdf backend as root) and the
# packages cups, cups-bsd, printer-driver-cups-pdf and poppler-utils;
# skipped (status 77) with the reason otherwise.
source "$(dirname "$0")/lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the CUPS run needs root: cupsd runs the cups-pdf backend as root"
for tool in cupsd lpadmin lpstat lpr pdftoppm pdfinfo; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || skip "$tool is not installed"
done
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed"
[ -f /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd ] || skip "the cups-pdf PPD is not installed"

e2e_init "$1"
unset VX_PRINTER VX_PRINT_FORM VX_PRINT_TIMEOUT PRINTER LPDEST
CUPSD=$(command -v cupsd || echo /usr/sbin/cupsd)
C="$E2E_DIR/cups"
QUEUE="vxe2e$$"
PDF_CONF="/etc/cups/cups-pdf-$QUEUE.conf"
CUPSD_PID=""
mkdir -p "$C"/{conf,spool,cache,state,log,tmp,out,pdfspool} "$E2E_DIR/home"
# The filters run as lp: the tree must be open to it.
chmod 755 "$E2E_DIR" "$C"
chmod 1777 "$C/tmp"
export HOME="$E2E_DIR/home" CUPS_SERVER="$C/state/cups.sock"

cups_cleanup() {
  if [ -n "$CUPSD_PID" ]; then
    kill "$CUPSD_PID" 2>/dev/null
    for _ in $(seq 1 50); do
      kill -0 "$CUPSD_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$CUPSD_PID" 2>/dev/null
  fi
  rm -f "$PDF_CONF"
  e2e_cleanup
}
trap cups_cleanup EXIT

cat >"$C/conf/cupsd.conf" <<CONF
Listen $CUPS_SERVER
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat >"$C/conf/cups-files.conf" <<CONF
ServerRoot $C/conf
RequestRoot $C/spool
CacheDir $C/cache
StateDir $C/state
TempDir $C/tmp
ErrorLog $C/log/error_log
AccessLog $C/log/access_log
PageLog $C/log/page_log
User lp
Group lp
SystemGroup root
CONF
# The queue's own cups-pdf settings (the backend reads them by queue name).
cat >"$PDF_CONF" <<CONF
Out $C/out
AnonDirName $C/out
Spool $C/pdfspool
Log $C/log
LogType 1
Label 0
CONF

"$CUPSD" -f -c "$C/conf/cupsd.conf" -s "$C/conf/cups-files.conf" &
CUPSD_PID=$!
for _ in $(seq 1 100); do
  lpstat -r 2>/dev/null | grep -q "is running" && break
  kill -0 "$CUPSD_PID" 2>/dev/null || e2e_fail "cupsd ended: $(cat "$C/log/error_log" 2>/dev/null)"
  sleep 0.1
done
lpstat -r 2>/dev/null | grep -q "is running" || e2e_fail "cupsd did not start: $(cat "$C/log/error_log")"
lpadmin -p "$QUEUE" -E -v "cups-pdf:/$QUEUE" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null ||
  e2e_fail "lpadmin could not add the queue"
lpadmin -d "$QUEUE" || e2e_fail "lpadmin could not make the queue the default"
[ "$(lpstat -d)" = "system default destination: $QUEUE" ] || e2e_fail "default: $(lpstat -d)"

# Waits for the next PDF in the output directory and moves it to $1.
take_pdf() {
  local f
  for _ in $(seq 1 200); do
    f=$(find "$C/out" -name '*.pdf' -size +0 | head -n 1)
    if [ -n "$f" ]; then
      sleep 0.3  # the backend writes it whole before it ends; let it finish
      mv "$f" "$1"
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "no PDF from the queue: $(tail -20 "$C/log/error_log")"
}

# Message 3 of the demo's first area, printed by vx with VX_PRINTER unset.
vx_start
wait_for "[Main Menu]"
read_area_1 "T)ack"
send 3 Enter
wait_for "Colour test"
send P
wait_for "Printed message 3 to |lpr" 15
send x
wait_for "T)ack"
take_pdf "$E2E_DIR/vx.pdf"
send Escape
wait_for "Read messages"
send q
vx_wait_exit

# The same message as plain UTF-8 text, written here by hand: the characters
# the reader's screen shows (ESC [[1m is a sequence there, read once).
cat >"$E2E_DIR/expected.txt" <<'TEXT'
C:\GT\MSG1\GTMSGS\00001.MES  Message#  3

    From: Carol Quill
      To: All
    Subj: Colour test
    Date: 12-02-26
    Time: 19:40

A little colour for the new board:
Bright yellow and back to normal.
Red green blue
 White on blue 
Blinking text for the bold.
A doubled bracket:  is shown as written.
Grüße aus Köln: Käse, Öl und Übersee.
╔═══╗ ┌───┐
╚═══╝ └───┘
Carol


TEXT
lpr "$E2E_DIR/expected.txt" || e2e_fail "lpr of the expected text failed"
take_pdf "$E2E_DIR/expected.pdf"

pages() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
[ "$(pages "$E2E_DIR/vx.pdf")" = "$(pages "$E2E_DIR/expected.pdf")" ] ||
  e2e_fail "vx's PDF has $(pages "$E2E_DIR/vx.pdf") pages, the expected one $(pages "$E2E_DIR/expected.pdf")"
pdftoppm -r 60 -gray "$E2E_DIR/vx.pdf" "$E2E_DIR/vx" 2>/dev/null
pdftoppm -r 60 -gray "$E2E_DIR/expected.pdf" "$E2E_DIR/expected" 2>/dev/null
# Dark pixels of page 1: a blank page has none.
dark=$(od -An -v -tu1 "$E2E_DIR/vx-1.pgm" | tr -s ' ' '\n' | awk '$1 != "" && $1 < 128' | wc -l)
[ "$dark" -gt 300 ] || e2e_fail "vx's PDF page is blank ($dark dark pixels)"
for page in "$E2E_DIR"/expected-*.pgm; do
  mine="$E2E_DIR/vx-${page##*-}"
  cmp -s "$page" "$mine" || e2e_fail "vx's PDF page ${page##*-} renders unlike the UTF-8 text printed with lpr"
done
echo "vx's PDF: $(pages "$E2E_DIR/vx.pdf") page(s), $dark dark pixels on page 1 at 60 dpi, rendering equal to lpr's"
e2e_pass

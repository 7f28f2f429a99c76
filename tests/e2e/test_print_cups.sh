#!/usr/bin/env bash
# Printing through a real spooler: a cupsd of the test's own (its own
# configuration, spool and socket; stopped by its pid) with a cups-pdf queue
# as the default. With VX_PRINTER unset the real vx prints demo messages 3
# (ANSI colour, umlauts, box characters) and 1 through lpr, each job titled
# with the area and the message: two prints give two PDFs, each with its own
# message's text (pdftotext), and message 3's PDF is not blank and renders
# exactly as the same text in UTF-8 printed with lpr directly. Needs root
# (cupsd runs the cups-pdf backend as root) and the packages cups, cups-bsd,
# printer-driver-cups-pdf and poppler-utils; skipped (status 77) with the
# reason otherwise.
source "$(dirname "$0")/lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the CUPS run needs root: cupsd runs the cups-pdf backend as root"
for tool in cupsd lpadmin lpstat lpr pdftoppm pdfinfo pdftotext; do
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

# Waits until the output directory holds $1 PDFs, written whole.
wait_pdfs() {
  local n
  for _ in $(seq 1 200); do
    n=$(find "$C/out" -name '*.pdf' -size +0 | wc -l)
    if [ "$n" -ge "$1" ]; then
      sleep 0.3  # the backend writes a file whole before it ends; let it finish
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "$n of $1 PDFs from the queue: $(ls "$C/out"; tail -20 "$C/log/error_log")"
}

# Waits for the next PDF in the output directory and moves it to $1.
take_pdf() {
  wait_pdfs 1
  mv "$(find "$C/out" -name '*.pdf' -size +0 | head -n 1)" "$1"
}

# Messages 3 and 1 of the demo's first area, printed by vx with VX_PRINTER
# unset, one after the other.
vx_start
wait_for "[Main Menu]"
read_area_1 "T)ack"
send 3 Enter
wait_for "Colour test"
send P
wait_for "Printed message 3 to |lpr" 15
send x
wait_for "T)ack"
send 1 Enter
wait_for "Welcome to the new board"
send P
wait_for "Printed message 1 to |lpr" 15
send x
wait_for "T)ack"
wait_pdfs 2
send Escape
wait_for "Read messages"
send q
vx_wait_exit

# Two jobs, two files, each named after its job's title (the area and the
# message): the second print did not overwrite the first.
mapfile -t pdfs < <(find "$C/out" -name '*.pdf' -size +0 | sort)
[ "${#pdfs[@]}" -eq 2 ] || e2e_fail "expected 2 PDFs, found: $(ls "$C/out")"
pdf3=$(printf '%s\n' "${pdfs[@]}" | grep 'General_chat_for_all_callers.*message_3' || true)
pdf1=$(printf '%s\n' "${pdfs[@]}" | grep 'General_chat_for_all_callers.*message_1' || true)
[ -n "$pdf3" ] && [ -n "$pdf1" ] || e2e_fail "PDFs not named after the area and message: $(ls "$C/out")"
for n in 3 1; do
  f=$pdf3
  [ "$n" = 1 ] && f=$pdf1
  # cups-pdf writes the job's title into the PDF's, in parentheses.
  title=$(pdfinfo "$f" 2>/dev/null | sed -n 's/^Title: *//p')
  [ "$title" = "(General chat for all callers, message $n)" ] || e2e_fail "PDF of message $n is titled '$title'"
done
mv "$pdf3" "$E2E_DIR/vx3.pdf"
mv "$pdf1" "$E2E_DIR/vx1.pdf"
echo "two prints, two PDFs: $(basename "$pdf3"), $(basename "$pdf1")"

# The same messages as plain UTF-8 text, written here by hand: what each
# print should hold.
cat >"$E2E_DIR/expected3.txt" <<'TEXT'
General chat for all callers  Message#  3
C:\GT\MSG1\GTMSGS\00001.MES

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
cat >"$E2E_DIR/expected1.txt" <<'TEXT'
General chat for all callers  Message#  1
C:\GT\MSG1\GTMSGS\00001.MES

    From: Ann Writer
      To: All
    Subj: Welcome to the new board
    Date: 12-01-26
    Time: 20:15

Hello everybody,

the board is up again after the move. The new number
works at 2400 and 9600 baud. Please say hello here.

Ann


TEXT
for n in 3 1; do
  lpr "$E2E_DIR/expected$n.txt" || e2e_fail "lpr of the expected text failed"
  take_pdf "$E2E_DIR/expected$n.pdf"
done

# Each print holds its own message's text: pdftotext reads the same text out
# of vx's PDF as out of the expected text's. (The queue's text filter embeds
# its font without a Unicode map, so the extracted characters are the font's
# glyph numbers rather than letters; equal texts still extract equal, and
# the two messages differ.)
for n in 3 1; do
  got=$(pdftotext -layout "$E2E_DIR/vx$n.pdf" - 2>/dev/null)
  want=$(pdftotext -layout "$E2E_DIR/expected$n.pdf" - 2>/dev/null)
  [ -n "$got" ] || e2e_fail "no text in the PDF of message $n"
  [ "$got" = "$want" ] || e2e_fail "the PDF of message $n holds other text than message $n: $got"
done
[ "$(pdftotext "$E2E_DIR/vx3.pdf" - 2>/dev/null)" != "$(pdftotext "$E2E_DIR/vx1.pdf" - 2>/dev/null)" ] ||
  e2e_fail "the two prints hold the same text"

pages() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
[ "$(pages "$E2E_DIR/vx3.pdf")" = "$(pages "$E2E_DIR/expected3.pdf")" ] ||
  e2e_fail "vx's PDF has $(pages "$E2E_DIR/vx3.pdf") pages, the expected one $(pages "$E2E_DIR/expected3.pdf")"
pdftoppm -r 60 -gray "$E2E_DIR/vx3.pdf" "$E2E_DIR/vx" 2>/dev/null
pdftoppm -r 60 -gray "$E2E_DIR/expected3.pdf" "$E2E_DIR/expected" 2>/dev/null
# Dark pixels of page 1: a blank page has none.
dark=$(od -An -v -tu1 "$E2E_DIR/vx-1.pgm" | tr -s ' ' '\n' | awk '$1 != "" && $1 < 128' | wc -l)
[ "$dark" -gt 300 ] || e2e_fail "vx's PDF page is blank ($dark dark pixels)"
for page in "$E2E_DIR"/expected-*.pgm; do
  mine="$E2E_DIR/vx-${page##*-}"
  cmp -s "$page" "$mine" || e2e_fail "vx's PDF page ${page##*-} renders unlike the UTF-8 text printed with lpr"
done
echo "message 3's PDF: $(pages "$E2E_DIR/vx3.pdf") page(s), $dark dark pixels on page 1 at 60 dpi, rendering equal to lpr's"
e2e_pass

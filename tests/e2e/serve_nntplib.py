#!/usr/bin/env python3
"""vx-util serve read by Python's nntplib (and raw sockets where a client
must misbehave), on the demo tree, against what vx-util itself shows.

  serve_nntplib.py VX_UTIL PORT_POST PORT_PLAIN HOST_ROOT

PORT_POST runs with --allow-post and --idle-timeout 3, PORT_PLAIN without
posting and with --prefix bbs.local. Every command, the private rule,
AUTHINFO, POST, and the limits: line length, article size, 64 clients, the
idle time, garbage, a flood, an article cut off, a held file.
"""
import datetime
import fcntl
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import nntplib  # noqa: E402

VX_UTIL, PORT, PLAIN, ROOT = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
HOST = "127.0.0.1"
failures = []
slowest = [0.0, ""]


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def util(*args):
    r = subprocess.run([VX_UTIL, *args], capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit("vx-util %s failed: %s" % (" ".join(args), r.stderr))
    return r.stdout


def util_json(*args):
    return [json.loads(l) for l in util(*args, "--json").splitlines()]


def native(*parts):
    """A host path's native file, its components matched in any letter case."""
    cur = ROOT
    for p in parts:
        names = {n.lower(): n for n in os.listdir(cur)}
        cur = os.path.join(cur, names.get(p.lower(), p))
    return cur


def ctl_bytes(area_dir):
    with open(native("GT", area_dir, "message.ctl"), "rb") as f:
        return f.read()


class Timed(nntplib.NNTP):
    """nntplib with every command's reply time kept: the slowest must stay
    under 2 s."""

    def _putcmd(self, line):
        self._sent_at = time.monotonic()
        return super()._putcmd(line)

    def _getresp(self):
        r = super()._getresp()
        if hasattr(self, "_sent_at"):
            took = time.monotonic() - self._sent_at
            if took > slowest[0]:
                slowest[0], slowest[1] = took, r
        return r


def reply(conn, line):
    """The reply line to a command, a 4xx or 5xx one as well."""
    try:
        return conn._shortcmd(line)
    except nntplib.NNTPError as e:
        return str(e)


def connect(port=PORT):
    return Timed(HOST, port, timeout=10)


class Raw:
    """A client that sends what it likes."""

    def __init__(self, port=PORT):
        self.s = socket.create_connection((HOST, port), timeout=10)
        self.f = self.s.makefile("rb")
        self.greeting = self.line()

    def send(self, data):
        self.s.sendall(data if isinstance(data, bytes) else data.encode())

    def line(self):
        return self.f.readline().decode("utf-8", "replace")

    def cmd(self, text):
        self.send(text + "\r\n")
        return self.line()

    def block(self):
        out = []
        while True:
            l = self.line()
            if l in (".\r\n", ""):
                return out
            out.append(l)

    def closed(self):
        try:
            return self.f.readline() == b""
        except (ConnectionResetError, socket.timeout):
            return False

    def close(self):
        # The file made from the socket holds it open too.
        self.f.close()
        self.s.close()


def visible(number_rows, reader=None):
    """The articles of a list a reader may see: live, and not private unless
    the reader sent or is sent it."""
    out = []
    for m in number_rows:
        if m["killed"] or m["number"] < 1:
            continue
        if m["private"] == 1 and reader not in (m["sender"].upper(), m["addressee"].upper()):
            continue
        out.append(m["number"])
    return out


# ---- the groups ----
areas = util_json("areas")
s = connect()
check(s.getwelcome().startswith("200 "), "posting server greets with 200: " + s.getwelcome())
caps = s.getcapabilities()
for c in ("VERSION", "READER", "OVER", "HDR", "LIST", "NEWNEWS"):
    check(c in caps, "capability " + c)
check(caps.get("AUTHINFO") == ["USER"], "AUTHINFO USER before login")
check("POST" not in caps, "no POST before login")
resp, groups = s.list()
names = [g.group for g in groups]
expected_names = ["board.gn", "board.sy", "board.nm", "board.p", "board.fs", "board.hw", "board.ar"]
check(names == expected_names, "LIST ACTIVE names %s" % names)
for g, a in zip(groups, areas):
    rows = util_json("list", str(a["area"]), "--killed")
    vis = visible(rows)
    check((int(g.first), int(g.last)) == (min(vis), max(vis)), "LIST ACTIVE marks of %s" % g.group)
    check(g.flag == "y", "posting flag of %s" % g.group)
resp, only = s.list("board.g*,!board.sy")
check([g.group for g in only] == ["board.gn"], "LIST ACTIVE wildmat")
resp, desc = s.descriptions("board.*")
check(desc == {n: a["description"] for n, a in zip(expected_names, areas)}, "LIST NEWSGROUPS %s" % desc)
fmt = s._longcmdstring("LIST OVERVIEW.FMT")[1]
check(fmt == ["Subject:", "From:", "Date:", "Message-ID:", "References:", "Bytes:", "Lines:"], "OVERVIEW.FMT")
check(s._longcmdstring("LIST HEADERS")[1] == [":", ":bytes", ":lines"], "LIST HEADERS")

gn = util_json("list", "GN", "--killed")
public = visible(gn)
resp, count, first, last, name = s.group("board.gn")
check((count, first, last, name) == (len(public), min(public), max(public), "board.gn"), "GROUP " + resp)
check(s._shortcmd("GROUP BOARD.GN").split()[-1] == "BOARD.GN", "GROUP names the group as asked")
try:
    s.group("board.nosuch")
    check(False, "GROUP of a missing group")
except nntplib.NNTPTemporaryError as e:
    check(str(e).startswith("411"), "GROUP missing: " + str(e))
resp, count, first, last, name = s.group("board.gn")
check(s.stat()[1] == first, "GROUP makes the first article current")
resp, info = s._longcmdstring("LISTGROUP board.gn")
check([int(x) for x in info] == public, "LISTGROUP numbers")
resp, info = s._longcmdstring("LISTGROUP board.gn 5-9")
check([int(x) for x in info] == [n for n in public if 5 <= n <= 9], "LISTGROUP range")

# ---- articles as vx-util read shows them ----
resp, overviews = s.over((first, last))
check([n for n, _ in overviews] == public, "OVER lists exactly the articles")
resp, xover = s.xover(first, last)
check([n for n, _ in xover] == public, "XOVER as OVER")
killed = [m["number"] for m in gn if m["killed"]]
private = [m["number"] for m in gn if m["private"] == 1 and not m["killed"]]
check(killed and private, "the demo area has a killed and a private message")
for n, ov in overviews:
    shown = util_json("read", "GN", str(n))[0]
    resp, art = s.article(n)
    check(resp.startswith("220 %d <%d.GN@veltrix.invalid>" % (n, n)), "ARTICLE %d: %s" % (n, resp))
    lines = [l.decode("utf-8") for l in art.lines]
    blank = lines.index("")
    head, body = lines[:blank], lines[blank + 1:]
    fields = {}
    for l in head:
        if not l.startswith((" ", "\t")):
            k, _, v = l.partition(": ")
            fields[k.lower()] = v
    check(body == shown["text"], "ARTICLE %d body is what vx-util read shows" % n)
    check(fields["from"].startswith(shown["sender"]) or "=?UTF-8?" in fields["from"], "From of %d" % n)
    check(nntplib.decode_header(fields["subject"]) == shown["topic"].rstrip(), "Subject of %d" % n)
    for k in ("subject", "from", "date", "message-id"):
        check(nntplib.decode_header(ov[k]) == nntplib.decode_header(fields[k]), "OVER %s of %d" % (k, n))
    check(int(ov[":lines"]) == len(body) == int(fields["lines"]), "OVER :lines of %d" % n)
    check(int(ov[":bytes"]) == sum(len(l.encode()) + 2 for l in lines), "OVER :bytes of %d" % n)
    check(fields["newsgroups"] == "board.gn" and fields["xref"].endswith("board.gn:%d" % n), "news fields %d" % n)
    check(fields["path"].endswith("!not-for-mail"), "Path of %d" % n)
    resp, h = s.head(n)
    check([l.decode() for l in h.lines] == head, "HEAD %d" % n)
    resp, b = s.body(n)
    check([l.decode() for l in b.lines] == body, "BODY %d" % n)
    resp, num, mid = s.stat(n)
    check((num, mid) == (n, "<%d.GN@veltrix.invalid>" % n), "STAT %d" % n)
    resp, by_id = s.article("<%d.GN@veltrix.invalid>" % n)
    check(by_id.lines == art.lines and by_id.number == n, "ARTICLE by message-id %d" % n)
for n in killed + private:
    try:
        s.article(n)
        check(False, "ARTICLE %d must not exist" % n)
    except nntplib.NNTPTemporaryError as e:
        check(str(e).startswith("423"), "ARTICLE %d: %s" % (n, e))
    try:
        s.article("<%d.GN@veltrix.invalid>" % n)
        check(False, "ARTICLE <%d> must not exist" % n)
    except nntplib.NNTPTemporaryError as e:
        check(str(e).startswith("430"), "ARTICLE <%d>: %s" % (n, e))
replied = [n for n, ov in overviews if ov["references"]]
check(replied, "some articles carry References")
for n, ov in overviews:
    for ref in ov["references"].split():
        check(int(ref[1:ref.index(".")]) in public, "References of %d name no hidden message" % n)

# NEXT and LAST walk the same articles.
s.group("board.gn")
walk = [first]
while True:
    try:
        walk.append(s.next()[1])
    except nntplib.NNTPTemporaryError as e:
        check(str(e).startswith("421"), "NEXT at the end: %s" % e)
        break
check(walk == public, "NEXT walks %s" % walk)
back = [walk[-1]]
while True:
    try:
        back.append(s.last()[1])
    except nntplib.NNTPTemporaryError as e:
        check(str(e).startswith("422"), "LAST at the start: %s" % e)
        break
check(back == public[::-1], "LAST walks back")

# HDR, XHDR, and the metadata items.
resp, hdr = s._longcmdstring("HDR Subject %d-%d" % (first, last))
check(resp.startswith("225"), "HDR " + resp)
subjects = {n: ov["subject"] for n, ov in overviews}
check({int(l.split(" ", 1)[0]): l.split(" ", 1)[1] for l in hdr} == subjects, "HDR Subject")
resp, xhdr = s.xhdr("subject", "%d-%d" % (first, last))
check(resp.startswith("221") and {int(n): v for n, v in xhdr} == subjects, "XHDR subject")
resp, hl = s._longcmdstring("HDR :lines %d-" % first)
check({int(l.split()[0]): l.split()[1] for l in hl} == {n: ov[":lines"] for n, ov in overviews}, "HDR :lines")
resp, one = s._longcmdstring("HDR Message-ID <3.GN@veltrix.invalid>")
check(one == ["3 <3.GN@veltrix.invalid>"], "HDR by message-id in the current group: %s" % one)
check(reply(s, "OVER 9000-9999").startswith("423"), "OVER of an empty range")

# NEWNEWS, NEWGROUPS, DATE, HELP.
resp, ids = s.newnews("board.gn", datetime.datetime(1990, 1, 1))
check(sorted(ids) == sorted("<%d.GN@veltrix.invalid>" % n for n in public), "NEWNEWS since 1990")
resp, ids = s.newnews("board.*", datetime.datetime(2090, 1, 1))
check(ids == [], "NEWNEWS since 2090")
resp, ng = s.newgroups(datetime.datetime(1990, 1, 1))
check([g.group for g in ng] == expected_names, "NEWGROUPS since 1990")
resp, ng = s.newgroups(datetime.datetime(2090, 1, 1))
check(ng == [], "NEWGROUPS since 2090")
resp, when = s.date()
check(abs((when - datetime.datetime.utcnow()).total_seconds()) < 60, "DATE %s" % when)
resp, help_lines = s.help()
check(resp.startswith("100") and any("ARTICLE" in l for l in help_lines), "HELP")

# Mistakes get their replies, the connection stays.
check(s._shortcmd("MODE READER").startswith("200"), "MODE READER")
for bad, code in (("FROBNICATE", "500"), ("GROUP", "501"), ("ARTICLE <no id", "501"), ("LIST FOO", "501"),
                  ("NEWGROUPS 2026", "501"), ("XYZ " + "A" * 600, "501")):
    r = reply(s, bad)
    check(r.startswith(code), "%s... gives %s: %s" % (bad[:20], code, r))
check(s.date()[0].startswith("111"), "still served after the mistakes")
s.quit()

# ---- the private rule and AUTHINFO ----
for user, sees in (("sam sysop", True), ("ANN WRITER", True), ("Bob Reader", False)):
    c = connect()
    c.login(user, "letmein")
    caps = c.getcapabilities()
    check("AUTHINFO" not in caps and "POST" in caps, "capabilities after login as " + user)
    resp, count, first, last, name = c.group("board.gn")
    vis = visible(gn, user.upper())
    check(count == len(vis), "GROUP count for %s: %d, want %d" % (user, count, len(vis)))
    for n in private:
        try:
            resp, art = c.article(n)
            check(sees, "%s must not see %d" % (user, n))
            check([l.decode() for l in art.lines][-1] == util_json("read", "GN", str(n))[0]["text"][-1],
                  "private %d as read shows it" % n)
        except nntplib.NNTPTemporaryError as e:
            check(not sees and str(e).startswith("423"), "%s and %d: %s" % (user, n, e))
    check(reply(c, "AUTHINFO USER x").startswith("502"), "AUTHINFO after login")
    c.quit()

r = Raw()
check(r.cmd("AUTHINFO PASS letmein").startswith("482"), "PASS before USER")
for i in range(3):
    check(r.cmd("AUTHINFO USER Sam Sysop").startswith("381"), "USER %d" % i)
    check(r.cmd("AUTHINFO PASS wrong-%d" % i).startswith("481"), "wrong PASS %d" % i)
check(r.closed(), "three failures close the connection")
r.close()
r = Raw()
check(r.cmd("AUTHINFO USER Nobody Here").startswith("381"), "USER of nobody asks for the password")
check(r.cmd("AUTHINFO PASS letmein").startswith("481"), "nobody is refused")
r.close()

# ---- POST ----
def article(group, subject, body, extra=""):
    return ("From: Mallory <mallory@example.com>\r\nNewsgroups: %s\r\nSubject: %s\r\n%s"
            "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n%s"
            % (group, subject, extra, body)).encode("utf-8")

plain = Timed(HOST, PLAIN, timeout=10)
check(plain.getwelcome().startswith("201 "), "plain server greets with 201")
check([g.group for g in plain.list()[1]][0] == "bbs.local.gn", "--prefix names the groups")
plain.login("Bob Reader", "letmein")
try:
    plain.post(article("bbs.local.gn", "x", "y\r\n"))
    check(False, "POST without --allow-post")
except nntplib.NNTPTemporaryError as e:
    check(str(e).startswith("440"), "POST without --allow-post: %s" % e)
plain.quit()

c = connect()
try:
    c.post(article("board.gn", "x", "y\r\n"))
    check(False, "POST before AUTHINFO")
except nntplib.NNTPTemporaryError as e:
    check(str(e).startswith("480"), "POST before AUTHINFO: %s" % e)
c.login("bob reader", "LetMeIn")
before = ctl_bytes("MSG1")
for art, why in ((article("board.gn,board.sy", "Two", "text\r\n"), "two groups"),
                 (article("board.nosuch", "Where", "text\r\n"), "no such group"),
                 (article("board.gn", "Big", ("x" * 1000 + "\r\n") * 1100), "over 1 MiB")):
    try:
        c.post(art)
        check(False, "POST %s must fail" % why)
    except nntplib.NNTPTemporaryError as e:
        check(str(e).startswith("441"), "POST %s: %s" % (why, e))
check(ctl_bytes("MSG1") == before, "refused posts wrote nothing")

# A held message.ctl: 441 and nothing written.
held = os.open(native("GT", "MSG1", "message.ctl"), os.O_RDWR)
fcntl.fcntl(held, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0x100000000, 1, 0))
try:
    c.post(article("board.gn", "Held", "text\r\n"))
    check(False, "POST into a held area")
except nntplib.NNTPTemporaryError as e:
    check(str(e).startswith("441"), "POST into a held area: %s" % e)
os.close(held)
check(ctl_bytes("MSG1") == before, "a held area got nothing")

body = "Grüße aus dem Norden,\r\n.a line that starts with a dot\r\n\r\nBob\r\n"
resp = c.post(article("board.gn", "Re: Welcome to the new board", body,
                      "References: <1.GN@veltrix.invalid> <2.GN@veltrix.invalid>\r\nTo: Ann Writer <ann@x>\r\n"))
check(resp.startswith("240"), "POST " + resp)
number = int(resp.split("message ")[1].rstrip(")"))
got = util_json("read", "GN", str(number))[0]
check(got["sender"] == "Bob Reader", "the post is the authenticated user's: %s" % got["sender"])
check(got["addressee"] == "Ann Writer", "To is the addressee: %s" % got["addressee"])
check(got["topic"] == "Re: Welcome to the new board", "Subject: %s" % got["topic"])
check(got["orig"] == 2, "the post answers message 2: %s" % got["orig"])
check("Grüße aus dem Norden," in got["text"] and ".a line that starts with a dot" in got["text"],
      "the text in the PC character set: %s" % got["text"])
check(number in util_json("read", "GN", "2")[0]["replies"], "message 2 lists the reply")
c.group("board.gn")
resp, art = c.article(number)
refs = [l.decode() for l in art.lines if l.startswith(b"References:") or l.startswith(b" ")]
check("<2.GN@veltrix.invalid>" in " ".join(refs), "the post's References: %s" % refs)
c.quit()

# ---- robust as a network service ----
# An article cut off mid-way writes nothing.
before = ctl_bytes("MSG1")
r = Raw()
r.cmd("AUTHINFO USER Bob Reader")
r.cmd("AUTHINFO PASS letmein")
check(r.cmd("POST").startswith("340"), "POST 340")
r.send(b"Newsgroups: board.gn\r\nSubject: cut\r\n\r\nhalf of a te")
r.close()
time.sleep(0.3)
check(ctl_bytes("MSG1") == before, "an article cut off wrote nothing")

# Garbage: bytes that are no command, then a real one.
r = Raw()
r.send(bytes(range(256)) * 4 + b"\r\n")
replies = []
r.send(b"DATE\r\n")
while True:
    l = r.line()
    replies.append(l)
    if l.startswith("111") or not l:
        break
check(replies[-1].startswith("111") and all(x[:3] in ("500", "501", "111") for x in replies),
      "garbage answered, then DATE: %s" % replies[:4])
r.close()

# A flood of commands from one client that reads nothing holds up no other.
flood = Raw()
stop = threading.Event()

def flooding():
    try:
        while not stop.is_set():
            flood.send(b"HELP\r\nLIST\r\nDATE\r\n" * 200)
    except OSError:
        pass

t = threading.Thread(target=flooding)
t.start()
time.sleep(0.5)
c = connect()
start = time.monotonic()
c.group("board.gn")
c.over((1, 20))
check(time.monotonic() - start < 2, "another client is served during a flood")
c.quit()
stop.set()
flood.s.shutdown(socket.SHUT_RDWR)
flood.close()
t.join()

# 64 clients at once; the 65th is told 400 and closed.
many = [Raw() for _ in range(64)]
check(all(m.greeting.startswith("200") for m in many),
      "64 clients greeted: %s" % [m.greeting for m in many if not m.greeting.startswith("200")])
extra = Raw()
check(extra.greeting.startswith("400"), "the 65th client: %s" % extra.greeting)
check(extra.closed(), "the 65th is closed")
for m in many:
    m.close()
time.sleep(0.3)
c = connect()
c.quit()

# An idle client is closed after the idle time (3 s here).
idle = Raw()
start = time.monotonic()
line = idle.line()
check(line.startswith("400") and 2.5 < time.monotonic() - start < 6, "idle close: %r" % line)
idle.close()

check(slowest[0] < 2.0, "slowest reply %.3f s (%s)" % tuple(slowest))
print("slowest reply: %.3f s" % slowest[0])
if failures:
    print("%d check(s) failed" % len(failures), file=sys.stderr)
    sys.exit(1)
print("serve_nntplib: all checks passed")

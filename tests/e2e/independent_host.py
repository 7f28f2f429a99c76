#!/usr/bin/env python3
"""A small, complete host tree written byte by byte from the host's file
formats, with nothing shared with vx's own record code.

    independent_host.py write DIR     the tree under DIR (DIR is drive C:)
    independent_host.py text AREA N   the text of message N as a reader outside
                                      the PC console sees it (UTF-8, no ANSI)
    independent_host.py header AREA N sender, addressee, topic (UTF-8), one a line
    independent_host.py stored AREA N the text of message N as stored (CP437), each
                                      line ended by CR LF
    independent_host.py diff OLD NEW  every byte that differs, "path offset old new"
    independent_host.py list AREA     vx-util list --killed --json on stdin checked
                                      against every record of the area
    independent_host.py mbox FILE AREA [--killed]
                                      the export checked with Python's mailbox

The tree holds what trees written by a running board hold: CP437 names and
texts, ANSI colour, a network area, a shifted numbering with five-digit
numbers, a 57-character description, replies linked both ways, killed,
sticky, private, no-kill and received messages, a small file library, a user
whose name contains another's, and three untidy ends: a .MES file whose last
line has no CR LF, one that ends with a byte 26, and one with old bytes after
a byte 26.
"""
import datetime
import email.header
import email.utils
import mailbox
import os
import re
import struct
import sys

CRLF = b"\r\n"
EOF = b"\x1a"


def cp(text):
    """A text in the PC character set."""
    return text.encode("cp437")


def field(text, width):
    """A fixed-width text field: the text, one NUL, blanks up to the width;
    a text as wide as the field is stored without NUL."""
    raw = cp(text) if isinstance(text, str) else text
    assert len(raw) <= width, (text, width)
    if len(raw) == width:
        return raw
    return raw + b"\0" + b" " * (width - len(raw) - 1)


def weekday(date):
    """1 = Sunday ... 7 = Saturday."""
    return date.isoweekday() % 7 + 1


def mmddyy(date):
    return date.strftime("%m-%d-%y")


# ---------------------------------------------------------------- the model

USERS = [
    # name, hash code, privilege, caller number, home, password
    ("Sam Sysop", 1001, "0", 1, "Riverside", "topsecret"),
    ("Jürgen Müller", 2002, "5", 17, "München", "bier"),
    ("Ann Smith", 3003, "5", 23, "Lakeside", "annie"),
    ("Joann Smith", 3004, "5", 24, "Hilltop", "jojo"),
]
HASH = {u[0]: u[1] for u in USERS}
CALLER = {u[0]: u[3] for u in USERS}

LONG_DESC = "Hardware, modems, disk drives and serial cards for sale!!"
assert len(LONG_DESC) == 57

AREAS = [
    # tag, directory field, description, number base
    ("GE", r"C:\GT\MSG1", "General chat for all callers", 0),
    ("NE", r"~C:\GT\NET", "Network mail echo for all nodes", 40),
    ("HW", r"C:\GT\HARD", LONG_DESC, 12344),
    ("*S", r"$C:\GT\SYSOP", "Sysop's notes", 0),
]


class Msg:
    def __init__(self, num, sender, to, topic, day, time, lines, **kw):
        self.num = num
        self.sender, self.to, self.topic = sender, to, topic
        self.date = datetime.date(2026, 11, day)
        self.time = time
        self.lines = lines            # text lines as str (CP437 on disk)
        self.deleted = kw.get("deleted", 0)
        self.flags = kw.get("sticky", 0)
        self.pvt = kw.get("pvt", 0)
        self.rcvd = kw.get("rcvd", 0)
        self.orig = kw.get("orig", 0)
        self.replies = [0, 0, 0]
        self.net, self.node = kw.get("net", 0), kw.get("node", 0)
        self.reply_date = self.orig != 0   # replies store a blank as the 9th date byte
        # Fields as a board leaves them after rewriting a record in place:
        # the old, longer text still behind the new one's NUL, or NUL padding.
        self.raw = kw.get("raw", {})


ESC = "\x1b"
MSGS = {
    1: [
        Msg(1, "Sam Sysop", "All", "Welcome to the board", 2, "09:15", [
            ESC + "[1;33mWelcome" + ESC + "[0m to the new board!",
            "Please read the rules in the file library.",
            ESC + "[[0;36mThe doubled bracket is a colour too.",
        ], sticky=1),
        Msg(2, "Jürgen Müller", "Sam Sysop", "Grüße aus München", 2, "10:02", [
            "Hallo Sam,",
            "viele Grüße aus München! Das Wetter ist schön.",
            "╔════════╗",
            "║ Jürgen ║",
            "╚════════╝",
        ], rcvd=33),
        Msg(3, "Sam Sysop", "Jürgen Müller", "Re: Grüße aus München", 3, "08:40", [
            "Danke, Jürgen. Servus!",
        ], orig=2, raw={
            "to": cp("Jürgen Müller") + b"\0" + b"ers of old board ",
            "topic": cp("Re: Grüße aus München") + b"\0" * 10,
        }),
        Msg(4, "Ann Smith", "All", "For sale: old modem", 3, "12:00", [
            "Killed by the sysop.",
        ], deleted=1),
        Msg(5, "Ann Smith", "Joann Smith", "Lunch on Friday?", 4, "11:30", [
            "Same place as last time?",
        ], pvt=1),
        Msg(6, "Joann Smith", "Ann Smith", "Re: Lunch on Friday?", 4, "13:05", [
            "Yes, at noon.",
        ], orig=5, rcvd=33),
        Msg(7, "Sam Sysop", "All", "Board upgrade tonight", 5, "18:00", [
            "The board goes down at 23:00 for an hour.",
        ], pvt=2),
        Msg(8, "Jürgen Müller", "All", "Frage zum Modem", 6, "20:20", [
            "Welche Init-Zeile für ein 14400er?",
        ]),
        Msg(9, "Sam Sysop", "Jürgen Müller", "Re: Frage zum Modem", 7, "07:30", [
            "ATZ and then AT&F1 works for me.",
        ], orig=8, rcvd=33),
        Msg(10, "Ann Smith", "Jürgen Müller", "Re: Frage zum Modem", 7, "09:45", [
            "Mine wants AT&C1&D2 as well.",
        ], orig=8, rcvd=33),
        Msg(11, "Joann Smith", "All", "New files uploaded", 8, "16:10", [
            "Three new archives in the library.",
        ]),
        Msg(12, "Sam Sysop", "All", "Last one for today", 9, "22:50", [
            "Good night, everybody.",
            "The last line of this file has no line end.",
        ]),
    ],
    2: [
        Msg(41, "Sam Sysop", "Net Coordinator", "Node list update", 3, "06:00", [
            "Please send the new node list.",
        ], net=3, node=45),
        Msg(42, "Net Coordinator", "Sam Sysop", "Re: Node list update", 4, "06:30", [
            "Sent this morning.",
        ], orig=41, net=123, node=7, rcvd=33),
        Msg(43, "Jürgen Müller", "Net Coordinator", "Echo rules", 5, "21:00", [
            "Wie lang darf eine Signatur sein?",
        ], net=3, node=45),
    ],
    3: [
        Msg(12345, "Ann Smith", "All", "Selling a 2400 baud modem", 6, "10:00", [
            "External, with its power supply.",
        ]),
        Msg(12346, "Joann Smith", "Ann Smith", "Re: Selling a 2400 baud modem", 6, "11:11", [
            "Still for sale?",
        ], orig=12345),
    ],
    4: [
        Msg(1, "Sam Sysop", "Sam Sysop", "Backup tapes", 1, "03:00", [
            "Tape 3 is due for replacement.",
        ], rcvd=33),
    ],
}
# Reply slots of the answered messages follow from the replies' OrigMsg.
for _area, _msgs in MSGS.items():
    _by = {m.num: m for m in _msgs}
    for _m in _msgs:
        if _m.orig:
            _o = _by[_m.orig]
            _o.replies[_o.replies.index(0)] = _m.num

# PriorRead of each user in each area.
POINTERS = {
    1: {"Sam Sysop": 12, "Jürgen Müller": 1, "Ann Smith": 6, "Joann Smith": 0},
    2: {"Sam Sysop": 43, "Jürgen Müller": 42, "Ann Smith": 40, "Joann Smith": 40},
    3: {"Sam Sysop": 12344, "Jürgen Müller": 12345, "Ann Smith": 12346, "Joann Smith": 12344},
    4: {"Sam Sysop": 1, "Jürgen Müller": 0, "Ann Smith": 0, "Joann Smith": 0},
}

LIBRARY = [
    # deleted, file name, directory, size, month, day, year
    (0, "VXDOCS.ZIP", r"C:\GT\FILES", 2345, 3, 7, 1994),
    (0, "MODEMS.TXT", r"C:\GT\FILES", 812, 11, 2, 2026),
    (0, "RULES.TXT", r"C:\GT\FILES", 97, 1, 15, 1993),
    (1, "OLDGAME.ARC", r"C:\GT\FILES", 40960, 6, 30, 1991),
    (0, "NODELIST.Z01", r"C:\GT\FILES\NET", 15000, 12, 24, 2026),
]


def file_number(n):
    return (n - 1) // 10 + 1


def marker(n):
    return b"\x18SOM" + str((n - 1) % 10).encode()


# ---------------------------------------------------------------- the records

def msg_record(m):
    rec = struct.pack("<Bh", m.deleted, m.num)
    for name in ("sender", "to", "topic"):
        rec += m.raw.get(name) or field(getattr(m, name), 31)
    date = cp(mmddyy(m.date)) + (b" " if m.reply_date else b"\0")
    rec += date
    rec += struct.pack("<h", m.net)
    rec += field(m.time, 6)
    rec += struct.pack("<BBBh", weekday(m.date), m.flags, 0, m.node)
    rec += struct.pack("<BB", m.pvt, m.rcvd)
    rec += struct.pack("<hhhh", *m.replies, m.orig)
    assert len(rec) == 128
    return rec


def template_record(base):
    """Record 0: the number base and the template of new messages."""
    rec = struct.pack("<Bh", 0, base) + field("", 31) * 3 + b"\0" * 9
    rec += struct.pack("<h", 0) + b"\0" * 6 + bytes(5) + bytes(2) + bytes(8)
    assert len(rec) == 128
    return rec


def user_record(i, u):
    name, hashcode, priv, caller, home, password = u
    rec = b"\0" + field(name, 31)
    rec += field("01-15-93", 9) + field("19:00", 6)
    rec += field("11-0%d-26" % (i + 2), 9) + field("2%d:15" % i, 6)
    rec += struct.pack("<hhh", 100 + i, 5 * i, 40 + i)      # credits, charges, times on
    rec += b"N" + b"Y" + b"Y"                               # banned, expert, more
    rec += field(home, 31) + field("555-010%d" % i, 11) + field(password, 21)
    rec += cp(priv) + struct.pack("<hh", 300 + i, 1200 + i)  # privilege, calls, accum. time
    rec += b"Z" + struct.pack("<h", 24)                      # protocol, screen length
    rec += struct.pack("<hhhh", 64 * i, i, 128 * i, 2 * i)   # uploads K/files, dnloads K/files
    rec += struct.pack("<ih", caller, hashcode)
    rec += field(name.split()[0][:9], 10) + b" " * 10        # CB handle, filler
    assert len(rec) == 176
    return rec


def pointer_record(name, prior):
    rec = struct.pack("<Bhhih", 0, prior, prior, CALLER[name], HASH[name])
    rec += b"\0" + struct.pack("<hh", 0, 0)
    assert len(rec) == 16
    return rec


def index_record(i, name):
    return struct.pack("<BBhh", 0, 0, HASH[name], i)


def library_record(entry):
    deleted, filespec, path, size, month, day, year = entry
    rec = bytes([deleted]) + field(filespec, 31) + field(path, 61)
    rec += struct.pack("<iBBh", size, month, day, year)
    rec += bytes([1, 0, 0, 0, 0, 0, 0, 5]) + bytes([0, 0, 0])
    assert len(rec) == 112
    return rec


def block(m):
    """A message block as the board leaves it: marker line, text lines."""
    out = marker(m.num) + CRLF
    for line in m.lines:
        out += cp(line) + CRLF
    return out


def mes_files(area):
    """The .MES files of an area, name -> bytes, with the planted ends."""
    files = {}
    for m in MSGS[area]:
        name = "%05d.MES" % file_number(m.num)
        if m.deleted:
            files.setdefault(name, b"")   # its text went with the kill
            continue
        files[name] = files.get(name, b"") + block(m)
    if area == 1:
        files["00002.MES"] = files["00002.MES"][:-2]          # last line without CR LF
    elif area == 2:
        files["00005.MES"] += EOF                              # a DOS end mark at the end
    elif area == 3:
        files["01235.MES"] += EOF + b"old text the board never showed" + CRLF
    return files


def native(root, dos):
    """The Linux path of a host path on drive C: (the tree is written in the
    case the host names it)."""
    assert dos[:3].upper() == "C:\\"
    return os.path.join(root, *dos[3:].split("\\"))


def write(root, rel, data):
    path = native(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_tree(root):
    cnf = [
        "; host configuration",
        r"DP=C:\GT\DL",
        r"TP=C:\GT\TEXT",
        r"UP=C:\GT\UP",
        r"SP=C:\GT\SYS",
        r"CP=C:\GT\CAP",
        "LO=3",
        r"MP=C:\GT\MSG1",
        r"DD=C:\GT\FILES",
        "SM=Sam Sysop",
        "BB=The Independent Board",
    ]
    write(root, r"C:\GT\GT.CNF", b"".join(cp(l) + CRLF for l in cnf) + EOF)

    mdir = [" message areas of the board: tag, directory, description", ""]
    for tag, directory, desc, _ in AREAS:
        mdir.append("%-3s%-22s%s" % (tag, directory, desc))
    write(root, r"C:\GT\GTMDIR.BBS", b"".join(cp(l) + CRLF for l in mdir))

    write(root, r"C:\GT\USER.CTL", b"".join(user_record(i, u) for i, u in enumerate(USERS)))
    write(root, r"C:\GT\FILES.CTL", b"".join(library_record(e) for e in LIBRARY))
    for entry in LIBRARY:
        if not entry[0]:
            write(root, entry[2] + "\\" + entry[1], bytes((i * 7) % 251 for i in range(entry[3])))
    write(root, r"C:\GT\NODELIST.BBS", b"; node list" + CRLF + b"3/45 The Independent Board" + CRLF)

    for number, (tag, directory, desc, base) in enumerate(AREAS, 1):
        adir = directory.lstrip("~^$<")
        ctl = template_record(base) + b"".join(msg_record(m) for m in MSGS[number])
        write(root, adir + r"\MESSAGE.CTL", ctl)
        names = [u[0] for u in USERS]
        write(root, adir + r"\USER_MSG.CTL",
              b"".join(pointer_record(n, POINTERS[number][n]) for n in names))
        write(root, adir + r"\USER_MSG.IDX",
              b"".join(index_record(i, n) for i, n in enumerate(names)))
        for name, data in mes_files(number).items():
            write(root, adir + r"\GTMSGS" + "\\" + name, data)


# ---------------------------------------------------------------- the checks

ANSI = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]")


def plain(line):
    """A stored line as a reader outside the PC console sees it."""
    line = line.replace("\x1b[[", "\x1b[")
    return ANSI.sub("", line)


def find(area, num):
    for m in MSGS[area]:
        if m.num == num:
            return m
    raise SystemExit("no message %d in area %d" % (num, area))


def diff(old, new):
    out = []
    for top in (old, new):
        for dirpath, _, files in os.walk(top):
            for f in files:
                rel = os.path.relpath(os.path.join(dirpath, f), top)
                if rel not in out:
                    out.append(rel)
    for rel in sorted(out):
        a, b = os.path.join(old, rel), os.path.join(new, rel)
        if not os.path.exists(a) or not os.path.exists(b):
            print("%s %s" % (rel, "added" if os.path.exists(b) else "removed"))
            continue
        x, y = open(a, "rb").read(), open(b, "rb").read()
        if len(x) != len(y):
            print("%s size %d %d" % (rel, len(x), len(y)))
            continue
        for i, (p, q) in enumerate(zip(x, y)):
            if p != q:
                print("%s %d %d %d" % (rel, i, p, q))


def check_mbox(path, area, killed):
    """Every message of the area in the export, in number order, with its
    headers, text and threading; exits non-zero naming the first mismatch."""
    tag = AREAS[area - 1][0]
    want = [m for m in MSGS[area] if killed or not m.deleted]
    box = mailbox.mbox(path, create=False)
    got = list(box)
    problems = []

    def expect(what, a, b):
        if a != b:
            problems.append("%s: expected %r, got %r" % (what, a, b))

    expect("message count", len(want), len(got))
    ids = {}
    for m, e in zip(want, got):
        n = m.num

        def dec(h):
            return str(email.header.make_header(email.header.decode_header(e[h] or "")))

        expect("%d X-Veltrix-Number" % n, str(n), e["X-Veltrix-Number"])
        expect("%d From" % n, m.sender, email.utils.parseaddr(dec("From"))[0])
        expect("%d To" % n, m.to, email.utils.parseaddr(dec("To"))[0])
        expect("%d Subject" % n, m.topic, dec("Subject"))
        when = email.utils.parsedate_to_datetime(e["Date"])
        h, mi = map(int, m.time.split(":"))
        expect("%d Date" % n, (m.date, h, mi), (when.date(), when.hour, when.minute))
        body = e.get_payload(decode=True).decode(e.get_content_charset() or "ascii")
        # A killed message's text went with its kill.
        text = [] if m.deleted else [plain(l) for l in m.lines]
        lines = body.replace("\r\n", "\n").rstrip("\n").split("\n") if body.strip() else []
        expect("%d body" % n, text, lines)
        ids[n] = e["Message-ID"]
        if m.orig:
            expect("%d In-Reply-To" % n, ids.get(m.orig), e["In-Reply-To"])
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print("mbox %s: %d messages checked" % (tag, len(got)))


def check_list(area, lines):
    """vx-util list --killed --json against every record of the area."""
    import json
    got = [json.loads(l) for l in lines if l.strip()]
    problems = []
    if [o["number"] for o in got] != [m.num for m in MSGS[area]]:
        problems.append("numbers: %r" % [o["number"] for o in got])
    for m, o in zip(MSGS[area], got):
        want = {
            "number": m.num, "killed": m.deleted == 1, "sticky": m.flags == 1,
            "private": m.pvt, "received": m.rcvd in (1, 33), "sender": m.sender,
            "addressee": m.to, "topic": m.topic, "date": mmddyy(m.date), "time": m.time,
            "weekday": weekday(m.date), "orig": m.orig, "replies": [r for r in m.replies if r],
        }
        for k, v in want.items():
            if o.get(k) != v:
                problems.append("%d %s: expected %r, got %r" % (m.num, k, v, o.get(k)))
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)


def main(argv):
    if len(argv) >= 2 and argv[0] == "write":
        write_tree(argv[1])
    elif len(argv) == 3 and argv[0] == "text":
        for line in find(int(argv[1]), int(argv[2])).lines:
            print(plain(line))
    elif len(argv) == 3 and argv[0] == "stored":
        sys.stdout.buffer.write(block(find(int(argv[1]), int(argv[2])))[len(marker(1) + CRLF):])
    elif len(argv) == 3 and argv[0] == "header":
        m = find(int(argv[1]), int(argv[2]))
        print(m.sender)
        print(m.to)
        print(m.topic)
    elif len(argv) == 3 and argv[0] == "diff":
        diff(argv[1], argv[2])
    elif len(argv) == 2 and argv[0] == "list":
        check_list(int(argv[1]), sys.stdin.read().splitlines())
    elif len(argv) >= 3 and argv[0] == "mbox":
        check_mbox(argv[1], int(argv[2]), "--killed" in argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Reads an mbox written by vx-util export with Python's own mailbox and
email modules and compares every message with what the test expected.

    check_mbox.py MBOX EXPECTED.json
    check_mbox.py MBOX --count N

EXPECTED.json: {"messages": [...], "export_start": s, "export_end": s}; each
message: number, from_name, from_addr, to_name, to_addr, subject, local
([y, m, d, h, min] of the stored date in local time, or null for a date that
is unreadable), bad_date (true when X-Veltrix-Bad-Date must be there),
message_id, in_reply_to (or null), references, flags, body (lines).

The mbox uses mboxrd quoting: a body line of ">"s and "From " has one ">"
more. The mailbox module does not take it off, so this script does, before
the email parser sees the message. Prints one line per difference and exits
1 when there is any; "ok N messages" otherwise. With --count, the mbox
must hold N messages, each parsed without a defect, with its addresses,
subject, date and message id readable, a text/plain UTF-8 body, and an
In-Reply-To that names a message of the mbox.
"""
import email.parser
import email.policy
import email.utils
import json
import mailbox
import re
import sys
import time
from datetime import datetime

QUOTED_FROM = re.compile(rb"^>(>*From )", re.MULTILINE)


def unquote(raw):
    """Takes the mboxrd quoting off a message's bytes."""
    return QUOTED_FROM.sub(rb"\1", raw)


def read_all(mbox_path):
    """Every message of the mbox, unquoted and parsed."""
    box = mailbox.mbox(mbox_path, create=False)
    parser = email.parser.BytesParser(policy=email.policy.default)
    return [parser.parsebytes(unquote(box.get_bytes(key))) for key in box.keys()]


def check_count(mbox_path, count):
    """The checks every exported mbox passes, whatever its messages."""
    problems = []
    parsed = read_all(mbox_path)
    if len(parsed) != count:
        problems.append("%d messages in the mbox, %d expected" % (len(parsed), count))
    ids = {str(m["Message-ID"]) for m in parsed}
    for i, msg in enumerate(parsed):
        tag = "entry %d (number %s)" % (i + 1, msg["X-Veltrix-Number"])
        if msg.defects:
            problems.append("%s: defects %r" % (tag, msg.defects))
        for name in ("From", "To", "Subject", "Date", "Message-ID", "X-Veltrix-Number", "X-Veltrix-Flags"):
            value = msg[name]
            if value is None:
                problems.append("%s: no %s" % (tag, name))
            elif value.defects:
                problems.append("%s: %s defects %r" % (tag, name, value.defects))
        if msg["From"] is not None and len(msg["From"].addresses) != 1:
            problems.append("%s: From %r" % (tag, str(msg["From"])))
        if msg["Date"] is not None and msg["Date"].datetime is None:
            problems.append("%s: Date %r unreadable" % (tag, str(msg["Date"])))
        if msg.get_content_type() != "text/plain" or msg.get_content_charset() != "utf-8":
            problems.append("%s: content %s %s" % (tag, msg.get_content_type(), msg.get_content_charset()))
        msg.get_content()
        irt = msg["In-Reply-To"]
        if irt is not None and str(irt) not in ids:
            problems.append("%s: In-Reply-To %s names no message of the mbox" % (tag, irt))
    return problems, len(parsed)


def main():
    mbox_path = sys.argv[1]
    if sys.argv[2] == "--count":
        problems, n = check_count(mbox_path, int(sys.argv[3]))
        for p in problems:
            print(p)
        if problems:
            return 1
        print("ok %d messages" % n)
        return 0
    expected_path = sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    problems = []
    parsed = read_all(mbox_path)
    want = expected["messages"]
    if len(parsed) != len(want):
        problems.append("%d messages in the mbox, %d expected" % (len(parsed), len(want)))
    ids = {str(m["Message-ID"]) for m in parsed}
    for i, (msg, exp) in enumerate(zip(parsed, want)):
        tag = "message %s (entry %d)" % (exp["number"], i + 1)

        def same(what, got, wanted):
            if got != wanted:
                problems.append("%s: %s is %r, expected %r" % (tag, what, got, wanted))

        same("X-Veltrix-Number", str(msg["X-Veltrix-Number"]), str(exp["number"]))
        same("X-Veltrix-Flags", str(msg["X-Veltrix-Flags"]), exp["flags"])
        for field, name_key, addr_key in (("From", "from_name", "from_addr"),
                                          ("To", "to_name", "to_addr")):
            header = msg[field]
            addresses = header.addresses if header is not None else ()
            if len(addresses) != 1:
                problems.append("%s: %s holds %d addresses: %r" % (tag, field, len(addresses), str(header)))
                continue
            same(field + " name", addresses[0].display_name, exp[name_key])
            same(field + " address", addresses[0].addr_spec, exp[addr_key])
        same("Subject", str(msg["Subject"]), exp["subject"])
        same("Message-ID", str(msg["Message-ID"]), exp["message_id"])
        irt = msg["In-Reply-To"]
        same("In-Reply-To", None if irt is None else str(irt), exp["in_reply_to"])
        refs = msg["References"]
        same("References", [] if refs is None else str(refs).split(), exp["references"])
        if exp["in_reply_to"] is not None and exp["in_reply_to"] not in ids and exp.get("parent_exported", True):
            problems.append("%s: its parent %s is not in the mbox" % (tag, exp["in_reply_to"]))
        same("X-Veltrix-Bad-Date present", msg["X-Veltrix-Bad-Date"] is not None, exp["bad_date"])
        when = email.utils.parsedate_to_datetime(str(msg["Date"]))
        if when.tzinfo is None:
            problems.append("%s: Date %r has no zone" % (tag, str(msg["Date"])))
        elif exp["local"] is None:
            if not expected["export_start"] - 1 <= when.timestamp() <= expected["export_end"] + 1:
                problems.append("%s: Date %s is not the export's time" % (tag, when))
        else:
            y, mo, d, h, mi = exp["local"]
            epoch = time.mktime((y, mo, d, h, mi, 0, 0, 0, -1))
            same("Date (epoch)", when.timestamp(), epoch)
            same("Date offset", when.utcoffset(), datetime.fromtimestamp(epoch).astimezone().utcoffset())
        same("content type", msg.get_content_type(), "text/plain")
        same("charset", msg.get_content_charset(), "utf-8")
        body = msg.get_content()
        same("body", body.split("\n")[:-1] if body.endswith("\n") else body.split("\n") if body else [],
             exp["body"])
    for p in problems:
        print(p)
    if problems:
        return 1
    print("ok %d messages" % len(parsed))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes an mbox with Python's own email and mailbox modules, as a mail
tool would, for vx-util import to read back:

    write_mbox.py MBOX

1. a multipart/alternative message: text/plain in UTF-8, quoted-printable,
   then text/html; a subject outside ASCII and longer than a topic holds;
   a Date in a zone of its own;
2. a reply to it (In-Reply-To) with a base64 UTF-8 body holding a euro sign
   (not in the PC character set) and box characters; no To field; a From
   without a display name;
3. an ISO-8859-1 body with a line that starts with "From " (the mailbox
   module quotes it, mboxo style); the display name as an encoded word;
4. a message with no text/plain part (HTML and a PDF attachment).
"""
import email.message
import email.policy
import mailbox
import sys


def message(**fields):
    msg = email.message.EmailMessage(policy=email.policy.SMTP)
    for name, value in fields.items():
        msg[name.replace("_", "-")] = value
    return msg


def main():
    box = mailbox.mbox(sys.argv[1], create=True)

    first = message(From="Jürgen Müller <jm@example.org>", To="sam sysop <sysop@example.org>",
                    Subject="Grüße aus Köln und viele weitere Zeilen",
                    Date="Tue, 01 Dec 2026 20:15:00 -0500", Message_ID="<first@example.org>")
    first.set_content("Grüße aus Köln!\nZweite Zeile = zwei\n", cte="quoted-printable")
    first.add_alternative("<p>Grüße aus Köln!</p>", subtype="html")
    box.add(first)

    reply = message(From="bob.reader@example.org", Subject="Re: Grüße",
                    Date="Wed, 02 Dec 2026 08:03:00 +0100", Message_ID="<reply@example.org>",
                    In_Reply_To="<first@example.org>", References="<first@example.org>")
    reply.set_content("Das kostet 5 €.\n╔═╗\n╚═╝\n", cte="base64")
    box.add(reply)

    latin = message(From="=?iso-8859-1?q?Ren=E9_Lef=E8vre?= <rene@example.org>", To="All <all@example.org>",
                    Subject="Caf\u00e9", Date="Thu, 03 Dec 2026 12:00:00 +0100",
                    Message_ID="<latin@example.org>")
    latin.set_content("Café crème\nFrom the kitchen\n\n", charset="iso-8859-1", cte="8bit")
    box.add(latin)

    html = message(From="Web Form <form@example.org>", To="sysop@example.org", Subject="HTML only",
                   Date="Fri, 04 Dec 2026 09:00:00 +0000", Message_ID="<html@example.org>")
    html.set_content("<p>only HTML</p>", subtype="html")
    html.add_attachment(b"%PDF-1.4 ...", maintype="application", subtype="pdf", filename="a.pdf")
    box.add(html)

    box.flush()
    box.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

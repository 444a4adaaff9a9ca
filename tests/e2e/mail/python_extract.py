#!/usr/bin/env python3
"""What Python's email package extracts from a message or an mbox: every part
that names a file (message/rfc822 parts are read as the messages they hold),
written into OUTDIR under the decoder's naming rules, so the two can be
compared file by file.

    python_extract.py MESSAGE OUTDIR

Names: RFC 2231 and RFC 2047 decoded by Python, in their own case; then only what
follows the last "\\", "/" or ":", leading dots made "_", and a second file of
one name numbered "name (2).ext". Bytes: get_payload(decode=True); 7bit,
8bit and quoted-printable parts keep the line ends the message stores, as the
decoder keeps them (Python's email gives them as LF: a CR LF message has
them made CR LF again).
"""
import email
import email.header
import email.policy
import mailbox
import os
import quopri
import sys

def decoded_name(raw):
    if "=?" in raw:
        try:
            return str(email.header.make_header(email.header.decode_header(raw)))
        except (UnicodeDecodeError, LookupError, email.errors.HeaderParseError):
            return raw
    return raw


def output_name(name):
    name = name.strip(" ")
    for sep in "\\/:":
        name = name.rsplit(sep, 1)[-1]
    stripped = name.lstrip(".")
    name = "_" * (len(name) - len(stripped)) + stripped
    data = name.encode("utf-8", "surrogateescape")[:255]
    return data.decode("utf-8", "ignore")


def numbered(name, n):
    dot = name.rfind(".")
    if dot <= 0:
        dot = len(name)
    return "%s (%d)%s" % (name[:dot], n, name[dot:])


def payload(part, crlf):
    cte = (part.get("Content-Transfer-Encoding") or "7bit").strip().lower()
    if cte == "base64":
        return part.get_payload(decode=True)
    raw = part.get_payload(decode=False)
    if isinstance(raw, list):
        return None
    raw = raw.replace("\r\n", "\n").encode("utf-8", "surrogateescape")
    if cte == "quoted-printable":
        raw = quopri.decodestring(raw)
    return raw.replace(b"\n", b"\r\n") if crlf else raw


def stores_crlf(path):
    with open(path, "rb") as f:
        return f.readline().endswith(b"\r\n")


def messages(path):
    with open(path, "rb") as f:
        mbox = f.read(5) == b"From "
    if mbox:
        for msg in mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default)):
            yield msg
    else:
        with open(path, "rb") as f:
            yield email.message_from_binary_file(f, policy=email.policy.default)


def main():
    path, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    taken = set()
    crlf = stores_crlf(path)
    for msg in messages(path):
        for part in msg.walk():
            if part.is_multipart() or part.get_content_type() in ("message/rfc822", "message/global"):
                continue
            raw = part.get_filename()
            if not raw:
                continue
            name = output_name(decoded_name(raw))
            if not name:
                continue
            data = payload(part, crlf)
            if data is None:
                continue
            final, n = name, 2
            while final in taken:
                final, n = numbered(name, n), n + 1
            taken.add(final)
            with open(os.path.join(out, final), "wb") as f:
                f.write(data)


main()

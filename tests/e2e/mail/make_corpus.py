#!/usr/bin/env python3
"""Makes the mail corpus of the decoder's mail tests: messages written by real
mail programs (each one is used when it is installed, and its cases are
listed as skipped otherwise) and a few written by hand for the shapes of
producers that cannot run here.

    make_corpus.py OUTDIR

Writes OUTDIR/<case>.eml (or .mbox) and OUTDIR/manifest.txt, one line per
case: "<case> made" or "<case> skipped: <why>".
"""
import email.policy
import os
import random
import shutil
import subprocess
import sys
from email.message import EmailMessage

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.abspath(sys.argv[1])
FILES = os.path.join(OUT, "files")
MANIFEST = []

LONG_NAME = "quarterly-report-for-the-board-of-directors-with-all-appendices-and-figures-2024.pdf"
NAMES = {
    "ascii": "report.pdf",
    "blank": "my holiday photo.jpg",
    "upper": "README.TXT",
    "latin": "résumé été.pdf",
    "cyrillic": "Отчёт за год.docx",
    "cjk": "日本語のファイル.txt",
    "long": LONG_NAME,
}


def attachment(key, size, seed):
    """A file of seeded random bytes (or text) under its real name."""
    path = os.path.join(FILES, key, NAMES[key])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rnd = random.Random(seed)
    with open(path, "wb") as f:
        if key in ("upper", "cjk"):
            lines = ["line %d of the text, %s" % (i, "x" * rnd.randint(0, 60)) for i in range(size // 40)]
            f.write(("\n".join(lines) + "\n").encode())
        else:
            f.write(bytes(rnd.getrandbits(8) for _ in range(size)))
    return path


def record(case, status):
    MANIFEST.append("%s %s" % (case, status))


def have(program):
    return shutil.which(program) is not None


def run(args, **kw):
    subprocess.run(args, check=True, stdout=kw.pop("stdout", subprocess.DEVNULL),
                   stderr=subprocess.PIPE, timeout=60, **kw)


def sendmail_standin(target):
    """A sendmail stand-in that saves the message it is given."""
    script = os.path.join(OUT, "sendmail-standin")
    with open(script, "w") as f:
        f.write('#!/bin/sh\ncat > "$MAIL_SAVE_TO"\n')
    os.chmod(script, 0o755)
    env = dict(os.environ, MAIL_SAVE_TO=target, HOME=OUT, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return script, env


def to_crlf(path):
    with open(path, "rb") as f:
        data = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    with open(path, "wb") as f:
        f.write(data)


def body_file():
    path = os.path.join(OUT, "body.txt")
    with open(path, "w") as f:
        f.write("Hello,\n\nplease set username=admin in the config file.\nThe files are attached.\n")
    return path


# ---- Python's email package ------------------------------------------------

def python_cases():
    def save(case, msg, crlf=False):
        path = os.path.join(OUT, case + ".eml")
        policy = email.policy.SMTP if crlf else email.policy.default
        with open(path, "wb") as f:
            f.write(msg.as_bytes(policy=policy))
        record(case, "made")

    msg = EmailMessage()
    msg["From"], msg["To"], msg["Subject"] = "a@example.org", "b@example.org", "names"
    msg.set_content("Several attachments follow.\nusername=admin\n")
    for i, key in enumerate(["ascii", "blank", "upper", "latin", "cyrillic", "cjk", "long"]):
        path = attachment(key, 3000 + 997 * i, i)
        with open(path, "rb") as f:
            data = f.read()
        maintype, subtype = ("text", "plain") if key in ("upper", "cjk") else ("application", "octet-stream")
        if maintype == "text":
            msg.add_attachment(data.decode(), subtype=subtype, filename=NAMES[key], cte="base64")
        else:
            msg.add_attachment(data, maintype=maintype, subtype=subtype, filename=NAMES[key])
    save("python_names_lf", msg)
    save("python_names_crlf", msg, crlf=True)

    # HTML body with an inline image, and a 7bit and a quoted-printable file.
    msg = EmailMessage()
    msg["From"], msg["To"], msg["Subject"] = "a@example.org", "b@example.org", "html"
    msg.set_content("plain version\n")
    msg.add_alternative('<html><head><meta name="generator" content="x"></head>'
                        '<body><p>see name=foo</p><img src="cid:img1"></body></html>\n', subtype="html")
    image = bytes(random.Random(7).getrandbits(8) for _ in range(5000))
    msg.get_payload()[1].add_related(image, maintype="image", subtype="png", cid="<img1>",
                                     filename="image001.png", disposition="inline")
    msg.add_attachment("plain 7bit text\nsecond line\n", filename="notes-7bit.txt", cte="7bit")
    msg.add_attachment("caf\u00e9 au lait = 3 \u20ac\n" + "long line " * 20 + "\n", filename="qp-file.txt",
                       cte="quoted-printable")
    save("python_html_inline_lf", msg)
    save("python_html_inline_crlf", msg, crlf=True)

    # A forwarded message as an attachment, holding one of its own.
    inner = EmailMessage()
    inner["From"], inner["Subject"] = "c@example.org", "inner"
    inner.set_content("inner text\n")
    inner.add_attachment(image, maintype="application", subtype="octet-stream", filename="inner.bin")
    outer = EmailMessage()
    outer["From"], outer["Subject"] = "a@example.org", "forward"
    outer.set_content("forwarding\n")
    outer.add_attachment(inner)
    outer.add_attachment(image[:100], maintype="application", subtype="octet-stream", filename="outer.bin")
    save("python_rfc822", outer)


# ---- mail programs -----------------------------------------------------------

def mutt_case():
    case = "mutt_attachments"
    if not have("mutt"):
        return record(case, "skipped: mutt is not installed")
    target = os.path.join(OUT, case + ".eml")
    script, env = sendmail_standin(target)
    files = [attachment(k, 4000 + 500 * i, 20 + i) for i, k in enumerate(["ascii", "latin", "long", "cjk"])]
    with open(body_file()) as body:
        run(["mutt", "-n", "-F", "/dev/null", "-e", "set sendmail=%s" % script,
             "-e", "set charset=utf-8", "-e", "set send_charset=utf-8", "-e", "set use_from=yes", "-e", "unset record",
             "-e", "set from=a@example.org", "-e", "set hostname=example.org",
             "-s", "from mutt", "-a"] + files + ["--", "b@example.org"], stdin=body, env=env)
    record(case, "made")


def snail_case():
    case = "snail_attachments"
    if not have("s-nail"):
        return record(case, "skipped: s-nail is not installed")
    target = os.path.join(OUT, case + ".eml")
    script, env = sendmail_standin(target)
    files = [attachment(k, 3500 + 300 * i, 30 + i) for i, k in enumerate(["blank", "cyrillic", "long"])]
    args = ["s-nail", "-:/", "-Sv15-compat", "-Smta=%s" % script, "-Sttycharset=utf-8",
            "-Ssendcharsets=utf-8", "-Shostname=example.org", "-r", "a@example.org", "-s", "from s-nail"]
    for f in files:
        args += ["-a", f]
    with open(body_file()) as body:
        run(args + ["b@example.org"], stdin=body, env=env)
    record(case, "made")


def mailutils_case():
    case = "mailutils_attachments"
    if not have("mail") or not os.path.exists("/usr/bin/mail.mailutils"):
        return record(case, "skipped: GNU mailutils is not installed")
    target = os.path.join(OUT, case + ".eml")
    script, env = sendmail_standin(target)
    files = [attachment(k, 2500 + 700 * i, 40 + i) for i, k in enumerate(["ascii", "upper", "latin"])]
    args = ["mail.mailutils", "-E", "set sendmail=sendmail://%s" % script, "-s", "from mailutils"]
    for f in files:
        args += ["-A", f]
    with open(body_file()) as body:
        run(args + ["b@example.org"], stdin=body, env=env)
    record(case, "made")


def mime_construct_case():
    case = "mime_construct_attachments"
    if not have("mime-construct"):
        return record(case, "skipped: mime-construct is not installed")
    target = os.path.join(OUT, case + ".eml")
    a = attachment("ascii", 6000, 50)
    b = attachment("upper", 3000, 51)
    with open(target, "wb") as out:
        run(["mime-construct", "--output", "--to", "b@example.org", "--subject", "from mime-construct",
             "--string", "body text\n", "--file-attach", a, "--type", "text/plain",
             "--encoding", "quoted-printable", "--file-attach", b], stdout=out)
    record(case, "made")


def swaks_case():
    case = "swaks_attachment"
    if not have("swaks"):
        return record(case, "skipped: swaks is not installed")
    target = os.path.join(OUT, case + ".eml")
    a = attachment("ascii", 7000, 60)
    with open(target, "wb") as out:
        run(["swaks", "--dump-mail", "--to", "b@example.org", "--from", "a@example.org",
             "--server", "127.0.0.1", "--attach-type", "application/pdf", "--attach-name", NAMES["ascii"],
             "--attach", "@" + a], stdout=out)
    record(case, "made")


def mpack_case():
    case = "mpack_attachment"
    if not have("mpack"):
        return record(case, "skipped: mpack is not installed")
    target = os.path.join(OUT, case + ".eml")
    a = attachment("blank", 9000, 70)
    run(["mpack", "-s", "from mpack", "-o", target, a], env=dict(os.environ, TMPDIR=OUT))
    record(case, "made")


def perl_case():
    case = "perl_email_mime"
    if subprocess.run(["perl", "-MEmail::MIME", "-e", "1"], stderr=subprocess.DEVNULL).returncode != 0:
        return record(case, "skipped: Perl's Email::MIME is not installed")
    target = os.path.join(OUT, case + ".eml")
    a = attachment("latin", 5000, 80)
    with open(target, "wb") as out:
        run(["perl", os.path.join(HERE, "perl_email_mime.pl"), a], stdout=out)
    record(case, "made")


def nmh_case():
    case = "nmh_mhbuild"
    mhbuild = shutil.which("mhbuild") or ("/usr/bin/mh/mhbuild" if os.path.exists("/usr/bin/mh/mhbuild") else None)
    if mhbuild is None:
        return record(case, "skipped: nmh is not installed")
    mhdir = os.path.join(OUT, "mh")
    os.makedirs(mhdir, exist_ok=True)
    profile = os.path.join(OUT, "mh_profile")
    with open(profile, "w") as f:
        f.write("Path: %s\n" % mhdir)
    a = attachment("cyrillic", 4500, 90)
    b = attachment("ascii", 2000, 91)
    draft = os.path.join(OUT, case + ".eml")
    with open(draft, "w") as f:
        f.write("To: b@example.org\nSubject: from nmh\n--------\n#<text/plain\nbody text\n"
                "#application/octet-stream; name=\"%s\" {attachment} %s\n"
                "#application/pdf {attachment; filename=\"%s\"} %s\n" % (NAMES["cyrillic"], a, NAMES["ascii"], b))
    env = dict(os.environ, MH=profile, HOME=OUT, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    run([mhbuild, draft], env=env)
    record(case, "made")


def mbox_case():
    """An mbox of several messages from the ones above."""
    case = "several_messages"
    parts = [p for p in ("python_names_lf", "mutt_attachments", "python_html_inline_lf", "mpack_attachment")
             if os.path.exists(os.path.join(OUT, p + ".eml"))]
    with open(os.path.join(OUT, case + ".mbox"), "wb") as out:
        for i, p in enumerate(parts):
            with open(os.path.join(OUT, p + ".eml"), "rb") as f:
                data = f.read()
            lines = [(b">" + l if l.startswith(b"From ") else l) for l in data.split(b"\n")]
            out.write(b"From sender%d@example.org Mon Jan  1 00:00:0%d 2024\n" % (i, i))
            out.write(b"\n".join(lines).rstrip(b"\n") + b"\n\n")
    record(case, "made")


def hand_written():
    """Shapes of producers that cannot run here, written after their habits."""
    for name in sorted(os.listdir(os.path.join(HERE, "fixtures"))):
        shutil.copy(os.path.join(HERE, "fixtures", name), os.path.join(OUT, name))
        record(os.path.splitext(name)[0], "made")


def main():
    os.makedirs(FILES, exist_ok=True)
    python_cases()
    for case, make in (("mutt_attachments", mutt_case), ("snail_attachments", snail_case),
                       ("mailutils_attachments", mailutils_case),
                       ("mime_construct_attachments", mime_construct_case), ("swaks_attachment", swaks_case),
                       ("mpack_attachment", mpack_case), ("perl_email_mime", perl_case), ("nmh_mhbuild", nmh_case)):
        try:
            make()
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
            err = getattr(e, "stderr", b"") or b""
            record(case, "skipped: the client failed: %s %s" %
                   (e, err.decode(errors="replace")[:200].replace("\n", " ")))
    mbox_case()
    hand_written()
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(MANIFEST) + "\n")


main()

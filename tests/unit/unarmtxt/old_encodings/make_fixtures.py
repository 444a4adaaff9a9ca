#!/usr/bin/python3.11
"""Makes the old encodings' fixtures with other people's encoders.

uuencode from sharutils, yEnc from python3-sabyenc, BinHex from
libconvert-binhex-perl (apt-get install sharutils python3-sabyenc
libconvert-binhex-perl); xxencode, the stripped and extended uuencode
variants and TNEF by the small writers below, from public descriptions of
the formats. Each NAME gets NAME.expected, the bytes a decoder must deliver; the
tests' tables say how each must end (and where only a start of those bytes,
or nearly them, can come). Run from this folder:
    /usr/bin/python3.11 make_fixtures.py
"""
import binascii
import os
import struct
import subprocess
import zlib

import sabyenc3

OUT = "fixtures"


def payload():
    # Every byte value (yEnc's escapes, Ctrl-Z, BinHex's 0x90), noise, and
    # runs that BinHex codes as runs.
    state = 12345
    noise = bytearray()
    for _ in range(2600):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append(state >> 16 & 0xFF)
    return (bytes(range(256)) + bytes(noise) + b"\0" * 600 + b"\x90" * 300 +
            b"\x1a\x1a\r\n.=y\r\n" + bytes(range(255, -1, -1)))


DATA = payload()

def write(name, text, expected, *how):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(text)
    with open(os.path.join(OUT, name + ".expected"), "wb") as f:
        f.write(expected)


# --- uuencode and xxencode ---------------------------------------------------
def sharutils_uu(data, name):
    return subprocess.run(["uuencode", name], input=data, capture_output=True,
                          check=True).stdout


def uu_lines(data, backtick):
    return [binascii.b2a_uu(data[i:i + 45], backtick=backtick).rstrip(b"\n")
            for i in range(0, len(data), 45)]


XX = b"+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def xx_line(chunk):
    padded = chunk + b"\0" * (-len(chunk) % 3)
    out = bytearray([XX[len(chunk)]])
    for i in range(0, len(padded), 3):
        n = int.from_bytes(padded[i:i + 3], "big")
        out += bytes(XX[n >> s & 63] for s in (18, 12, 6, 0))
    return bytes(out)


uu = sharutils_uu(DATA, "Report 2027.bin")
write("uu_sharutils.uue", b"Some text before.\n" + uu + b"Signature\n", DATA, "complete")
# Mailers that strip trailing blanks, from an encoder that writes spaces.
stripped = [l.rstrip(b" ") for l in uu_lines(DATA, False)]
write("uu_stripped.uue",
      b"begin 644 stripped.bin\r\n" + b"\r\n".join(stripped) + b"\r\n \r\nend\r\n", DATA,
      "complete")
# A check character after each line's data, as some old encoders added.
checked = [l + bytes([32 + sum(DATA[i * 45:i * 45 + 45]) % 64])
           for i, l in enumerate(uu_lines(DATA, True))]
write("uu_checkchar.uue", b"begin 600 checked.bin\n" + b"\n".join(checked) + b"\n`\nend\n",
      DATA, "complete")
lines = uu.split(b"\n")
write("uu_truncated.uue", b"\n".join(lines[:11]) + b"\n", DATA[:45 * 10], "ended_early")
# A line whose count (1 byte) does not fit its 60 characters.
bad = list(lines)
bad[5] = b"!" + bad[5][1:]
write("uu_badcount.uue", b"\n".join(bad), DATA[:45 * 4] + DATA[45 * 4:45 * 4 + 1] + DATA[45 * 5:],
      "check_failed")
xx = [xx_line(DATA[i:i + 45]) for i in range(0, len(DATA), 45)]
write("xx_plain.xxe", b"begin 644 data.xx\n" + b"\n".join(xx) + b"\n+\nend\n", DATA, "complete")


# --- yEnc ----------------------------------------------------------------------
def yenc_body(data):
    encoded, crc = sabyenc3.encode(data)
    assert crc == zlib.crc32(data)
    return encoded, crc


def yenc_long_line(data):
    # One line of everything: what a decoder of "lines of any length" meets.
    out = bytearray()
    for b in data:
        c = (b + 42) & 0xFF
        if c in (0, 10, 13, 61):
            out += bytes([61, (c + 64) & 0xFF])
        else:
            out.append(c)
    return bytes(out)


body, crc = yenc_body(DATA)
write("yenc_single.yenc",
      b"=ybegin line=128 size=%d name=My Picture (1).jpg\r\n" % len(DATA) + body +
      b"\r\n=yend size=%d crc32=%08x\r\n" % (len(DATA), crc), DATA, "complete")
write("yenc_longline.yenc",
      b"=ybegin line=99999 size=%d name=long.bin\n" % len(DATA) + yenc_long_line(DATA) +
      b"\n=yend size=%d crc32=%08X\n" % (len(DATA), crc), DATA, "complete")
# One data character changed: the CRC finds it, every byte is delivered.
at = body.index(b"A", 500)
damaged = body[:at] + b"B" + body[at + 1:]


# The damaged body decoded by the rules, as the expected bytes.
def yenc_decode(text):
    out, esc = bytearray(), False
    for c in text:
        if c in (10, 13):
            esc = False
        elif esc:
            out.append((c - 106) & 0xFF)
            esc = False
        elif c == 61:
            esc = True
        else:
            out.append((c - 42) & 0xFF)
    return bytes(out)
assert yenc_decode(body) == DATA
write("yenc_badcrc.yenc",
      b"=ybegin line=128 size=%d name=damaged.bin\r\n" % len(DATA) + damaged +
      b"\r\n=yend size=%d crc32=%08x\r\n" % (len(DATA), crc), yenc_decode(damaged),
      "check_failed")
cut = body[:body.index(b"\r\n", 1000)]
write("yenc_truncated.yenc", b"=ybegin line=128 size=%d name=cut.bin\r\n" % len(DATA) + cut + b"\r\n",
      yenc_decode(cut), "ended_early")
split = 1900
for part, (begin, end) in enumerate([(1, split), (split + 1, len(DATA))], start=1):
    piece = DATA[begin - 1:end]
    pbody, pcrc = yenc_body(piece)
    write(f"yenc_part{part}.yenc",
          b"=ybegin part=%d total=2 line=128 size=%d name=set.bin\r\n" % (part, len(DATA)) +
          b"=ypart begin=%d end=%d\r\n" % (begin, end) + pbody +
          b"\r\n=yend size=%d part=%d pcrc32=%08x crc32=%08x\r\n" % (len(piece), part, pcrc, crc),
          piece, "complete", f"begin={begin}")


# --- BinHex 4.0 ------------------------------------------------------------------
def binhex(data, resource, name):
    script = r'''
use Convert::BinHex;
binmode STDIN; local $/; my $all = <STDIN>;
my ($res, $data) = unpack("N/a a*", $all);
my $hqx = Convert::BinHex->new;
$hqx->filename($ARGV[0]); $hqx->type("BINA"); $hqx->creator("KITS");
$hqx->data(Data => $data); $hqx->resource(Data => $res);
$hqx->encode(\*STDOUT);
'''
    return subprocess.run(["perl", "-e", script, name],
                          input=struct.pack(">I", len(resource)) + resource + data,
                          capture_output=True, check=True).stdout


hqx = binhex(DATA, b"resource fork " * 20, "Mac File.txt")
write("binhex_plain.hqx", hqx, DATA, "complete", "name=Mac File.txt")
write("binhex_noresource.hqx", binhex(b"short data fork\n" * 4, b"", "x"), b"short data fork\n" * 4,
      "complete", "name=x")
hqx_lines = hqx.split(b"\n")
write("binhex_truncated.hqx", b"\n".join(hqx_lines[:20]) + b"\n", DATA, "ended_early",
      "prefix name=Mac File.txt")
# One character of the code changed far from any run: the data fork's CRC fails.
row = list(hqx_lines[10])
row[30] = ord("!") if row[30] != ord("!") else ord("#")
damaged_hqx = b"\n".join(hqx_lines[:10] + [bytes(row)] + hqx_lines[11:])
write("binhex_badcrc.hqx", damaged_hqx, DATA, "check_failed", "nearly name=Mac File.txt")


# --- TNEF --------------------------------------------------------------------------
def attribute(level, tag, value, checksum=None):
    if checksum is None:
        checksum = sum(value) & 0xFFFF
    return struct.pack("<BII", level, tag, len(value)) + value + struct.pack("<H", checksum)


def pad(b):
    return b + b"\0" * (-len(b) % 4)


def prop_string8(pid, text):
    return struct.pack("<HHI", 0x001E, pid, 1) + struct.pack("<I", len(text) + 1) + pad(text + b"\0")


def prop_unicode(pid, text):
    raw = text.encode("utf-16-le") + b"\0\0"
    return struct.pack("<HHI", 0x001F, pid, 1) + struct.pack("<I", len(raw)) + pad(raw)


def prop_binary(pid, data):
    return struct.pack("<HHI", 0x0102, pid, 1) + struct.pack("<I", len(data)) + pad(data)


def prop_long(pid, value):
    return struct.pack("<HHI", 0x0003, pid, value)


def prop_named_long(value):
    # A named property by number, then one by string: both come before values.
    guid = bytes(range(16))
    by_id = struct.pack("<HH", 0x0003, 0x8005) + guid + struct.pack("<II", 0, 0x8233) + struct.pack("<I", value)
    name = "Keywords".encode("utf-16-le") + b"\0\0"
    by_name = (struct.pack("<HH", 0x101F, 0x8006) + guid + struct.pack("<II", 1, len(name)) + pad(name) +
               struct.pack("<I", 2) + b"".join(struct.pack("<I", len(v)) + pad(v) for v in
                                               ("a".encode("utf-16-le") + b"\0\0", "bc".encode("utf-16-le") + b"\0\0")))
    return by_id + by_name


def props(*items):
    return struct.pack("<I", len(items)) + b"".join(items)


def tnef(*attributes):
    return struct.pack("<IH", 0x223E9F78, 0x1234) + b"".join(attributes)


REND = struct.pack("<HIIHHI", 1, 0xFFFFFFFF, 0, 0, 0, 0)
DATE = struct.pack("<7H", 2027, 1, 4, 16, 0, 0, 1)
message = [
    attribute(1, 0x00089006, struct.pack("<I", 0x00010000)),      # attTnefVersion
    attribute(1, 0x00069007, struct.pack("<II", 1252, 0)),         # attOemCodepage
    attribute(1, 0x00078008, b"IPM.Microsoft Mail.Note\0"),        # attMessageClass
    attribute(1, 0x00069003, props(prop_string8(0x0037, b"Subject here"), prop_long(0x0E07, 1))),
]


def first_attachment(data_checksum=None):
    return [
        attribute(2, 0x00069002, REND),
        attribute(2, 0x00018010, b"QUARTE~1.PDF\0"),
        attribute(2, 0x00038013, DATE),
        attribute(2, 0x0006800F, DATA, data_checksum),
        attribute(2, 0x00069005, props(prop_long(0x0E21, 0), prop_named_long(7),
                                       prop_unicode(0x3707, "Quarterly report \u00e9t\u00e9 2027.pdf"),
                                       prop_string8(0x3703, b".pdf"))),
    ]


second = [
    attribute(2, 0x00069002, REND),
    attribute(2, 0x00018010, b"notes.txt\0"),
    attribute(2, 0x0006800F, b"hello\r\n"),
    attribute(2, 0x00069005, props(prop_string8(0x3707, b"notes.txt"))),
]
two = tnef(*message, *first_attachment(), *second)
write("tnef_two_files.tnef", two, DATA + b"hello\r\n", "complete",
      "files=Quarterly report \u00e9t\u00e9 2027.pdf|notes.txt")
in_props = tnef(*message, attribute(2, 0x00069002, REND), attribute(2, 0x00018010, b"INPROPS.BIN\0"),
                attribute(2, 0x00069005, props(prop_binary(0x3701, DATA[:777]), prop_string8(0x3707, b"in props.bin"))))
write("tnef_data_in_props.tnef", in_props, DATA[:777], "complete", "files=in props.bin")
bad_sum = tnef(*message, *first_attachment((sum(DATA) + 1) & 0xFFFF), *second)
write("tnef_badchecksum.tnef", bad_sum, DATA + b"hello\r\n", "check_failed",
      "files=Quarterly report \u00e9t\u00e9 2027.pdf|notes.txt first_fails")
head = tnef(*message, *first_attachment())
cut_at = len(tnef(*message, *first_attachment()[:3])) + 9 + 1000
write("tnef_truncated.tnef", head[:cut_at], DATA[:1000], "ended_early", "files=QUARTE~1.PDF")

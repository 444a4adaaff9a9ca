#!/usr/bin/env python3
"""Makes docs/adscreen.png from the advert's real output.

Runs the built program on a pseudo-terminal (80 x 25, 24-bit colour), reads
what it draws until its fade-in is over, plays those bytes on a small model
of the terminal and paints the cells with the VGA's 8x16 font, nine dots wide
as the VGA shows text. Then presses a key so the program ends as usual.

    python3 docs/adscreen_screenshot.py [build/bin/adscreen] [docs/adscreen.png]

Needs only Python's standard library and a PSF console font with a Unicode
table (Debian's console-setup-linux: /usr/share/consolefonts/FullGreek-VGA16.psf.gz).
"""
import gzip
import os
import pty
import select
import struct
import sys
import time
import zlib

FONT = os.environ.get("ADSCREEN_FONT", "/usr/share/consolefonts/FullGreek-VGA16.psf.gz")
ROWS, COLS = 25, 80


def run_program(path, settle_s=2.0):
    pid, fd = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor")
        env.pop("NO_COLOR", None)
        os.execve(path, [path], env)
    import fcntl, termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    out = bytearray()
    end = time.monotonic() + settle_s  # the visible fade-in takes about 0.65 s
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                out += os.read(fd, 65536)
            except OSError:
                break
    os.write(fd, b"x")
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                if not os.read(fd, 65536):
                    break
            except OSError:
                break
    os.waitpid(pid, 0)
    return bytes(out)


class Screen:
    """Just enough of a terminal for what the advert draws."""

    def __init__(self):
        blank = (" ", None, None, False)
        self.cells = [[blank] * COLS for _ in range(ROWS)]
        self.row = self.col = 0
        self.saved = (0, 0, None, None, False)
        self.fg = self.bg = None
        self.blink = False

    def feed(self, data):
        text = data.decode("utf-8", errors="replace")
        i = 0
        while i < len(text):
            ch = text[i]
            if ch == "\x1b":
                i = self.escape(text, i)
                continue
            if ch == "\r":
                self.col = 0
            elif ch == "\n":
                self.row = min(self.row + 1, ROWS - 1)
            elif ch >= " ":
                if self.col < COLS:
                    self.cells[self.row][self.col] = (ch, self.fg, self.bg, self.blink)
                    self.col += 1
            i += 1

    def escape(self, text, i):
        if i + 1 >= len(text):
            return len(text)
        kind = text[i + 1]
        if kind == "7":
            self.saved = (self.row, self.col, self.fg, self.bg, self.blink)
            return i + 2
        if kind == "8":
            self.row, self.col, self.fg, self.bg, self.blink = self.saved
            return i + 2
        if kind != "[":
            return i + 2
        j = i + 2
        while j < len(text) and not ("@" <= text[j] <= "~"):
            j += 1
        params = [int(p) if p.isdigit() else 0 for p in text[i + 2:j].split(";")]
        final = text[j] if j < len(text) else ""
        if final == "H":
            self.row = max(params[0], 1) - 1 if params else 0
            self.col = max(params[1], 1) - 1 if len(params) > 1 else 0
        elif final == "C":
            self.col = min(self.col + max(params[0], 1), COLS)
        elif final == "m":
            self.sgr(params)
        return j + 1

    def sgr(self, p):
        k = 0
        while k < len(p):
            v = p[k]
            if v == 0:
                self.fg = self.bg = None
                self.blink = False
            elif v == 5:
                self.blink = True
            elif v == 25:
                self.blink = False
            elif v in (38, 48) and k + 4 < len(p) + 0 and p[k + 1] == 2:
                colour = tuple(p[k + 2:k + 5])
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                k += 4
            k += 1


def load_font(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    glyphs, table = [], {}
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, _, header, flags, count, size, height, width = struct.unpack("<8I", data[:32])
        rows = [data[header + n * size:header + (n + 1) * size] for n in range(count)]
        glyphs = rows
        pos = header + count * size
        if flags & 1:
            for n in range(count):
                end = data.index(b"\xff", pos)
                entry = data[pos:end].split(b"\xfe")[0]
                for ch in entry.decode("utf-8", errors="ignore"):
                    table.setdefault(ch, n)
                pos = end + 1
        return glyphs, table, width, height
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + n * height:4 + (n + 1) * height] for n in range(count)]
        pos = 4 + count * height
        if mode & 2:
            for n in range(count):
                while True:
                    (u,) = struct.unpack("<H", data[pos:pos + 2])
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(chr(u), n)
        return glyphs, table, 8, height
    raise SystemExit(f"{path}: not a PSF font")


def render(screen, font, path):
    glyphs, table, width, height = font
    cell_w = width + 1  # the VGA's ninth dot column
    img_w, img_h = COLS * cell_w, ROWS * height
    pixels = bytearray(img_w * img_h * 3)
    stride = (width + 7) // 8
    for r in range(ROWS):
        for c in range(COLS):
            ch, fg, bg, _blink = screen.cells[r][c]
            fg = fg or (170, 170, 170)
            bg = bg or (0, 0, 0)
            glyph = glyphs[table.get(ch, table.get("?", 0))]
            # Line-drawing and block characters carry their eighth dot into
            # the ninth, so lines join across cells.
            extend = 0x2500 <= ord(ch) <= 0x259F
            for y in range(height):
                bits = int.from_bytes(glyph[y * stride:(y + 1) * stride], "big")
                for x in range(cell_w):
                    if x < width:
                        on = (bits >> (stride * 8 - 1 - x)) & 1
                    else:
                        on = extend and (bits >> (stride * 8 - width)) & 1
                    at = ((r * height + y) * img_w + c * cell_w + x) * 3
                    pixels[at:at + 3] = bytes(fg if on else bg)
    raw = b"".join(b"\x00" + bytes(pixels[y * img_w * 3:(y + 1) * img_w * 3]) for y in range(img_h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", img_w, img_h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bin", "adscreen")
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "adscreen.png")
    screen = Screen()
    screen.feed(run_program(program))
    render(screen, load_font(FONT), target)
    print(f"wrote {target}")


if __name__ == "__main__":
    main()

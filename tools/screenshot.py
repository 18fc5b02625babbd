#!/usr/bin/python3
"""Makes docs/screenshot.png: a real run of mnk in a terminal, as a picture.

The run fits a parabola to the sample points of data/данные.txt. The program
runs in a private tmux server through the end-to-end harness
(tests/e2e/harness.py); the pane's text and cursor are captured while the
program waits for the final Enter, and drawn in a monospaced font.

Needs tmux, the imaging library and a monospaced font, from Debian:
    apt-get install tmux python3-pil fonts-dejavu-core
Run it with the system Python that Pillow is installed for:
    /usr/bin/python3 tools/screenshot.py [path/to/mnk] [output.png]
"""
import os
import sys

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("screenshot.py needs the Python imaging library: apt-get install python3-pil")

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_SIZE = 16
BACKGROUND, FOREGROUND, CURSOR = (24, 26, 33), (214, 218, 224), (150, 200, 120)
PADDING = 14

# The sample shipped in data/: five measured points that a parabola fits well.
with open(os.path.join(ROOT, "data", "данные.txt"), "rb") as f:
    DATA = f.read()
ANSWERS = ["5", "2", "0 4", "0.5"]


def capture(binary, columns=80, rows=24):
    os.environ["MNK_BINARY"] = os.path.abspath(binary)
    import harness  # reads MNK_BINARY when imported
    with harness.Terminal(DATA, columns=columns, rows=rows) as t:
        t.wait_for("Количество переменных :")
        for answer in ANSWERS:
            t.line(answer)
        t.wait_for("    4.0000")
        return t.screen(), t.cursor()


def render(screen, cursor, path):
    font = ImageFont.truetype(FONT, FONT_SIZE)
    bottom = font.getbbox("Ш")[3]
    cell_w = round(font.getlength("0"))
    cell_h = round(FONT_SIZE * 1.25)
    while screen and not screen[-1] and len(screen) - 1 > cursor[1]:
        screen = screen[:-1]  # drop the empty rows below the cursor
    columns = max(80, max(len(row) for row in screen))
    image = Image.new("RGB", (2 * PADDING + columns * cell_w, 2 * PADDING + (len(screen) + 1) * cell_h),
                      BACKGROUND)
    draw = ImageDraw.Draw(image)
    x, y = cursor
    draw.rectangle([PADDING + x * cell_w, PADDING + y * cell_h,
                    PADDING + (x + 1) * cell_w - 1, PADDING + (y + 1) * cell_h - 1], fill=CURSOR)
    for r, row in enumerate(screen):
        for c, ch in enumerate(row):
            if ch != " ":
                draw.text((PADDING + c * cell_w, PADDING + r * cell_h + (cell_h - bottom) // 2), ch,
                          font=font, fill=FOREGROUND)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    image.save(path, optimize=True)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "default", "mnk")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "screenshot.png")
    screen, cursor = capture(binary)
    render(screen, cursor, out)
    print(out)


if __name__ == "__main__":
    main()

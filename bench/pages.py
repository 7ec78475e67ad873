"""Writes the benchmark's two pages into a folder: a tiny one, and a heavier one
of a few hundred kilobytes of HTML, CSS, script and PNG images. Both are static
once loaded (no timers, no animation) and tell the server when their `load`
event fires, so the program under test needs no help from us."""

import random
import struct
import zlib
from pathlib import Path

# Sent to /loaded on `load`: the run it belongs to, and the page's own clock
# (epoch ms of navigation start, ms from there to `load`), so the harness can
# tell engine start-up apart from the page load itself.
REPORT_SCRIPT = """<script>
addEventListener('load', function () {
  var run = new URLSearchParams(location.search).get('run') || '';
  fetch('/loaded?run=' + encodeURIComponent(run) + '&origin=' + performance.timeOrigin +
        '&now=' + performance.now(), {cache: 'no-store', keepalive: true});
});
</script>"""

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris "
         "nisi aliquip ex ea commodo consequat duis aute irure in reprehenderit voluptate velit esse").split()

IMAGE_COUNT = 6
IMAGE_SIZE = (128, 96)


def png(width, height, rng):
    """An RGB PNG of a gradient with noise: enough entropy that it stays tens of KB."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows += bytes(((x * 255 // width) ^ rng.randrange(64),
                           (y * 255 // height) ^ rng.randrange(64),
                           rng.randrange(256) & 0xF0))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def tiny_page():
    return ("<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>tiny</title></head>\n"
            "<body><h1>Tiny page</h1><p>Hello from the benchmark.</p>\n" + REPORT_SCRIPT + "\n</body></html>\n")


def heavy_css(rng):
    rules = [
        "body{font-family:sans-serif;margin:0;background:#fafafa;color:#222}",
        "header{background:#234;color:#fff;padding:12px}",
        "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px}",
        ".gallery img{width:128px;height:96px;margin:4px}",
    ]
    for i in range(900):
        rules.append(".c%d{color:#%06x;margin:%dpx %dpx;padding:%dpx;border-left:%dpx solid #%06x}"
                     % (i, rng.randrange(1 << 24), rng.randrange(9), rng.randrange(9),
                        rng.randrange(9), rng.randrange(4), rng.randrange(1 << 24)))
    return "\n".join(rules) + "\n"


def heavy_js(rng):
    parts = ["'use strict';"]
    for i in range(700):
        a, b = rng.randrange(1, 1000), rng.randrange(1, 1000)
        parts.append("function f%d(x){var s=0;for(var i=0;i<%d;i++){s+=(x*i+%d)%%%d;}return s;}"
                     % (i, a % 50 + 1, b, a + 1))
    # Runs once while the page loads, then nothing is left running.
    parts.append("""document.addEventListener('DOMContentLoaded', function () {
  var total = 0;
  for (var i = 0; i < 700; i++) total += window['f' + i](i);
  var list = document.getElementById('generated');
  for (var j = 0; j < 300; j++) {
    var li = document.createElement('li');
    li.className = 'c' + (j % 900);
    li.textContent = 'Item ' + j + ' / ' + total;
    list.appendChild(li);
  }
});""")
    return "\n".join(parts) + "\n"


def heavy_page(rng):
    out = ["<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>heavy</title>",
           "<link rel='stylesheet' href='heavy.css'><script src='heavy.js'></script></head><body>",
           "<header><h1>Heavy page</h1></header><div class='gallery'>"]
    out += ["<img src='img%d.png' alt='picture %d'>" % (i, i) for i in range(IMAGE_COUNT)]
    out.append("</div>")
    for i in range(100):
        out.append("<section class='c%d'><h2>%s</h2><p>%s</p><p>%s</p></section>"
                   % (i, sentence(rng, 5), sentence(rng, 60), sentence(rng, 40)))
    out.append("<table><tr><th>#</th><th>name</th><th>value</th><th>note</th></tr>")
    for i in range(300):
        out.append("<tr class='c%d'><td>%d</td><td>%s</td><td>%d</td><td>%s</td></tr>"
                   % (i % 900, i, rng.choice(WORDS), rng.randrange(10 ** 6), sentence(rng, 6)))
    out.append("</table><ul id='generated'></ul>")
    out.append(REPORT_SCRIPT)
    out.append("</body></html>\n")
    return "\n".join(out)


def write_site(folder):
    """Writes both pages and their files; returns {page name: file name}."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(7)  # the same bytes on every run
    (folder / "tiny.html").write_text(tiny_page(), encoding="utf-8")
    (folder / "heavy.html").write_text(heavy_page(rng), encoding="utf-8")
    (folder / "heavy.css").write_text(heavy_css(rng), encoding="utf-8")
    (folder / "heavy.js").write_text(heavy_js(rng), encoding="utf-8")
    for i in range(IMAGE_COUNT):
        (folder / ("img%d.png" % i)).write_bytes(png(*IMAGE_SIZE, rng))
    return {"tiny": "tiny.html", "heavy": "heavy.html"}


def heavy_files():
    return ["heavy.html", "heavy.css", "heavy.js"] + ["img%d.png" % i for i in range(IMAGE_COUNT)]


def heavy_size(folder):
    return sum((Path(folder) / name).stat().st_size for name in heavy_files())

#!/usr/bin/env python3
"""plavec-lab report in a real browser (headless Chromium): the page loads
with no console message and no network request of its own, its DOM has a row
per source line and an SVG chart per shown register, a name with markup in it
stays text, and a screenshot of it is not blank.

Usage: reportBrowser.py PLAVEC-LAB SOURCE-DIR
Without Chromium it is skipped (status 77), except under CI, where it fails.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77


def find_browser():
    for name in ("chromium", "chromium-headless-shell", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browse(browser, work, page, *extra):
    """Runs the browser on a page, with --dump-dom unless extra asks for a
    screenshot; gives its DOM, its log and its network log."""
    profile = tempfile.mkdtemp(dir=work)
    netlog = os.path.join(profile, "net.json")
    args = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update",
            "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0",
            "--log-net-log=" + netlog, *(extra or ["--dump-dom"]), "file://" + page]
    ran = subprocess.run(args, capture_output=True, text=True, timeout=60)
    with open(netlog) as f:
        text = f.read().rstrip()
    try:
        events = json.loads(text)
    except json.JSONDecodeError:  # a log cut short at exit
        events = json.loads(text.rstrip(",") + "]}")
    return ran.stdout, ran.stderr, events


def page_requests(netlog):
    """The URLs the page itself asked for: requests made on behalf of a file://
    page, as opposed to the browser's own."""
    types = {v: k for k, v in netlog["constants"]["logEventTypes"].items()}
    urls = []
    for event in netlog["events"]:
        params = event.get("params", {})
        if types.get(event["type"]) != "URL_REQUEST_START_JOB":
            continue
        url = params.get("url", "")
        owner = str(params.get("site_for_cookies", "")) + str(params.get("network_isolation_key", ""))
        if "file://" in owner and not url.startswith(("file:", "data:")):
            urls.append(url)
    return urls


def console_messages(log):
    return [line for line in log.splitlines() if ":CONSOLE" in line]


def png_rows(path):
    """The rows of an 8-bit RGB or RGBA PNG as lists of pixel tuples."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and color in (2, 6), "unexpected PNG format"
    bpp = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, bpp)])
        prev = line
    return rows


def main():
    lab, source_dir = sys.argv[1], sys.argv[2]
    browser = find_browser()
    if browser is None:
        print("Chromium is missing: the browser test cannot run")
        return 1 if os.environ.get("CI") == "true" else SKIP
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAILED:", what)

    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(source_dir, "examples", "sbn-povprecje.txt")
        page = os.path.join(work, "run.html")
        subprocess.run([lab, "report", "-o", page, program, "1=100,2=101,3=123,4=456,5=576",
                        "1-5,6=povp,7=vsota"], check=False)
        with open(program, "rb") as f:
            source_lines = f.read().count(b"\n")

        dom, log, netlog = browse(browser, work, page)
        check(console_messages(log) == [], "console messages: %s" % console_messages(log))
        check(page_requests(netlog) == [], "network requests: %s" % page_requests(netlog))
        check(dom.count('<tr class="src') == source_lines,
              "%d source rows, not %d" % (dom.count('<tr class="src'), source_lines))
        check(dom.count('<svg class="chart"') == 7, "%d charts, not 7" % dom.count('<svg class="chart"'))
        check("povp (r6)" in dom and "Program se konca po 823 korakih." in dom, "header and names")

        check("Pokritost: izvedene vrstice 12 od 12" in dom, "no coverage line")

        # Every label of a chart lies inside it, as the browser lays it out: a
        # run of a million steps, whose last tick is the widest.
        spin = os.path.join(work, "spin.txt")
        with open(spin, "w") as f:
            f.write("a: sbn r1, r1, 1\nsbn r2, -1, 0, a\n")
        long_page = os.path.join(work, "long.html")
        subprocess.run([lab, "report", "-o", long_page, spin, "1=0"], check=False)
        with open(long_page) as f:
            text = f.read()
        probe = os.path.join(work, "probe.html")
        with open(probe, "w") as f:
            f.write(text.replace("</body>", """<script>
var outside = [];
document.querySelectorAll('svg.chart').forEach(function (svg) {
  var box = svg.getBoundingClientRect();
  svg.querySelectorAll('text').forEach(function (t) {
    var b = t.getBoundingClientRect();
    if (b.left < box.left || b.right > box.right || b.top < box.top || b.bottom > box.bottom)
      outside.push(t.textContent);
  });
});
document.body.setAttribute('data-outside', outside.length ? outside.join('|') : 'none');
// The pointer over the middle of the first chart names the steps there.
var svg = document.querySelector('svg.chart'), box = svg.getBoundingClientRect();
svg.dispatchEvent(new MouseEvent('mousemove', {clientX: box.left + box.width * 490 / 900,
                                               clientY: box.top + box.height / 2}));
document.body.setAttribute('data-tip', svg.parentNode.querySelector('.tip').textContent);
document.body.setAttribute('data-last', String(Number(svg.dataset.states) - 1));
</script></body>"""))
        probed, _, _ = browse(browser, work, probe)
        check('data-outside="none"' in probed and ">1000000</text>" in probed,
              "chart labels outside their charts: %s" % probed[probed.find("data-outside"):][:120])
        tip = re.search(r'data-tip="po (\d+) do \d+ korakih: [^"]+" data-last="(\d+)"', probed)
        check(tip is not None and abs(int(tip.group(1)) - int(tip.group(2)) / 2) < int(tip.group(2)) / 100,
              "the tip over the middle: %s" % probed[probed.find("data-tip"):][:100])

        # The checks catch what they look for: a page that fetches and fails.
        bad = os.path.join(work, "bad.html")
        with open(bad, "w") as f:
            f.write('<!DOCTYPE html><img src="http://127.0.0.1:9/x.png"><script>nosuch();</script>')
        _, bad_log, bad_net = browse(browser, work, bad)
        check(console_messages(bad_log) != [] and page_requests(bad_net) != [],
              "the control page's error and request were not seen")

        # Markup in a display name and in the file name stays text.
        hostile = os.path.join(work, "a<i>b.txt")
        shutil.copy(program, hostile)
        page2 = os.path.join(work, "hostile.html")
        subprocess.run([lab, "report", "-o", page2, hostile, "1=1", '1=<b>&"x'], check=False)
        dom2, log2, _ = browse(browser, work, page2)
        check(console_messages(log2) == [], "console messages on the hostile page")
        check("<b>" not in dom2 and "<i>" not in dom2, "markup from the input became elements")
        check('&lt;b&gt;&amp;"x (r1)' in dom2 and "a&lt;i&gt;b.txt" in dom2,
              "the hostile names are not shown as text")

        # What a person sees: rows of the screenshot that are not all background.
        shot = os.path.join(work, "shot.png")
        browse(browser, work, page, "--hide-scrollbars", "--window-size=1000,1400",
               "--screenshot=" + shot)
        rows = png_rows(shot)
        background = rows[2][2]
        sampled = rows[::10]
        drawn = sum(1 for row in sampled if any(px != background for px in row[::2]))
        check(drawn >= len(sampled) // 3,
              "only %d of %d sampled screenshot rows show anything" % (drawn, len(sampled)))
        # The charts draw in colour: some pixel is the line's blue.
        blue = sum(1 for row in rows for px in row[::3] if px[2] > 120 and px[0] < 110)
        check(blue > 100, "no chart line on the screenshot")

    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

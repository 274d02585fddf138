#!/usr/bin/env python3
"""sheetview's viewer in a real browser: headless Chromium opens index.html
from file://, and the test drives it as a person would, over the DevTools
protocol (browser_pipe.py), with keys, clicks and touches.

    sheetview_browser_test.py SHEETVIEW KALVO WUX MAKE_DESIGN EXAMPLE_DIR [SCREENSHOT.png]

The example design is copied into a scratch directory, given its page ties
by kalvo and drawn by sheetview -o with the example's library. Then, each from a fresh browser profile:

- a search given in the address lists what WUX finds for the same word
  (WUX runs on the same design), grouped by kind, each saying which field
  matched, with the other kinds after; it lands on the first match, marked;
  n and N step through the matches, each brought into view;
- an empty search says how to search; a page that does not exist says so;
- a page tie's number and a module port are links that a click follows,
  and a tie's link is named "page N";
- the keyboard: arrows pan, PageDown and PageUp and the page box turn pages,
  "/" goes to the search box and Escape clears it, 0 fits the page;
- at 1366x768 a page opens with its normal text at least 9 pixels high; the
  page list folds away; in a 390 pixel window the layout is stacked, two
  fingers zoom and one pans; a dark theme follows the system's;
- printed to PDF, the index gives one landscape sheet of paper per page,
  none blank;
- the bench's design of 999 sheets opens, and a search there lists what
  WUX finds;
- no script error reaches the console or the page.

The browser is Debian's "chromium" (scripts/deps installs it with
poppler-utils, whose pdfinfo and pdftoppm read the PDF); CHROMIUM in the
environment names another binary.
"""
import base64
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_pipe import Browser, chromium  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def wux_lines(wux, design, word):
    run = subprocess.run([wux, word], cwd=design, capture_output=True)
    check(run.returncode == 0, f"wux {word} ended with {run.returncode}")
    lines = run.stdout.decode("cp437").split("\r\n")
    return [line.lstrip("\n") for line in lines if line.lstrip("\n").startswith("Page ")]


class Viewer:
    """The index in a browser of its own."""

    def __init__(self, tmp, index, size=(1920, 1080)):
        self.index = index
        self.browser = Browser(tempfile.mkdtemp(prefix="profile-", dir=tmp), size)
        self.browser.open_tab()

    def open(self, address="", drawn=True):
        self.browser.navigate(self.index + address)
        self.wait("document.body && document.body.getAttribute('data-ready') === 'yes'")
        # A new address within the page is taken on its hashchange event.
        page = re.search(r"[#&]page=(\d+)", address)
        if page and not re.search(r"[#&]hit=", address):
            n = page.group(1)
            self.wait(f"!document.querySelector('#pages li[data-page=\"{n}\"]') || "
                      f"document.body.getAttribute('data-page') === '{n}'")
        if drawn:
            self.wait("document.body.getAttribute('data-drawn') === document.body.getAttribute('data-page')")

    def wait(self, expression):
        return self.browser.wait_for(expression, timeout=20)

    def js(self, expression):
        return self.browser.evaluate(expression)

    def page(self):
        return int(self.js("document.body.getAttribute('data-page')") or 0)

    def view(self):
        return [float(v) for v in self.js("document.getElementById('view').getAttribute('viewBox')").split()]

    def rows(self):
        return self.js("""Array.from(document.querySelectorAll('#results a')).map(function (a) {
            return {kind: a.parentNode.parentNode.getAttribute('data-kind'), page: +a.getAttribute('data-page'),
                    index: +a.getAttribute('data-index'), line: a.querySelector('.line').textContent,
                    field: a.querySelector('.field').textContent}; })""")

    def status(self):
        return self.js("document.getElementById('status').textContent")

    def close(self, what):
        problems = self.browser.problems + [self.js("(document.getElementById('errors') || {}).textContent") or ""]
        problems = [p for p in problems if p]
        check(not problems, f"{what}: the page reported {problems}")
        self.browser.close()


WUX_KINDS = ("part", "port", "label")


def check_search(viewer, wux, design, address, word, page=None, wux_finds=True):
    viewer.open(address)
    viewer.wait("document.body.getAttribute('data-searched') !== null")
    rows = viewer.rows()
    expected = wux_lines(wux, design, word)
    check((len(expected) > 0) == wux_finds, f"wux finds {expected} for {word}")
    check(len(rows) > 0, f"{address}: nothing found")
    theirs = sorted((r for r in rows if r["kind"] in WUX_KINDS), key=lambda r: (r["page"], r["index"]))
    check([r["line"] for r in theirs] == expected, f"{address}: the search lists {theirs}, WUX {expected}")
    kinds = [r["kind"] for r in rows]
    order = ["part", "port", "label", "power object", "sheet symbol", "attribute"]
    check(kinds == sorted(kinds, key=order.index), f"{address}: the kinds come as {kinds}")
    for r in rows:
        want = {"part": ("reference matches", "value matches"), "sheet symbol": ("file name matches", "text matches")}
        if r["kind"] == "attribute":
            check(r["field"].startswith("field of "), f"{address}: {r}")
        else:
            check(r["field"] in want.get(r["kind"], ("name matches",)), f"{address}: {r}")
    shown = viewer.page()
    want_page = page if page is not None else rows[0]["page"]
    check(shown == want_page, f"{address}: page {shown} is shown, not {want_page}")
    on_page = sum(1 for r in rows if r["page"] == shown)
    halos = viewer.js("document.querySelectorAll('#overlay .halo').length")
    check(halos == on_page and (halos > 0 or page is not None),
          f"{address}: {halos} marks on page {shown}, {on_page} matches there")
    check(viewer.js("document.body.getAttribute('data-hits')") == str(on_page), f"{address}: data-hits")
    return rows


def hit_in_view(viewer):
    """Whether the current match's mark stands inside the view, and how many
    pixels a unit of the sheet takes there."""
    return viewer.js("""(function () {
        var h = document.querySelector('#overlay .halo.current'), v = document.getElementById('view');
        if (!h) return null;
        var b = v.viewBox.baseVal, r = v.getBoundingClientRect();
        var x = +h.getAttribute('x') + h.getAttribute('width') / 2, y = +h.getAttribute('y') + h.getAttribute('height') / 2;
        var px = Math.min(r.width / b.width, r.height / b.height);
        return {inside: x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height, px: px};
    })()""")


def check_landing(viewer, wux, design):
    rows = check_search(viewer, wux, design, "#search=d*", "d*")
    check(len(rows) >= 3, "d* finds fewer than 3 objects: a poor test of stepping")
    seen = []
    for step in range(3):
        at = hit_in_view(viewer)
        check(at and at["inside"] and at["px"] * 12 >= 12, f"match {step + 1} is not brought into view: {at}")
        current = viewer.js("+document.querySelector('#results a.current').getAttribute('data-hit')")
        seen.append(current)
        viewer.browser.key("n")
        viewer.wait(f"document.querySelector('#results a.current') && "
                    f"document.querySelector('#results a.current').getAttribute('data-hit') === '{(current + 1) % len(rows)}' && "
                    f"document.body.getAttribute('data-drawn') === document.body.getAttribute('data-page')")
    check(seen == [0, 1, 2], f"n steps through the matches as {seen}")
    viewer.browser.key("N", text="N", modifiers=8)
    check(viewer.js("document.querySelector('#results a.current').getAttribute('data-hit')") == "2",
          "N does not step back")
    check("match" in viewer.status().lower(), f"the status says {viewer.status()!r}")


def check_messages(viewer, count):
    viewer.open("#search=")
    check(viewer.status().startswith("Type a name"), f"an empty search says {viewer.status()!r}")
    check(viewer.js("document.getElementById('results').hidden") is True, "an empty search shows results")
    viewer.open("#page=2")
    # The page shown stays.
    for address in ("#page=99", "#page=0", "#page=x2"):
        viewer.open(address)
        wrong = urllib.parse.unquote(address[6:])
        check(viewer.status() == f"There is no page {wrong}: the pages are 1 to {count}.",
              f"{address} says {viewer.status()!r}")
        check(viewer.page() == 2, f"{address} shows page {viewer.page()}")
    check(viewer.js("document.getElementById('status').getAttribute('aria-live')") == "polite", "no aria-live")


def spots(viewer):
    return viewer.js("""Array.from(document.querySelectorAll('#overlay a.spot')).map(function (a) {
        var r = a.getBoundingClientRect();
        return {page: +a.getAttribute('data-page'), label: a.getAttribute('aria-label'),
                x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height}; })""")


def signal_of(name):
    """A port's signal as Kalvo reads it from the name: its base with a to z
    as capitals, and the range of its suffix."""
    m = re.match(r"^(.*?)\[(\d+)(?:\.\.|:)(\d+)\]$", name) or re.match(r"^(.*?)(\d+)()$", name)
    if not m:
        return name.upper(), 0, 0
    lo, hi = int(m.group(2)), int(m.group(3) or m.group(2))
    return m.group(1).upper(), min(lo, hi), max(lo, hi)


def page_ports(viewer, page):
    """The module ports of the page shown: name, box, net key, index."""
    viewer.wait(f"window.sheetviewState().names({page})")
    return viewer.js("""(function () { var s = window.sheetviewState(), d = s.data;
        return s.names(%d).map(function (n, i) { return {kind: n.kind, name: n.name, box: d.o[i], key: d.on[i], i: i}; })
            .filter(function (n) { return n.kind === 'o'; }); })()""" % page)


def marked_in_view(viewer):
    return viewer.js("""(function () { var v = document.getElementById('view'), b = v.viewBox.baseVal;
        var marks = document.querySelectorAll('#overlay .net-on, #overlay .net-box');
        return marks.length > 0 && Array.from(marks).every(function (m) { var r = m.getBBox();
            var x = r.x + r.width / 2, y = r.y + r.height / 2;
            return x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height; }); })()""")


def expected_keys(ports, name):
    """The net keys of the ports of a page that carry the signal of `name`."""
    base, lo, hi = signal_of(name)
    keys = []
    for p in ports:
        b, l, h = signal_of(p["name"])
        if b == base and l <= hi and lo <= h and p["key"] and p["key"] not in keys:
            keys.append(p["key"])
    return keys


def check_links(viewer, count):
    """Every number of every page tie is a link named "page N"; a click on it
    shows page N with what that page has of the signal of the tie's port
    marked and in view (when that is not the port's own net, the status says
    so)."""
    ties_seen = 0
    for page in range(1, count + 1):
        viewer.open(f"#page={page}")
        viewer.browser.key("0")
        ports = page_ports(viewer, page)
        raw = viewer.js("window.sheetviewState().data.s")
        # A tie's number stands at the height of its port (a sheet symbol's
        # or a link text's "page N" does not).
        level = lambda s: [p for p in ports if abs(p["box"][1] + p["box"][3] / 2 - (s[1] + s[3] / 2)) <= 2]
        gap = lambda p, s: max(0, p["box"][0] - s[0] - s[2], s[0] - p["box"][0] - p["box"][2])
        ties = [(i, s) for i, s in enumerate(raw) if s[5].startswith("page ") and
                any(gap(p, s) < 80 for p in level(s))]
        for i, tie in ties:
            # The port it stands beside: the same height, the nearest along x.
            port = min(level(tie), key=lambda p: gap(p, tie))
            target = tie[4]
            check(tie[5] == f"page {target}", f"a tie's link is named {tie[5]!r}")
            viewer.open(f"#page={page}")
            viewer.browser.key("0")
            at = viewer.js(f"""(function () {{ var a = document.querySelectorAll('#overlay a.spot')[{i}];
                var r = a.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2, r.width, r.height]; }})()""")
            check(at[2] >= 4 and at[3] >= 4, f"page {page}: the tie link {tie} is too small to hit")
            viewer.browser.click(at[0], at[1])
            viewer.wait(f"document.body.getAttribute('data-page') === '{target}' && "
                        f"document.body.getAttribute('data-drawn') === '{target}'")
            want = expected_keys(page_ports(viewer, target), port["name"])
            marked = viewer.js("document.body.getAttribute('data-net')")
            what = f"page {page}: the {target} of {port['name']}'s tie"
            check(want and marked == ",".join(want), f"{what} arrives with {marked!r} marked, not {want}")
            check(marked_in_view(viewer), f"{what}: the net marked is not in view")
            if want != [port["key"]]:
                check(viewer.status().startswith(f"Of {port['name']}, this page has "),
                      f"{what}: the status says {viewer.status()!r}")
            ties_seen += 1
    check(ties_seen >= 40, f"only {ties_seen} tie numbers were followed")


def check_clicks(viewer):
    """A click on a label, a module port or a pin marks its net on its page
    and lists the net's other pages; a port lists the pages of its signal,
    and from the keyboard its first page takes the focus and is followed."""
    viewer.open("#page=2")
    viewer.browser.key("0")
    viewer.wait("window.sheetviewState().names(2)")
    data = viewer.js("window.sheetviewState().data")
    names = viewer.js("window.sheetviewState().names(2)")
    pages_of = lambda text: viewer.js(f"window.sheetviewState().pagesOf({json.dumps(text)})")

    def inspector_links():
        return viewer.js("""Array.from(document.querySelectorAll('#inspect a')).map(function (a) {
            return [a.textContent, a.getAttribute('href')]; })""")

    def net_links(key):
        return [[f"page {p}", f"#page={p}&net={key}"] for p in pages_of(data["n"][key][1]) if p != 2]

    # A label on a net that is on other pages too.
    labels = [(i, n) for i, n in enumerate(names) if n["kind"] == "l" and data["on"][i]]
    labels.sort(key=lambda t: -len(pages_of(data["n"][data["on"][t[0]]][1])))
    if check(labels, "page 2 has no label on a net"):
        i, label = labels[0]
        box, key = data["o"][i], data["on"][i]
        viewer.browser.click(*screen_point(viewer, box[0] + box[2] / 2, box[1] + box[3] / 2))
        marked = viewer.js("document.body.getAttribute('data-net')")
        check(viewer.page() == 2 and marked == key, f"clicking the label {label['name']} marks {marked!r}, not {key}")
        check(inspector_links() == net_links(key), f"the label {label['name']} lists {inspector_links()}")

    # A pin of a part: the middle of its stroke.
    pins = [k for k in data["n"] if len(data["n"][k]) > 4 and len(pages_of(data["n"][k][1])) > 1]
    if check(pins, "page 2 has no pin on a net of other pages"):
        key = pins[0]
        m = re.match(r"M(-?[\d.]+) (-?[\d.]+)([HV])(-?[\d.]+)", data["n"][key][4])
        x, y = float(m.group(1)), float(m.group(2))
        if m.group(3) == "H":
            x = (x + float(m.group(4))) / 2
        else:
            y = (y + float(m.group(4))) / 2
        viewer.open("#page=2")
        viewer.browser.key("0")
        viewer.browser.click(*screen_point(viewer, x, y))
        marked = viewer.js("document.body.getAttribute('data-net')")
        check(marked == key, f"clicking a pin of {data['n'][key][0]} at {x},{y} marks {marked!r}")
        check(viewer.js("document.querySelectorAll('#overlay .net-on').length") >= 1, "a pin's net is not drawn marked")
        check(inspector_links() == net_links(key), f"the pin's net {data['n'][key][0]} lists {inspector_links()}")

    # Module ports: RD, a net of its own, and A[0..15], a bus that the other
    # pages carry in other ranges.
    for name, links in (("RD", [["page 3", "#page=3&net=n34"], ["page 4", "#page=4&net=n34"]]),
                        ("A[0..15]", None)):
        viewer.open("#page=2")
        viewer.browser.key("0")
        ports = page_ports(viewer, 2)
        port = [p for p in ports if p["name"] == name][0]
        spot = viewer.js(f"""(function () {{ var a = document.querySelector('#overlay a.spot[data-port="{port['i']}"]');
            var r = a.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; }})()""")
        viewer.browser.click(*spot)
        check(viewer.page() == 2, f"clicking the port {name} leaves page 2 for {viewer.page()}")
        marked = viewer.js("document.body.getAttribute('data-net')")
        check(marked == port["key"], f"clicking the port {name} marks {marked!r}, not {port['key']}")
        shown = viewer.js("""Array.from(document.querySelectorAll('#inspect .port-pages a')).map(function (a) {
            return [a.textContent, a.getAttribute('href')]; })""")
        if links is None:
            # What each page has of it, and which port it came from.
            check([l[0] for l in shown] == ["page 3", "page 4"] and
                  all(l[1].endswith("&of=A%5B0..15%5D") for l in shown), f"the port A[0..15] lists {shown}")
            continue
        # Its net's pages are its signal's: listed once.
        check(shown == [] and inspector_links() == links == net_links(port["key"]),
              f"the port {name} lists {inspector_links()}, not {links}")
        # From the keyboard: Enter on the port, then on its first page.
        viewer.js(f"document.querySelector('#overlay a.spot[data-port=\"{port['i']}\"]').focus(); 1")
        viewer.browser.key("Enter", text="\r")
        check(viewer.js("document.activeElement.getAttribute('href')") == links[0][1],
              f"Enter on the port {name} puts the focus on {viewer.js('document.activeElement.outerHTML')}")
        viewer.browser.key("Enter", text="\r")
        viewer.wait("document.body.getAttribute('data-page') === '3' && document.body.getAttribute('data-net') === 'n34'")
    # The tie of A[0..15] to page 4, where only A0 and A1 are.
    viewer.open("#page=4&net=n0,n1&of=" + urllib.parse.quote("A[0..15]"))
    check(viewer.status() == "Of A[0..15], this page has A0, A1: marked.", f"the status says {viewer.status()!r}")


def screen_point(viewer, x, y):
    return viewer.js(f"""(function () {{ var v = document.getElementById('view'), p = v.createSVGPoint();
        p.x = {x}; p.y = {y}; p = p.matrixTransform(v.getScreenCTM()); return [p.x, p.y]; }})()""")


def check_nets(viewer):
    """A click on a wire marks its net and lists its other pages; following
    one arrives there with the net marked and in view. A click on a part
    shows what it is and the net of each pin."""
    viewer.open("#page=2")
    viewer.browser.key("0")
    # A wire of a net that is on other pages too, at the middle of its first stroke.
    wire = viewer.js("""(function () { var d = window.sheetviewState().data;
        var pages = function (k) { return window.sheetviewState().pagesOf(d.n[k][1]); };
        var keys = Object.keys(d.n).filter(function (k) { return d.n[k][2] && pages(k).length > 1 && k[0] === 'n'; });
        keys.sort(function (a, b) { return pages(b).length - pages(a).length; });
        var k = keys[0], m = d.n[k][2].match(/^M(-?\\d+) (-?\\d+)([HVL])(-?\\d+)(?: (-?\\d+))?/);
        var x = +m[1], y = +m[2];
        if (m[3] === 'H') x = (x + +m[4]) / 2; else if (m[3] === 'V') y = (y + +m[4]) / 2;
        return {key: k, name: d.n[k][0], pages: pages(k), x: x, y: y}; })()""")
    if not check(wire and len(wire["pages"]) > 1, f"page 2 has no net on other pages: {wire}"):
        return
    viewer.browser.click(*screen_point(viewer, wire["x"], wire["y"]))
    net = viewer.js("document.body.getAttribute('data-net')")
    check(net == wire["key"], f"clicking a wire of {wire['name']} ({wire['key']}) marks {net}")
    marked = viewer.js("document.querySelectorAll('#overlay .net-on').length")
    check(marked == 1, f"the net {wire['name']} is drawn marked {marked} times")
    links = viewer.js("""Array.from(document.querySelectorAll('#inspect a')).map(function (a) {
        return [a.textContent, a.getAttribute('href')]; })""")
    others = [p for p in wire["pages"] if p != 2]
    check(links == [[f"page {p}", f"#page={p}&net={wire['key']}"] for p in others],
          f"the net {wire['name']} on pages {wire['pages']} lists {links}")
    target = others[-1]
    box = viewer.js(f"""(function () {{ var a = Array.from(document.querySelectorAll('#inspect a')).filter(
        function (a) {{ return a.textContent === 'page {target}'; }})[0].getBoundingClientRect();
        return [a.left + a.width / 2, a.top + a.height / 2]; }})()""")
    viewer.browser.click(*box)
    viewer.wait(f"document.body.getAttribute('data-page') === '{target}' && "
                f"document.body.getAttribute('data-net') === '{wire['key']}'")
    inside = viewer.js("""(function () { var v = document.getElementById('view'), b = v.viewBox.baseVal;
        var r = document.querySelector('#overlay .net-on, #overlay .net-box').getBBox();
        var x = r.x + r.width / 2, y = r.y + r.height / 2;
        return x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height; })()""")
    check(inside, f"arriving on page {target}, the net {wire['name']} is not in view")

    # A part of the CPU page: U1, its symbol and the nets of its pins.
    viewer.open("#page=2")
    viewer.browser.key("0")
    viewer.wait("window.sheetviewState().names(2)")
    u1 = viewer.js("""(function () { var s = window.sheetviewState(); var names = s.names(2);
        var i = names.findIndex(function (n) { return n.kind === 'p' && n.name === 'U1'; });
        var b = s.data.o[i]; return {i: i, x: b[0] + b[2] / 2, y: b[1] + b[3] / 2}; })()""")
    viewer.browser.click(*screen_point(viewer, u1["x"], u1["y"]))
    viewer.wait("!document.getElementById('inspect').hidden && !!document.querySelector('#inspect table')")
    text = viewer.js("document.getElementById('inspect').textContent")
    check("Part U1" in text and "Z80CPU" in text, f"the inspector of U1 says {text!r}")
    pins = viewer.js("""Array.from(document.querySelectorAll('#inspect tr')).map(function (tr) {
        return Array.from(tr.cells).map(function (c) { return c.textContent; }); })""")
    check(["6", "CLK", "CLK"] in pins and ["11", "VCC", "VCC"] in pins, f"U1's pins are listed as {pins}")


def check_part_fields(viewer):
    """A part's inspector shows its footprint and its attribute fields that
    hold text, each by its number."""
    viewer.open("#page=1")
    viewer.browser.key("0")
    viewer.wait("window.sheetviewState().names(1)")
    c1 = viewer.js("""(function () { var s = window.sheetviewState(), names = s.names(1);
        var i = names.findIndex(function (n) { return n.kind === 'p' && n.name === 'C1'; });
        var b = s.data.o[i]; return {value: names[i].second, symbol: s.data.y[s.data.p[i][0]],
                                     x: b[0] + b[2] / 2, y: b[1] + b[3] / 2}; })()""")
    viewer.browser.click(*screen_point(viewer, c1["x"], c1["y"]))
    viewer.wait("!!document.querySelector('#inspect dl') && document.querySelector('#inspect h2').textContent === 'Part C1'")
    rows = viewer.js("""(function () { var dl = document.querySelector('#inspect dl'), out = [];
        dl.querySelectorAll('dt').forEach(function (dt) { out.push([dt.textContent, dt.nextElementSibling.textContent]); });
        return out; })()""")
    want = [["Reference", "C1"], ["Value", c1["value"]], ["Symbol", c1["symbol"]], ["Footprint", "RADIAL200"],
            ["Field 8", "RADIAL200"]]
    check(rows == want, f"the inspector of C1 shows {rows}, not {want}")


class SlowFile:
    """The output directory over HTTP with one file held back, from `cut`
    on, until `release` is set: index.html just after the search form's own
    script (the window in which the page is still loading), or search.js
    whole."""

    def __init__(self, directory, name, cut=None):
        import functools
        import http.server
        import threading
        self.release = threading.Event()
        release = self.release

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == "/favicon.ico":  # asked by the browser, not by the page
                    self.send_response(204)
                    self.end_headers()
                    return
                if self.path.split("?")[0] != "/" + name:
                    return super().do_GET()
                with open(os.path.join(directory, name), "rb") as f:
                    body = f.read()
                at = cut(body) if cut else 0
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8" if name.endswith(".html")
                                 else "text/javascript")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[:at])
                self.wfile.flush()
                release.wait(30)
                self.wfile.write(body[at:])

        self.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=directory))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.address = f"http://127.0.0.1:{self.server.server_address[1]}/index.html"

    def close(self):
        self.release.set()
        self.server.shutdown()


def after_early_script(body):
    return body.index(b"</script>", body.index(b"window.sheetviewQueued")) + len(b"</script>")


def check_reload_of_a_match(tmp, view):
    """A match shown keeps its page in the address, and a reload of that
    address draws the page before the search's names have come."""
    server = SlowFile(view, "search.js")
    viewer = Viewer(tmp, server.address)
    try:
        viewer.browser.navigate(server.address + "#search=U3")
        viewer.wait("document.body && document.body.getAttribute('data-ready') === 'yes'")
        server.release.set()
        viewer.wait("document.body.getAttribute('data-searched') === 'U3' && "
                    "document.body.getAttribute('data-drawn') === document.body.getAttribute('data-page')")
        page = viewer.page()
        address = viewer.js("location.hash")
        check(address == f"#search=U3&page={page}&hit=0", f"the match shown on page {page} is at {address!r}")
        server.release.clear()
        viewer.browser.send("Page.reload")
        viewer.wait(f"document.body && document.body.getAttribute('data-drawn') === '{page}'")
        check(viewer.js("document.body.getAttribute('data-searched')") is None,
              "the reload drew nothing before the search's names came")
        server.release.set()
        viewer.wait("document.body.getAttribute('data-searched') === 'U3'")
        marks = viewer.js("document.querySelectorAll('#overlay .halo.current').length")
        check(viewer.page() == page and marks == 1, f"after the reload page {viewer.page()} is shown, the match marked {marks} times")
    finally:
        server.close()
    viewer.close("a reload of a match")


def check_enter_while_loading(tmp, view):
    """Enter in the search box before the viewer's script has run: the form
    does not navigate and the query is answered once the page is there."""
    server = SlowFile(view, "index.html", after_early_script)
    viewer = Viewer(tmp, server.address)
    try:
        viewer.browser.navigate(server.address)
        viewer.wait("!!document.getElementById('q') && window.sheetviewQueued === null")
        check(viewer.js("typeof window.sheetviewFind") == "undefined" and
              viewer.js("document.body.getAttribute('data-ready')") is None, "the viewer's script ran before the test")
        viewer.js("window.stillHere = true; document.getElementById('q').focus(); 1")
        for c in "U3":
            viewer.browser.key(c, text=c)
        viewer.browser.key("Enter", text="\r")
        check(viewer.js("window.stillHere === true && location.href") == server.address,
              f"Enter while loading went to {viewer.js('location.href')}")
        check(viewer.js("document.body.getAttribute('data-ready')") is None, "the page was not loading any more")
        server.release.set()
        viewer.wait("document.body.getAttribute('data-searched') === 'U3'")
        check(viewer.js("window.stillHere === true") and len(viewer.rows()) > 0 and
              viewer.js("document.getElementById('q').value") == "U3",
              f"the query typed while loading gave {viewer.rows()} ({viewer.status()!r})")
    finally:
        server.close()
    viewer.close("Enter while loading")


def check_names_readable(tmp, index, count):
    """On every page drawn with symbols, nothing covers a part's reference
    or value: the text is what stands at its own centre, on a halo of the
    paper's colour. The small parts (C1, R1) among them."""
    seen = []
    for page in range(1, count + 1):
        viewer = Viewer(tmp, index.replace("index.html", f"page{page}.svg"))
        viewer.browser.navigate(viewer.index)
        viewer.wait("document.readyState === 'complete'")
        texts = viewer.js("""Array.from(document.querySelectorAll('text.ref, text.value')).map(function (t) {
            var r = t.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;
            var top = document.elementFromPoint(x, y), style = getComputedStyle(t);
            return {text: t.textContent, cls: t.getAttribute('class'), on: top === t || t.contains(top),
                    top: top ? top.tagName + '.' + top.getAttribute('class') : null,
                    halo: style.paintOrder.indexOf('stroke') === 0 && parseFloat(style.strokeWidth) >= 2}; })""")
        viewer.close(f"page{page}.svg")
        for t in texts:
            if "beside" not in (t["cls"] or ""):
                continue
            seen.append(t["text"])
            check(t["on"], f"page {page}: {t['text']} is covered by {t['top']}")
            check(t["halo"], f"page {page}: {t['text']} stands on no halo")
    check({"C1", "R1"} <= set(seen), f"the names beside symbols checked are only {seen}")


def check_keys(viewer, count):
    viewer.open("#page=1")
    before = viewer.view()
    viewer.browser.key("ArrowRight")
    viewer.browser.key("ArrowDown")
    after = viewer.view()
    check(after[0] > before[0] and after[1] > before[1] and after[2] == before[2], f"arrows pan {before} to {after}")
    viewer.browser.key("PageDown")
    viewer.wait("document.body.getAttribute('data-page') === '2'")
    viewer.browser.key("PageUp")
    viewer.wait("document.body.getAttribute('data-page') === '1'")
    viewer.js(f"document.getElementById('pageno').value = '{count}'; "
              "document.getElementById('bar').requestSubmit(); 1")
    viewer.wait(f"document.body.getAttribute('data-page') === '{count}'")
    viewer.browser.key("/")
    check(viewer.js("document.activeElement.id") == "q", "/ does not go to the search box")
    for c in "U3":
        viewer.browser.key(c)
    viewer.browser.key("Enter", text="\r")
    viewer.wait("document.body.getAttribute('data-searched') === 'U3'")
    check(len(viewer.rows()) > 0, "U3 typed and Enter found nothing")
    viewer.browser.key("Escape")
    check(viewer.js("document.getElementById('q').value") == "" and
          viewer.js("document.getElementById('results').hidden") is True, "Escape does not clear the search")
    viewer.browser.key("0")
    view = viewer.view()
    base = viewer.js("document.getElementById('drawing').getAttribute('width')")
    check(abs(view[2] - float(base)) < 1 or view[3] >= float(viewer.js(
        "document.getElementById('drawing').getAttribute('height')")) - 1, f"0 does not fit the page: {view}")


def check_small_window(tmp, index):
    viewer = Viewer(tmp, index, (1366, 768))
    viewer.open("#page=2")
    px = viewer.js("""(function () { var v = document.getElementById('view'), b = v.viewBox.baseVal,
        r = v.getBoundingClientRect(); return Math.min(r.width / b.width, r.height / b.height); })()""")
    check(px * 12 >= 9, f"at 1366x768 normal text opens {px * 12:.1f} pixels high")
    width = viewer.js("document.getElementById('stage').getBoundingClientRect().width")
    viewer.js("document.getElementById('fold').click(); 1")
    check(viewer.js("getComputedStyle(document.querySelector('aside')).display") == "none", "the page list does not fold")
    wider = viewer.js("document.getElementById('stage').getBoundingClientRect().width")
    check(wider > width + 100, f"folding the page list leaves the drawing {wider} pixels wide, was {width}")
    viewer.close("1366x768")


def touch(viewer, kind, points):
    viewer.browser.send("Input.dispatchTouchEvent", {
        "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})


def check_narrow(tmp, index):
    viewer = Viewer(tmp, index, (390, 800))
    viewer.browser.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 2})
    viewer.open("#page=2")
    layout = viewer.js("""(function () { function box(s) { var r = document.querySelector(s).getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom]; }
        return {stage: box('#stage'), aside: box('aside'), fit: box('#fit'), width: innerWidth, height: innerHeight}; })()""")
    stage, aside, fit = layout["stage"], layout["aside"], layout["fit"]
    check(aside[3] <= stage[1] + 1, f"in a 390 pixel window the page list is not above the drawing: {layout}")
    check(stage[3] - stage[1] >= 0.4 * layout["height"] and stage[2] - stage[0] >= 380,
          f"in a 390 pixel window the drawing gets {stage}")
    check(fit[2] <= layout["width"] and fit[3] <= layout["height"], f"Fit is off screen: {fit}")
    cx, cy = (stage[0] + stage[2]) / 2, (stage[1] + stage[3]) / 2
    before = viewer.view()
    touch(viewer, "touchStart", [(cx - 30, cy), (cx + 30, cy)])
    touch(viewer, "touchMove", [(cx - 90, cy), (cx + 90, cy)])
    touch(viewer, "touchEnd", [])
    pinched = viewer.view()
    check(pinched[2] < before[2] * 0.6, f"two fingers apart zoom {before} to {pinched}")
    touch(viewer, "touchStart", [(cx, cy)])
    touch(viewer, "touchMove", [(cx - 80, cy - 40)])
    touch(viewer, "touchEnd", [])
    panned = viewer.view()
    check(panned[0] > pinched[0] and panned[1] > pinched[1] and panned[2] == pinched[2],
          f"one finger pans {pinched} to {panned}")
    viewer.close("390x800")


def check_dark(tmp, index):
    viewer = Viewer(tmp, index)
    viewer.browser.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    viewer.open("#page=1")
    colour = viewer.js("getComputedStyle(document.body).backgroundColor")
    rgb = [int(v) for v in colour[colour.index("(") + 1:colour.index(")")].split(",")[:3]]
    check(sum(rgb) < 150, f"the dark theme's background is {colour}")
    viewer.close("dark")


def ppm_colours(data):
    """The distinct pixels of a binary PPM."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    pixels = data[at + 1:]
    return {pixels[i:i + 3] for i in range(0, len(pixels), 3)}


def check_print(tmp, index, count):
    viewer = Viewer(tmp, index)
    viewer.open("#page=1")
    pdf = viewer.browser.send("Page.printToPDF", {"preferCSSPageSize": True, "printBackground": True})
    viewer.close("print")
    path = os.path.join(tmp, "printed.pdf")
    with open(path, "wb") as f:
        f.write(base64.b64decode(pdf["data"]))
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    check(info.returncode == 0, f"pdfinfo: {info.stderr}")
    fields = dict(line.split(":", 1) for line in info.stdout.splitlines() if ":" in line)
    check(int(fields.get("Pages", "0")) == count, f"the printed index has {fields.get('Pages')} pages, not {count}")
    size = fields.get("Page size", "").split()
    check(len(size) >= 3 and float(size[0]) > float(size[2]), f"the paper is not landscape: {size}")
    for page in range(1, count + 1):
        ppm = subprocess.run(["pdftoppm", "-r", "30", "-f", str(page), "-l", str(page), path],
                             capture_output=True).stdout
        check(len(ppm_colours(ppm)) >= 4, f"printed page {page} is blank")
    # A page's own SVG prints on one sheet, whole: its title block (bottom
    # right) is on the paper.
    viewer = Viewer(tmp, index.replace("index.html", "page1.svg"))
    viewer.browser.navigate(viewer.index)
    viewer.wait("document.readyState === 'complete'")
    pdf = viewer.browser.send("Page.printToPDF", {"preferCSSPageSize": True})
    viewer.close("page1.svg printed")
    with open(path, "wb") as f:
        f.write(base64.b64decode(pdf["data"]))
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    check("Pages:           1" in info, f"page1.svg prints as {info}")
    text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout
    check(f"Sheet 1 of {count}" in text, f"page1.svg printed lacks its title block: {text[-300:]!r}")


def check_large(tmp, make_design, sheetview, wux):
    design = os.path.join(tmp, "mixed999")
    subprocess.run([make_design, "mixed", "999", design], check=True, capture_output=True)
    view = os.path.join(tmp, "view999")
    run = subprocess.run([sheetview, "-o", view], cwd=design, capture_output=True)
    check(run.returncode == 0, f"sheetview on 999 sheets ended with {run.returncode}")
    viewer = Viewer(tmp, "file://" + urllib.parse.quote(os.path.join(view, "index.html")))
    check_search(viewer, wux, design, "#search=U503", "U503")
    viewer.close("999 sheets")


def main():
    sheetview, kalvo, wux, make_design, example = sys.argv[1:6]
    screenshot = sys.argv[6] if len(sys.argv) > 6 else None
    if not chromium():
        print("FAIL: no chromium to run (scripts/deps installs the Debian package)")
        return 1
    with tempfile.TemporaryDirectory(prefix="sheetview-browser-") as tmp:
        design = os.path.join(tmp, os.path.basename(os.path.normpath(example)))
        shutil.copytree(example, design)
        subprocess.run([kalvo], cwd=design, capture_output=True, check=True)
        libraries = ["--library", os.path.join(design, os.path.basename(os.path.normpath(example)) + ".L")]
        view = os.path.join(tmp, "view")
        run = subprocess.run([sheetview, *libraries, "-o", view], cwd=design, capture_output=True)
        check(run.returncode == 0, f"sheetview ended with {run.returncode}")
        index = "file://" + urllib.parse.quote(os.path.join(view, "index.html"))
        count = len(glob.glob(os.path.join(view, "page*.svg")))

        viewer = Viewer(tmp, index)
        check_search(viewer, wux, design, "#search=U3", "U3")
        check_search(viewer, wux, design, "?q=d*", "d*")
        check_search(viewer, wux, design, "#search=" + urllib.parse.quote("a*") + "&page=3", "a*", page=3)
        check_search(viewer, wux, design, "#search=u1*", "u1*")
        # WUX does not look at power objects; the viewer lists them after its matches.
        rows = check_search(viewer, wux, design, "#search=VCC", "VCC", wux_finds=False)
        check(rows and all(r["kind"] == "power object" for r in rows), f"VCC finds {rows}")
        # Nor at attribute fields: a footprint is found with its part.
        rows = check_search(viewer, wux, design, "#search=RADIAL200", "RADIAL200", wux_finds=False)
        check([(r["kind"], r["line"], r["field"]) for r in rows] == [("attribute", "Page 1 RADIAL200", "field of C1 matches")],
              f"RADIAL200 finds {rows}")
        check_landing(viewer, wux, design)
        check_messages(viewer, count)
        check_links(viewer, count)
        check_clicks(viewer)
        check_part_fields(viewer)
        check_nets(viewer)
        check_keys(viewer, count)
        listed = viewer.js("document.querySelectorAll('#pages li').length")
        check(listed == count, f"the page list holds {listed} pages, the output {count}")
        if screenshot:
            viewer.open("#search=U3")
            shot = viewer.browser.send("Page.captureScreenshot", {"format": "png"})
            with open(screenshot, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
        viewer.close("1920x1080")
        check_enter_while_loading(tmp, view)
        check_reload_of_a_match(tmp, view)
        check_names_readable(tmp, index, count)
        check_small_window(tmp, index)
        check_narrow(tmp, index)
        check_dark(tmp, index)
        check_print(tmp, index, count)
        check_large(tmp, make_design, sheetview, wux)

    for failure in failures:
        print("FAIL:", failure)
    print("the viewer works in the browser" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

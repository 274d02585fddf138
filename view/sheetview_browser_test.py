#!/usr/bin/env python3
"""sheetview's index.html in a real browser: headless Chromium opens it from
file://, its scripts run, and the document they leave is read back.

    sheetview_browser_test.py SHEETVIEW KALVO WUX DRUV EXAMPLE_DIR [SCREENSHOT.png]

The example design is copied into a scratch directory, given its page ties
by kalvo and drawn by sheetview -o with the symbols DRUV makes from the
example descriptions. Then, each time from a fresh browser profile:

- a search given in the address finds what WUX finds for the same word
  (WUX runs on the same design), shows the page of the first match and
  highlights the matches on it;
- following a page tie's link, a module port's and a sheet symbol's shows
  the page it names;
- no script error reaches the console or the page;
- a screenshot of a page is not one colour.

The browser is Debian's "chromium" (scripts/deps installs it); CHROMIUM in
the environment names another binary.
"""
import glob
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import zlib

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children, self.text = [], ""

    def classes(self):
        return (self.attrs.get("class") or "").split()

    def iter(self):
        yield self
        for child in self.children:
            yield from child.iter()

    def all_text(self):
        return self.text + "".join(c.all_text() for c in self.children)


class Tree(html.parser.HTMLParser):
    """The document as --dump-dom writes it, as a tree of elements."""
    VOID = {"meta", "input", "br", "img", "link", "hr"}

    def __init__(self, markup):
        super().__init__(convert_charrefs=True)
        self.root = Element("#document", [], None)
        self.at = self.root
        self.feed(markup)

    def handle_starttag(self, tag, attrs):
        element = Element(tag, attrs, self.at)
        self.at.children.append(element)
        if tag not in self.VOID:
            self.at = element

    def handle_startendtag(self, tag, attrs):
        self.at.children.append(Element(tag, attrs, self.at))

    def handle_endtag(self, tag):
        e = self.at
        while e is not None and e.tag != tag:
            e = e.parent
        if e is not None and e.parent is not None:
            self.at = e.parent

    def handle_data(self, data):
        self.at.text += data

    def find(self, predicate):
        return [e for e in self.root.iter() if predicate(e)]

    def by_id(self, ident):
        found = self.find(lambda e: e.attrs.get("id") == ident)
        return found[0] if found else None


def chromium():
    for name in [os.environ.get("CHROMIUM"), "chromium", "chromium-browser"]:
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def browse(browser, url, *extra):
    """Runs the browser on `url` with a fresh profile; (stdout, stderr)."""
    with tempfile.TemporaryDirectory(prefix="sheetview-profile-") as profile:
        args = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--enable-logging=stderr", "--v=0", f"--user-data-dir={profile}", *extra, url]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        run = subprocess.run(args, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    err = run.stderr.decode("utf-8", "replace")
    console = [line for line in err.splitlines() if "CONSOLE" in line or "Uncaught" in line]
    check(not console, f"{url}: the console shows {console}")
    check(run.returncode == 0, f"{url}: the browser ended with {run.returncode}")
    return run.stdout.decode("utf-8", "replace"), err


def dom(browser, url):
    out, _ = browse(browser, url, "--dump-dom")
    tree = Tree(out)
    body = tree.find(lambda e: e.tag == "body")
    check(body and body[0].attrs.get("data-ready") == "yes", f"{url}: the page's script did not run to its end")
    errors = tree.by_id("errors")
    check(errors is not None and errors.all_text().strip() == "", f"{url}: the page recorded errors: "
          f"{errors.all_text() if errors else ''}")
    return tree, (body[0].attrs if body else {})


def wux_lines(wux, design, word):
    run = subprocess.run([wux, word], cwd=design, capture_output=True)
    check(run.returncode == 0, f"wux {word} ended with {run.returncode}")
    lines = run.stdout.decode("cp437").split("\r\n")
    return [line.lstrip("\n") for line in lines if line.lstrip("\n").startswith("Page ")]


def check_search(browser, index, wux, design, address, word, page=None):
    tree, body = dom(browser, index + address)
    data = json.loads(tree.by_id("objects").all_text())
    results = [a.all_text() for a in tree.by_id("results").iter() if a.tag == "a"]
    expected = wux_lines(wux, design, word)
    check(len(expected) > 0, f"wux finds nothing for {word}: a poor test")
    check(results == expected, f"{address}: the search lists {results}, WUX {expected}")
    shown = int(body.get("data-page", "0"))
    want_page = page if page is not None else int(expected[0].split()[1])
    check(shown == want_page, f"{address}: page {shown} is shown, not {want_page}")
    stage = tree.by_id("stage")
    hits = sorted(e.attrs.get("id") for e in stage.iter() if "hit" in e.classes())
    matched = sorted(o[2] for o in data["objects"] if o[0] == shown and
                     (matches(o[3], word) or (o[1] == "part" and matches(o[4], word))))
    check(hits == matched and (hits or page is not None), f"{address}: highlighted {hits}, the matches on "
          f"page {shown} are {matched}")
    for e in stage.iter():
        if "hit" in e.classes():
            check(any("halo" in c.classes() for c in e.children), f"{address}: {e.attrs.get('id')} has no halo")
    check(body.get("data-hits") == str(len(matched)), f"{address}: data-hits {body.get('data-hits')}")
    return tree


def matches(name, word):
    fold = lambda s: "".join(c.upper() if "a" <= c <= "z" else c for c in s)
    w = fold(word[:79])
    if w.endswith("*"):
        return fold(name).startswith(w[:-1])
    return fold(name) == w


def follow(browser, index, tree, selector, what):
    """Follows the first link that `selector` picks on the shown page."""
    stage = tree.by_id("stage")
    links = [e for e in stage.iter() if selector(e)]
    if not check(links, f"no {what} on the page to follow"):
        return
    href = links[0].attrs.get("href", "")
    check(href.startswith("#page="), f"the {what} leads to {href!r}, no page of the index")
    target = int(links[0].attrs.get("data-page", "0"))
    _, body = dom(browser, urllib.parse.urljoin(index, href))
    check(body.get("data-page") == str(target), f"following the {what} {href} shows page {body.get('data-page')}")


def png_colours(path):
    """The number of distinct pixels of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
            check(depth == 8 and colour in (2, 6), f"{path}: depth {depth} colour type {colour}")
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * step
    previous = bytearray(stride)
    colours = set()
    for row in range(height):
        line = raw[row * (stride + 1):(row + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if row % 4 == 0:
            colours.update(bytes(cur[i:i + step]) for i in range(0, stride, step * 4))
        previous = cur
    return colours


def main():
    sheetview, kalvo, wux, druv, example = sys.argv[1:6]
    screenshot = sys.argv[6] if len(sys.argv) > 6 else None
    browser = chromium()
    if not browser:
        print("FAIL: no chromium to run (scripts/deps installs the Debian package)")
        return 1
    with tempfile.TemporaryDirectory(prefix="sheetview-browser-") as tmp:
        design = os.path.join(tmp, os.path.basename(os.path.normpath(example)))
        shutil.copytree(example, design)
        subprocess.run([kalvo], cwd=design, capture_output=True, check=True)
        libraries = []
        for description in sorted(glob.glob(os.path.join(os.path.dirname(os.path.normpath(example)),
                                                          "symbols", "*.txt"))):
            copy = os.path.join(tmp, os.path.basename(description))
            shutil.copy(description, copy)
            subprocess.run([druv, copy], cwd=tmp, capture_output=True, check=True)
            libraries += ["--library", copy + ".L"]
        view = os.path.join(tmp, "view")
        run = subprocess.run([sheetview, *libraries, "-o", view], cwd=design, capture_output=True)
        check(run.returncode == 0, f"sheetview ended with {run.returncode}")
        index = "file://" + urllib.parse.quote(os.path.join(view, "index.html"))

        check_search(browser, index, wux, design, "#search=U3", "U3")
        check_search(browser, index, wux, design, "?q=d*", "d*")
        check_search(browser, index, wux, design, "#search=" + urllib.parse.quote("a*") + "&page=3", "a*", page=3)
        check_search(browser, index, wux, design, "#search=u1*", "u1*")

        tree, body = dom(browser, index + "#page=1")
        check(body.get("data-page") == "1", "index.html#page=1 does not show page 1")
        follow(browser, index, tree, lambda e: e.tag == "a" and e.parent is not None and
               "tietext" in e.parent.classes(), "page tie's link")
        follow(browser, index, tree, lambda e: e.tag == "a" and "signal" in e.classes(), "module port's link")
        follow(browser, index, tree, lambda e: e.tag == "a" and "sheetlink" in e.classes(), "sheet symbol's link")
        pages = [li for li in tree.by_id("pages").iter() if li.tag == "li"]
        check(len(pages) == len(glob.glob(os.path.join(view, "page*.svg"))), "the page list misses pages")

        shot = screenshot or os.path.join(tmp, "page.png")
        browse(browser, index + "#search=U3&page=2", f"--screenshot={shot}", "--window-size=1280,860",
               "--hide-scrollbars")
        colours = png_colours(shot)
        check(len(colours) >= 8, f"the screenshot {shot} holds {len(colours)} colours: blank")

    for failure in failures:
        print("FAIL:", failure)
    print("the index works in the browser" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""sheetview on the example design: every page is SVG that an XML parser
accepts, and holds what the sheet holds.

    sheetview_pages_test.py SHEETVIEW KALVO EXAMPLE_DIR

The example design is copied into a scratch directory and given its page
ties by kalvo; sheetview -o then draws it. The sheets are read here from
their bytes, independently of the program, and each page is checked
against them: every part (drawn as its symbol from the design's own library)
has its reference designator at its origin plus its offset (unless hidden),
every module port is drawn with its name, and every page tie's numbers are
links to pages that exist. Each page's script for the viewer is read as
JSON: its objects are as many as the search's names for the page, and each
of its links leads to a page that exists.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def records(data):
    """(type, record bytes) of each record up to the end record."""
    at = 32
    while at + 3 <= len(data):
        kind = data[at] & 0x0F
        if kind == 15:
            return
        size = 3 + struct.unpack_from("<H", data, at + 1)[0]
        yield kind, data[at:at + size]
        at += size


def string(record, at):
    return record[at + 1:at + 1 + record[at]].decode("cp437")


def sheet_names(design):
    """The root sheet and its |LINK column, in page order."""
    root = os.path.basename(design) + ".sch"
    texts = []
    with open(os.path.join(design, root), "rb") as f:
        for kind, rec in records(f.read()):
            if kind == 11:
                x, y = struct.unpack_from("<HH", rec, 3)
                texts.append((x, y, string(rec, 9)))
    head = [t for t in texts if t[2].upper() == "|LINK"]
    if not head:
        return [root]
    column = sorted(t for t in texts if t[0] == head[0][0] and t[1] > head[0][1] and t[2].startswith("|"))
    return [root] + [t[2][1:].strip() for t in column]


def by_class(root, tag, css):
    return [e for e in root.iter(SVG + tag) if css in (e.get("class") or "").split()]


def text_of(element):
    return "".join(element.itertext())


def check_page(number, sheet_path, svg_path, pages):
    name = os.path.basename(sheet_path)
    try:
        root = ET.parse(svg_path).getroot()
    except ET.ParseError as e:
        check(False, f"{svg_path}: not well-formed XML: {e}")
        return
    check(root.tag == SVG + "svg", f"{svg_path}: the root element is {root.tag}")
    check(len((root.get("viewBox") or "").split()) == 4, f"{svg_path}: no viewBox")
    check(not by_class(root, "text", "note"), f"{name}: the page carries a note of damage")

    with open(sheet_path, "rb") as f:
        data = f.read()
    refs = {(e.get("x"), e.get("y"), text_of(e)) for e in by_class(root, "text", "ref")}
    ports = [text_of(e) for e in by_class(root, "text", "portname")]
    ties = by_class(root, "g", "tie")
    tie_texts = []
    part_count = port_count = 0
    for kind, rec in records(data):
        if kind == 2:
            part_count += 1
            x, y, dx, dy = struct.unpack_from("<HHhh", rec, 3)
            hidden = rec[16] & 0x02
            ref = string(rec, 31)
            want = (str(x + dx), str(y + dy), ref)
            if hidden:
                check(want not in refs, f"{name}: hidden reference {ref} is drawn")
            else:
                check(want in refs, f"{name}: reference {ref} is not drawn at ({x + dx}, {y + dy})")
        elif kind == 6:
            port_count += 1
            port = string(rec, 9)
            check(port in ports, f"{name}: module port {port} is not drawn with its name")
        elif kind == 11:
            text = string(rec, 9)
            if text.endswith("\x1b") or text.endswith("\u2190"):
                tie_texts.append(text[:-1])
    check(part_count > 0 and port_count > 0, f"{name}: the example sheet has no parts or no ports")
    check(len(ties) == len(tie_texts), f"{name}: {len(tie_texts)} page ties, {len(ties)} drawn")
    for tie, want in zip(ties, tie_texts):
        text = text_of(tie)
        check(text == want, f"{name}: tie {want!r} drawn as {text!r}")
        links = list(tie.iter(SVG + "a"))
        numbers = [int(n) for n in want.split(",")]
        check([int(a.get("data-page")) for a in links] == numbers, f"{name}: tie {want} links {len(links)} pages")
        for a in links:
            href = a.get("href") or ""
            check(href == f"page{a.get('data-page')}.svg" and 1 <= int(a.get("data-page")) <= pages,
                  f"{name}: tie link {href} names no page")
            check(os.path.exists(os.path.join(os.path.dirname(svg_path), href)), f"{name}: {href} is not there")
    return len(tie_texts)


def main():
    sheetview, kalvo, example = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="sheetview-pages-") as tmp:
        design = os.path.join(tmp, os.path.basename(os.path.normpath(example)))
        shutil.copytree(example, design)
        run = subprocess.run([kalvo], cwd=design, stdin=subprocess.DEVNULL, capture_output=True)
        check(run.returncode == 0, f"kalvo ended with {run.returncode}: {run.stdout!r}")
        names = sheet_names(design)
        before = {n: open(os.path.join(design, n), "rb").read() for n in os.listdir(design)}
        run = subprocess.run([sheetview, "-o", "view"], cwd=design, capture_output=True)
        check(run.returncode == 0, f"sheetview ended with {run.returncode}")
        check(run.stdout == b"view/index.html\n", f"sheetview printed {run.stdout!r}")
        after = {n: open(os.path.join(design, n), "rb").read()
                 for n in os.listdir(design) if os.path.isfile(os.path.join(design, n))}
        check(after == before, "sheetview changed the design")
        ties = 0
        with open(os.path.join(design, "view", "search.js"), encoding="utf-8") as f:
            search = f.read()
        prefix, suffix = "sheetviewSearch(", ");\n"
        check(search.startswith(prefix) and search.endswith(suffix), "search.js is no call of sheetviewSearch")
        search_names = json.loads(search[len(prefix):-len(suffix)], strict=False)
        check(len(search_names) == len(names), f"search.js holds {len(search_names)} pages")
        for number, sheet in enumerate(names, 1):
            ties += check_page(number, os.path.join(design, sheet),
                               os.path.join(design, "view", f"page{number}.svg"), len(names)) or 0
            with open(os.path.join(design, "view", f"page{number}.js"), encoding="utf-8") as f:
                script = f.read()
            prefix = f"sheetviewPage({number},"
            if not check(script.startswith(prefix) and script.endswith(suffix), f"page{number}.js: {script[:40]!r}"):
                continue
            data = json.loads(script[len(prefix):-len(suffix)])
            objects = search_names[number - 1].split("\x1e") if search_names[number - 1] else []
            check(len(data["o"]) == len(objects), f"page{number}.js: {len(data['o'])} boxes, {len(objects)} names")
            check(len(data["v"]) == 4, f"page{number}.js: no view box")
            for spot in data["s"]:
                check(1 <= spot[4] <= len(names) and spot[5], f"page{number}.js: a link to page {spot[4]}")
        check(ties > 0, "kalvo gave the example no page ties")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(names)} pages checked" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

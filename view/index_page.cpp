// index.html: the viewer. It holds the page list and its script; it loads
// each page as it is shown (pageN.svg for the drawing, pageN.js for the
// places on it), the pages before and after it ahead, and search.js once the
// first page is drawn. It loads them by script and image elements, which
// work from a file:// address as well as from a server; its content security
// policy lets it load nothing else. Addresses say what is shown:
//
//   index.html#page=3              page 3
//   index.html#search=U3           the matches of U3, and the first one's page
//   index.html#search=D*&page=4    page 4 with the matches of D* on it
//   index.html?q=U3                the same as #search=U3
//   index.html#search=U3&page=2&hit=0   match 0, on page 2 (the address of a match shown)
//   index.html#page=4&net=n0,n1&of=A%5B0..15%5D
//                                  page 4 with the nets n0 and n1 marked, what
//                                  it has of the signal of the port A[0..15]
//
// The search follows WUX: the word is cut to 79 characters and its letters
// a to z taken as capitals; a final "*" makes it a prefix; a name matches
// when, its letters a to z taken as capitals, it equals the word (or begins
// with it). Parts are found by either name, ports and labels by theirs; those
// are WUX's matches, listed first. Power objects by their net name and sheet
// symbols by their file name or text come after them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "markup.h"
#include "schfile.h"
#include "sheetview.h"

namespace sheetkit::view {

namespace {

// This goes into the page's style element, and kScript looks up and creates elements by the same
// ids and classes, so a name changed here has to change there too. Halos, marked nets and the
// selection take no pointer events: they lie over the wires and objects of the overlay and would
// otherwise catch the clicks meant for those. A wire is clicked through a transparent stroke 10
// units wide. The stage sets touch-action to none because the script pans and pinches itself. In
// print the viewer gives way to the images in #print, one to a sheet of paper.
constexpr std::string_view kPageStyle = R"css(
*{box-sizing:border-box}
:root{--fg:#222;--bg:#fff;--panel:#f4f5f8;--line:#ccc;--stage:#e8e8e8;--accent:#c9d4f2;--head:#223;--muted:#555}
@media (prefers-color-scheme:dark){:root{--fg:#e6e6e6;--bg:#16181d;--panel:#1f232b;--line:#3a3f4a;--stage:#2a2d33;--accent:#34467a;--head:#0d0f14;--muted:#aab}}
html,body{margin:0;height:100%;font-family:system-ui,'DejaVu Sans',Arial,sans-serif;color:var(--fg);background:var(--bg)}
body{display:flex;flex-direction:column}
header{display:flex;flex-wrap:wrap;align-items:center;gap:.4em .8em;padding:.4em .8em;background:var(--head);color:#fff}
header h1{font-size:1.1em;margin:0;font-weight:600}
header form{display:flex;gap:.3em;flex:1 1 16em;max-width:30em}
header input[type=search]{flex:1;min-width:6em;padding:.3em .4em;font:inherit}
header button,#bar button{font:inherit;min-width:2.4em;min-height:2em}
#status{font-size:.9em;color:#cde;flex:1 1 12em}
#results{max-height:38vh;overflow:auto;border-bottom:1px solid var(--line);background:var(--panel);padding:.3em .8em;font-size:.92em}
#results h2{font-size:.95em;margin:.4em 0 .2em}
#results ol{list-style:none;margin:0;padding:0}
#results a{display:block;padding:.2em .4em;color:inherit;text-decoration:none;border-radius:3px}
#results a:hover,#results a.current{background:var(--accent)}
#results .line{font-family:monospace}
#results .field{color:var(--muted);margin-left:.6em;font-size:.9em}
#main{flex:1;display:flex;min-height:0}
aside{width:20em;overflow:auto;border-right:1px solid var(--line);padding:.5em;background:var(--panel);font-size:.9em}
body.folded aside{display:none}
aside h2{font-size:1em;margin:.5em 0 .3em}
aside ol{list-style:none;margin:0;padding:0}
aside li a{display:block;padding:.25em .4em;border-radius:3px;color:inherit;text-decoration:none}
aside li a:hover{background:var(--accent)}
aside li.current a{background:var(--accent);font-weight:600}
aside li.has-hits a{border-left:4px solid #ff6d00}
aside .num{display:inline-block;min-width:2.6em;font-weight:600}
aside .file{font-family:monospace}
aside .title{display:block;margin-left:2.6em;color:var(--muted)}
aside li.bad .title{color:#c00}
#viewer{flex:1;display:flex;flex-direction:column;min-width:0}
#bar{display:flex;flex-wrap:wrap;align-items:center;gap:.4em;padding:.3em .6em;border-bottom:1px solid var(--line);font-size:.9em}
#pageno{width:4.5em;font:inherit}
#pagename{flex:1;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
#stage{flex:1;overflow:hidden;background:var(--stage);cursor:grab;touch-action:none;position:relative}
#stage:focus{outline:2px solid #4a6fd8;outline-offset:-2px}
#view{display:block;width:100%;height:100%}
#errors{color:#c00;margin:0;padding:.3em .8em}
.halo{fill:rgba(255,213,0,.35);stroke:#ff6d00;stroke-width:3;pointer-events:none}
.halo.current{fill:rgba(255,109,0,.35);stroke:#d50000;stroke-width:4}
.spot rect{fill:transparent;stroke:none}
.spot:hover rect,.spot:focus rect{fill:rgba(74,111,216,.18);stroke:#4a6fd8;stroke-width:1.5}
.wirehit{fill:none;stroke:transparent;stroke-width:10;pointer-events:stroke;cursor:pointer}
.objhit{fill:transparent;pointer-events:all;cursor:pointer}
.net-on{fill:none;stroke:#ff6d00;stroke-width:5;stroke-opacity:.75;stroke-linecap:round;pointer-events:none}
.net-pin{fill:#ff6d00;pointer-events:none}
.net-box{fill:rgba(255,109,0,.18);stroke:#ff6d00;stroke-width:2;pointer-events:none}
.selected{fill:none;stroke:#4a6fd8;stroke-width:3;pointer-events:none}
#inspect{border-bottom:1px solid var(--line);background:var(--panel);padding:.3em .8em;font-size:.9em;max-height:30vh;overflow:auto}
#inspect h2{font-size:1em;margin:.2em 0}
#inspect dl{display:grid;grid-template-columns:max-content 1fr;gap:.1em .8em;margin:.2em 0}
#inspect dt{color:var(--muted)}#inspect dd{margin:0;font-family:monospace}
#inspect table{border-collapse:collapse;font-family:monospace}#inspect td{padding:0 .6em 0 0}
#inspect button.net{font:inherit;font-family:monospace;background:none;border:0;padding:0;color:#4a6fd8;text-decoration:underline;cursor:pointer}
#inspect a{margin-right:.5em}
#print{display:none}
@media (max-width:700px){
 #main{flex-direction:column}
 aside{width:auto;max-height:28vh;border-right:0;border-bottom:1px solid var(--line)}
 body.folded aside{display:none}
 #results{max-height:30vh}
 header h1{font-size:1em}
}
@page{size:landscape;margin:8mm}
@media print{
 header,#results,#main,#errors{display:none!important}
 html,body{height:auto;display:block;background:#fff}
 #print{display:block}
 #print img{display:block;width:100%;height:180mm;object-fit:contain;break-after:page;page-break-after:always}
 #print img:last-child{break-after:auto;page-break-after:auto}
}
)css";

// The first script: the form answers from the start, before anything else
// has loaded, and never sends the page away.
constexpr std::string_view kEarlyScript = R"js(
window.sheetviewQueued = null;
document.getElementById('find').addEventListener('submit', function (e) {
  e.preventDefault();
  if (window.sheetviewFind) window.sheetviewFind(); else window.sheetviewQueued = document.getElementById('q').value;
});
)js";

// route() turns the address into calls of showPage, runSearch, land or selectNet; turning a page
// only changes the address, and the hashchange event leads back to route(). withPage and
// withSearch queue their callers until pageN.js calls sheetviewPage or search.js calls
// sheetviewSearch. When the data comes, showPage and runSearch first check that `state` still
// holds the page or word they began with, since another may have been asked for meanwhile. The
// arrays made by PageScript and SearchNames are read by position, so both sides have to change
// together.
constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  var errors = document.getElementById('errors');
  function recordError(text) {
    errors.hidden = false;
    errors.textContent += text + '\n';
  }
  window.addEventListener('error', function (e) { recordError(String(e.message)); });

  var pages = JSON.parse(document.getElementById('pagelist').textContent);
  var count = pages.length;
  var stage = document.getElementById('stage');
  var view = document.getElementById('view');
  var image = document.getElementById('drawing');
  var overlay = document.getElementById('overlay');
  var input = document.getElementById('q');
  var status = document.getElementById('status');
  var NS = 'http://www.w3.org/2000/svg';
  var KINDS = {p: 'part', o: 'port', l: 'label', w: 'power object', s: 'sheet symbol', a: 'attribute'};
  var ORDER = ['p', 'o', 'l', 'w', 's', 'a'];
  var state = {page: 0, word: null, hits: [], hit: -1, view: null, base: null, data: null, net: null, selected: null,
               port: null};
  window.sheetviewTimes = {};

  // ---- loading ----------------------------------------------------------
  var pageData = {}, waiting = {}, requested = {};
  window.sheetviewPage = function (n, data) {
    pageData[n] = data;
    (waiting[n] || []).forEach(function (f) { f(data); });
    delete waiting[n];
  };
  function loadScript(src, failed) {
    var s = document.createElement('script');
    s.src = src;
    s.onerror = failed;
    document.head.appendChild(s);
  }
  function withPage(n, then) {
    if (pageData[n]) { then(pageData[n]); return; }
    (waiting[n] = waiting[n] || []).push(then);
    if (requested[n]) return;
    requested[n] = true;
    loadScript('page' + n + '.js', function () { recordError('page' + n + '.js could not be loaded'); settle(); });
  }
  var warmed = {};
  function fetchAhead(n) {
    if (n < 1 || n > count) return;
    withPage(n, function () {});
    if (!warmed[n]) { warmed[n] = new Image(); warmed[n].src = 'page' + n + '.svg'; }
  }
  var search = null, searchWaiting = [];
  window.sheetviewSearch = function (names) {
    search = {names: names, folded: []};
    searchWaiting.forEach(function (f) { f(); });
    searchWaiting = [];
  };
  // The names are loaded once the page being shown is drawn (or has
  // failed), whose drawing they would hold up, or at once when no page is.
  var settled = false, searchRequested = false;
  function requestSearch() {
    if (searchRequested) return;
    searchRequested = true;
    loadScript('search.js', function () { recordError('search.js could not be loaded'); });
  }
  function withSearch(then) {
    if (search) { then(); return; }
    searchWaiting.push(then);
    if (settled || !state.page) requestSearch();
  }
  function settle() {
    if (settled) return;
    settled = true;
    requestSearch();
  }

  // ---- the view ---------------------------------------------------------
  function setView(v) {
    state.view = v;
    view.setAttribute('viewBox', v.x + ' ' + v.y + ' ' + v.w + ' ' + v.h);
  }
  function stageBox() { return stage.getBoundingClientRect(); }
  // Screen pixels per sheet unit at the view `v` (the drawing keeps its proportions).
  function pixels(v) {
    var r = stageBox();
    return Math.min(Math.max(r.width, 1) / v.w, Math.max(r.height, 1) / v.h);
  }
  function scale() { return 1 / pixels(state.view); }
  function fit() { var b = state.base; setView({x: b.x, y: b.y, w: b.w, h: b.h}); }
  // A view of `px` screen pixels per unit centred on (cx, cy).
  function viewAt(cx, cy, px) {
    var r = stageBox(), w = Math.max(r.width, 1) / px, h = Math.max(r.height, 1) / px;
    return {x: cx - w / 2, y: cy - h / 2, w: w, h: h};
  }
  // Where a page opens: whole when its normal text (12 units) is 9 pixels
  // high that way, else at that size from its top left corner.
  function opening() {
    var b = state.base, px = pixels(b);
    if (px * 12 >= 9) return {x: b.x, y: b.y, w: b.w, h: b.h};
    var v = viewAt(0, 0, 0.8);
    v.x = b.x; v.y = b.y;
    return v;
  }
  function toSheet(cx, cy) {
    var r = stageBox(), s = scale(), v = state.view;
    return {x: v.x + v.w / 2 + (cx - r.left - r.width / 2) * s, y: v.y + v.h / 2 + (cy - r.top - r.height / 2) * s};
  }
  function zoom(factor, at) {
    var v = state.view;
    if (!at) at = {x: v.x + v.w / 2, y: v.y + v.h / 2};
    var w = v.w / factor, h = v.h / factor;
    if (w < 20 || w > state.base.w * 20) return;
    setView({x: at.x - (at.x - v.x) / factor, y: at.y - (at.y - v.y) / factor, w: w, h: h});
  }
  function pan(dx, dy) {
    var v = state.view, s = scale();
    setView({x: v.x + dx * s, y: v.y + dy * s, w: v.w, h: v.h});
  }

  function say(text) { status.textContent = text; }

  // ---- pages ------------------------------------------------------------
  // Page p with the nets `keys` marked; `of`, the port whose signal they
  // carry there when they are not its own net.
  function netHref(p, keys, of) {
    return '#page=' + p + (keys ? '&net=' + keys : '') + (of ? '&of=' + encodeURIComponent(of) : '');
  }
  function spotElement(spot) {
    var a = document.createElementNS(NS, 'a');
    a.setAttribute('class', 'spot');
    a.setAttribute('href', netHref(spot[4], spot[6], spot[7]));
    a.setAttribute('data-page', spot[4]);
    // A module port marks its net here; its pages are listed then.
    if (spot.length > 8) a.setAttribute('data-port', spot[8]);
    a.setAttribute('aria-label', spot[5]);
    var title = document.createElementNS(NS, 'title');
    title.textContent = spot[5];
    a.appendChild(title);
    // At least 16 units each way, so that a small number is easy to hit.
    var w = Math.max(spot[2], 16), h = Math.max(spot[3], 16);
    var rect = document.createElementNS(NS, 'rect');
    rect.setAttribute('x', spot[0] - (w - spot[2]) / 2);
    rect.setAttribute('y', spot[1] - (h - spot[3]) / 2);
    rect.setAttribute('width', w);
    rect.setAttribute('height', h);
    rect.setAttribute('rx', 3);
    a.appendChild(rect);
    return a;
  }
  function drawOverlay() {
    overlay.textContent = '';
    var data = state.data;
    if (!data) return;
    // What a click selects: every wire of a net, every findable object.
    Object.keys(data.n || {}).forEach(function (key) {
      if (!data.n[key][2]) return;
      var p = document.createElementNS(NS, 'path');
      p.setAttribute('class', 'wirehit');
      p.setAttribute('d', data.n[key][2]);
      p.setAttribute('data-net', key);
      overlay.appendChild(p);
    });
    // Last first: a part lies over its attribute fields, which share its box.
    for (var i = data.o.length - 1; i >= 0; i--) {
      var box = data.o[i], r = document.createElementNS(NS, 'rect');
      r.setAttribute('class', 'objhit');
      r.setAttribute('data-index', i);
      r.setAttribute('x', box[0]); r.setAttribute('y', box[1]);
      r.setAttribute('width', box[2]); r.setAttribute('height', box[3]);
      overlay.appendChild(r);
    }
    // A pin over its part: it selects its net.
    Object.keys(data.n || {}).forEach(function (key) {
      if (!data.n[key][4]) return;
      var p = document.createElementNS(NS, 'path');
      p.setAttribute('class', 'wirehit pinhit');
      p.setAttribute('d', data.n[key][4]);
      p.setAttribute('data-net', key);
      overlay.appendChild(p);
    });
    drawNet();
    data.s.forEach(function (spot) { overlay.appendChild(spotElement(spot)); });
    var count = 0;
    state.hits.forEach(function (hit, i) {
      if (hit.page !== state.page) return;
      var box = data.o[hit.index];
      if (!box) return;
      var halo = document.createElementNS(NS, 'rect');
      halo.setAttribute('class', 'halo' + (i === state.hit ? ' current' : ''));
      halo.setAttribute('data-index', hit.index);
      halo.setAttribute('x', box[0] - 6);
      halo.setAttribute('y', box[1] - 6);
      halo.setAttribute('width', box[2] + 12);
      halo.setAttribute('height', box[3] + 12);
      halo.setAttribute('rx', 4);
      overlay.appendChild(halo);
      count++;
    });
    document.body.setAttribute('data-hits', count);
  }

  // ---- nets and the inspector -------------------------------------------
  var inspect = document.getElementById('inspect');
  // "2, 4-9" as [2, 4, 5, 6, 7, 8, 9].
  function pagesOf(text) {
    var pages = [];
    text.split(', ').forEach(function (piece) {
      var ends = piece.split('-').map(Number);
      for (var p = ends[0]; p <= ends[ends.length - 1]; p++) pages.push(p);
    });
    return pages.filter(function (p) { return p > 0; });
  }
  function netName(key) {
    var net = state.data && state.data.n && state.data.n[key];
    return net && net[0] ? net[0] : 'an unnamed net';
  }
  // The keys of state.net ("n0,n1") that the page has.
  function netKeys(keys) {
    var nets = (state.data && state.data.n) || {};
    return (keys || '').split(',').filter(function (k) { return k && nets[k]; });
  }
  function netNames(keys) { return keys.map(netName).join(', '); }
  function drawNet() {
    var data = state.data;
    overlay.querySelectorAll('.net-on,.net-pin,.net-box,.selected').forEach(function (e) { e.remove(); });
    if (state.selected !== null && data.o[state.selected]) {
      var b = data.o[state.selected], s = document.createElementNS(NS, 'rect');
      s.setAttribute('class', 'selected');
      s.setAttribute('x', b[0] - 3); s.setAttribute('y', b[1] - 3);
      s.setAttribute('width', b[2] + 6); s.setAttribute('height', b[3] + 6);
      overlay.appendChild(s);
    }
    var keys = netKeys(state.net);
    document.body.setAttribute('data-net', keys.join(','));
    keys.forEach(function (key) {
      var net = data.n[key];
      var d = net[2] + (net[4] || '');
      if (d) {
        var p = document.createElementNS(NS, 'path');
        p.setAttribute('class', 'net-on');
        p.setAttribute('d', d);
        overlay.appendChild(p);
      }
      for (var i = 0; i + 1 < net[3].length; i += 2) {
        var c = document.createElementNS(NS, 'circle');
        c.setAttribute('class', 'net-pin');
        c.setAttribute('cx', net[3][i]); c.setAttribute('cy', net[3][i + 1]); c.setAttribute('r', 4);
        overlay.appendChild(c);
      }
    });
    (data.on || []).forEach(function (k, i) {
      if (!k || keys.indexOf(k) < 0) return;
      var b = data.o[i], r = document.createElementNS(NS, 'rect');
      r.setAttribute('class', 'net-box');
      r.setAttribute('x', b[0] - 2); r.setAttribute('y', b[1] - 2);
      r.setAttribute('width', b[2] + 4); r.setAttribute('height', b[3] + 4);
      overlay.appendChild(r);
    });
  }
  // The box a net covers on the page: its wires, pins and objects.
  function netBox(keyList) {
    var data = state.data, keys = netKeys(keyList), xs = [], ys = [];
    keys.forEach(function (key) {
      var net = data.n[key];
      [net[2], net[4] || ''].forEach(function (d) {
        var nums = (d.match(/-?[\d.]+/g) || []).map(Number), cmd = d.match(/[MHVL]/g) || [];
        var at = 0, x = 0, y = 0;
        cmd.forEach(function (c) {
          if (c === 'M' || c === 'L') { x = nums[at++]; y = nums[at++]; }
          else if (c === 'H') x = nums[at++];
          else y = nums[at++];
          xs.push(x); ys.push(y);
        });
      });
      for (var i = 0; i + 1 < net[3].length; i += 2) { xs.push(net[3][i]); ys.push(net[3][i + 1]); }
    });
    (data.on || []).forEach(function (k, i) {
      if (!k || keys.indexOf(k) < 0) return;
      var b = data.o[i];
      xs.push(b[0], b[0] + b[2]); ys.push(b[1], b[1] + b[3]);
    });
    if (xs.length === 0) return null;
    var l = Math.min.apply(null, xs), t = Math.min.apply(null, ys);
    return [l, t, Math.max.apply(null, xs) - l, Math.max.apply(null, ys) - t];
  }
  function bringIntoView(box) {
    if (!box) return;
    var r = stageBox(), b = state.base;
    var px = Math.min(2, r.width / (box[2] + 120), r.height / (box[3] + 120));
    setView(viewAt(box[0] + box[2] / 2, box[1] + box[3] / 2, Math.max(px, pixels(b))));
  }
  function netPagesElement(key) {
    var net = state.data.n[key], span = document.createElement('span');
    var others = pagesOf(net[1]).filter(function (p) { return p !== state.page; });
    span.appendChild(document.createTextNode(others.length ? ' Also on ' : ' On this page only.'));
    others.forEach(function (p) {
      var a = document.createElement('a');
      a.href = '#page=' + p + '&net=' + key;
      a.textContent = 'page ' + p;
      span.appendChild(a);
    });
    return span;
  }
  function netButton(key, text) {
    var b = document.createElement('button');
    b.className = 'net';
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', function () { selectNet(key, true); });
    return b;
  }
  function showInspector() {
    inspect.textContent = '';
    var data = state.data, i = state.selected, part = i !== null && data.p && data.p[i];
    if (typeof part === 'number') part = [part, '', [], []];
    if (part) part = [data.y[part[0]]].concat(part.slice(1));
    var keys = netKeys(state.net);
    inspect.hidden = !part && keys.length === 0 && !state.port;
    if (part) {
      var names = search && search.names[state.page - 1] ? search.names[state.page - 1].split('\x1e')[i].split('\t') : null;
      var h = document.createElement('h2');
      h.textContent = names ? 'Part ' + names[0].slice(1) : 'Part';
      inspect.appendChild(h);
      var dl = document.createElement('dl');
      var rows = [['Reference', names ? names[0].slice(1) : ''], ['Value', names ? names[1] || '' : ''],
                  ['Symbol', part[0]], ['Footprint', part[1] || '(none)']];
      part[2].forEach(function (a, k) { if (a) rows.push(['Field ' + (k + 1), a]); });
      rows.forEach(function (row) {
        var dt = document.createElement('dt'), dd = document.createElement('dd');
        dt.textContent = row[0]; dd.textContent = row[1];
        dl.appendChild(dt); dl.appendChild(dd);
      });
      inspect.appendChild(dl);
      if (part[3].length) {
        var table = document.createElement('table');
        table.setAttribute('aria-label', 'Pins');
        part[3].forEach(function (pin) {
          var tr = document.createElement('tr');
          [pin[0], pin[1]].forEach(function (t) { var td = document.createElement('td'); td.textContent = t; tr.appendChild(td); });
          var td = document.createElement('td');
          if (pin[2]) td.appendChild(netButton(pin[2], netName(pin[2]))); else td.textContent = '(open)';
          tr.appendChild(td);
          table.appendChild(tr);
        });
        inspect.appendChild(table);
      } else {
        var p = document.createElement('p');
        p.textContent = 'Its symbol is not in the library given, so its pins are not known.';
        inspect.appendChild(p);
      }
    }
    keys.forEach(function (key) {
      var line = document.createElement('p');
      var b = document.createElement('strong');
      b.textContent = (key.charAt(0) === 'b' ? 'Bus ' : 'Net ') + netName(key) + '.';
      line.appendChild(b);
      line.appendChild(netPagesElement(key));
      inspect.appendChild(line);
    });
    if (state.port) {
      // The port's own pages, unless its net's links above say the same.
      var line = portPagesElement(state.port), known = {};
      inspect.querySelectorAll('a').forEach(function (a) { known[a.getAttribute('href')] = true; });
      if (Array.from(line.querySelectorAll('a')).some(function (a) { return !known[a.getAttribute('href')]; })) {
        inspect.appendChild(line);
      }
    }
  }
  // A module port's spot: the pages of its signal, each a link that marks
  // what that page has of it.
  var ALSO = ' is also on page';
  function portPagesElement(spot) {
    var title = spot[5], at = title.lastIndexOf(ALSO), name = title.slice(0, at);
    var own = state.data.on[spot[8]] || '', there = {};
    spot[9].forEach(function (e) { there[e[0]] = e[1]; });
    var line = document.createElement('p');
    line.className = 'port-pages';
    line.appendChild(document.createTextNode('Port ' + name + '\u2019s signal is on '));
    pagesOf(title.slice(at + ALSO.length).replace(/^s /, '').trim()).forEach(function (p) {
      var keys = p in there ? there[p] : own;
      var a = document.createElement('a');
      a.href = netHref(p, keys, keys !== own ? name : '');
      a.textContent = 'page ' + p;
      line.appendChild(a);
    });
    return line;
  }
  // Marks the nets `key` ("n0,n1"); `of`, the port name whose signal they
  // carry when they are not its own net, is told.
  function selectNet(key, view, of) {
    state.net = key || null;
    state.port = null;
    drawNet();
    showInspector();
    var keys = netKeys(key);
    if (view && keys.length) bringIntoView(netBox(key));
    if (!key) return;
    if (keys.length === 0) say((of ? 'Nothing of ' + of : 'That net') + ' is on this page.');
    else if (of) say('Of ' + of + ', this page has ' + netNames(keys) + ': marked.');
    else say((keys.length > 1 ? 'Nets ' : keys[0].charAt(0) === 'b' ? 'Bus ' : 'Net ') + netNames(keys) + ' marked.');
  }
  function selectObject(i, port) {
    state.selected = i;
    var key = state.data.on ? state.data.on[i] : '';
    state.net = key || null;
    state.port = port || null;
    drawNet();
    if (state.data.p && state.data.p[i]) withSearch(showInspector);
    showInspector();
    if (key) say((key.charAt(0) === 'b' ? 'Bus ' : 'Net ') + netName(key) + ' marked.');
  }
  // For the tests: what is shown, and the names of a page.
  window.sheetviewState = function () {
    return {page: state.page, data: state.data, net: state.net, pagesOf: pagesOf, names: function (n) {
      return search ? search.names[n - 1].split('\x1e').map(function (r) {
        var f = r.split('\t'); return {kind: f[0].charAt(0), name: f[0].slice(1), second: f[1] || ''}; }) : null; }};
  };
  overlay.addEventListener('click', function (e) {
    var t = e.target, spot = t.closest && t.closest('a.spot');
    if (spot && spot.hasAttribute('data-port')) {
      // A port: its net is marked here and its pages listed; from the
      // keyboard the first of them takes the focus.
      e.preventDefault();
      var i = +spot.getAttribute('data-port');
      selectObject(i, state.data.s.filter(function (s) { return s[8] === i; })[0]);
      var first = inspect.querySelector('.port-pages a') || inspect.querySelector('a');
      if (e.detail === 0 && first) first.focus();
      return;
    }
    if (spot) return;
    if (t.getAttribute('data-net')) { state.selected = null; selectNet(t.getAttribute('data-net'), false); }
    else if (t.classList.contains('objhit')) selectObject(+t.getAttribute('data-index'));
  });

  function showPage(n, then) {
    var entry = pages[n - 1];
    var same = state.page === n;
    state.page = n;
    document.body.setAttribute('data-page', n);
    document.getElementById('pageno').value = n;
    document.querySelectorAll('#pages li.current').forEach(function (li) { li.classList.remove('current'); });
    var li = document.querySelector('#pages li[data-page="' + n + '"]');
    if (li) li.classList.add('current');
    document.getElementById('pagename').textContent =
      'Page ' + n + ' of ' + count + ': ' + entry[0] + (entry[1] ? ' \u2013 ' + entry[1] : '');
    if (same && state.data) { drawOverlay(); if (then) then(); return; }
    state.data = null;
    state.selected = null;
    state.net = null;
    state.port = null;
    inspect.hidden = true;
    document.body.setAttribute('data-net', '');
    overlay.textContent = '';
    document.body.removeAttribute('data-drawn');
    withPage(n, function (data) {
      if (state.page !== n) return;
      state.data = data;
      var v = data.v;
      state.base = {x: v[0], y: v[1], w: v[2], h: v[3]};
      image.setAttribute('x', v[0]);
      image.setAttribute('y', v[1]);
      image.setAttribute('width', v[2]);
      image.setAttribute('height', v[3]);
      image.setAttribute('href', 'page' + n + '.svg');
      setView(opening());
      drawOverlay();
      if (then) then();
      fetchAhead(n + 1);
      fetchAhead(n - 1);
    });
  }
  image.addEventListener('load', function () {
    document.body.setAttribute('data-drawn', state.page);
    if (!window.sheetviewTimes.firstDrawn) window.sheetviewTimes.firstDrawn = performance.now();
    settle();
  });
  image.addEventListener('error', function () { recordError('page' + state.page + '.svg could not be loaded'); settle(); });

  // ---- search -----------------------------------------------------------
  function fold(s) { return s.replace(/[a-z]/g, function (c) { return c.toUpperCase(); }); }
  function prepare(word) {
    var text = fold(word.slice(0, 79)), exact = true;
    if (text.length > 0 && text.charAt(text.length - 1) === '*') { exact = false; text = text.slice(0, -1); }
    return {text: text, exact: exact};
  }
  // Every object of the search's names whose name (or, for parts and sheet
  // symbols, second name) matches: {page, index, kind, name, second, field}.
  function find(word) {
    var w = prepare(word), found = [];
    for (var p = 0; p < search.names.length; p++) {
      var names = search.names[p];
      var folded = search.folded[p] || (search.folded[p] = fold(names));
      if (w.text !== '' && folded.indexOf(w.text) < 0) continue;
      var lines = names.split('\x1e'), flines = folded.split('\x1e');
      for (var i = 0; i < lines.length; i++) {
        var f = flines[i].split('\t');
        f[0] = f[0].slice(1);
        var field = null;
        // An attribute's second field is its part's reference: never matched.
        var fields = f[0] !== undefined && flines[i].charAt(0) === 'A' ? 1 : f.length;
        for (var k = 0; k < fields && field === null; k++) {
          var n = f[k];
          if (w.exact ? n === w.text : n.slice(0, w.text.length) === w.text) field = k + 1;
        }
        if (field === null) continue;
        var o = lines[i].split('\t');
        found.push({page: p + 1, index: i, kind: o[0].charAt(0), name: o[0].slice(1), second: o[1] || '',
                    field: field});
      }
    }
    var rank = function (h) { return ORDER.indexOf(h.kind); };
    found.sort(function (a, b) { return rank(a) - rank(b) || a.page - b.page || a.index - b.index; });
    return found;
  }
  function fieldWords(hit) {
    if (hit.kind === 'p') return hit.field === 1 ? 'reference' : 'value';
    if (hit.kind === 's') return hit.field === 1 ? 'file name' : 'text';
    if (hit.kind === 'a') return 'field of ' + hit.second;
    return 'name';
  }
  // The line WUX prints for a match (and the like for the other kinds).
  function lineOf(hit) {
    if (hit.kind === 'a') return 'Page ' + hit.page + ' ' + hit.name;
    return 'Page ' + hit.page + ' ' + hit.name + (hit.kind === 'p' ? ' ' + hit.second : '') +
      (hit.kind === 's' ? ' ' + hit.second : '');
  }
  var SHOWN = 2000;
  function listResults() {
    var panel = document.getElementById('results');
    panel.textContent = '';
    panel.hidden = state.word === null || state.word === '';
    var onPage = {}, group = null, groupKind = null;
    state.hits.forEach(function (hit, i) {
      onPage[hit.page] = true;
      if (i >= SHOWN) return;
      if (hit.kind !== groupKind) {
        groupKind = hit.kind;
        var h = document.createElement('h2');
        h.textContent = KINDS[hit.kind].charAt(0).toUpperCase() + KINDS[hit.kind].slice(1) + 's';
        panel.appendChild(h);
        group = document.createElement('ol');
        group.setAttribute('data-kind', KINDS[hit.kind]);
        panel.appendChild(group);
      }
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.href = '#search=' + encodeURIComponent(state.word) + '&page=' + hit.page + '&hit=' + i;
      a.setAttribute('data-hit', i);
      a.setAttribute('data-page', hit.page);
      a.setAttribute('data-index', hit.index);
      var line = document.createElement('span');
      line.className = 'line';
      line.textContent = lineOf(hit);
      var field = document.createElement('span');
      field.className = 'field';
      field.textContent = fieldWords(hit) + ' matches';
      a.appendChild(line);
      a.appendChild(field);
      li.appendChild(a);
      group.appendChild(li);
    });
    if (state.hits.length > SHOWN) {
      var more = document.createElement('p');
      more.textContent = (state.hits.length - SHOWN) + ' more matches are not listed; the keys n and N step through all of them.';
      panel.appendChild(more);
    }
    document.querySelectorAll('#pages li.has-hits').forEach(function (li) { li.classList.remove('has-hits'); });
    Object.keys(onPage).forEach(function (p) {
      var li = document.querySelector('#pages li[data-page="' + p + '"]');
      if (li) li.classList.add('has-hits');
    });
  }
  var HOW = 'Type a name and press Enter: a part\u2019s reference or value (U3, 74HC*), a port, ' +
    'a label, a power net or a sheet; a final * finds every name that begins so.';
  function runSearch(word, then) {
    state.word = word;
    state.hit = -1;
    if (word === '') {
      state.hits = [];
      listResults();
      say(HOW);
      if (then) then();
      return;
    }
    say('Searching for ' + word + '\u2026');
    withSearch(function () {
      if (state.word !== word) return;
      var started = performance.now();
      state.hits = find(word);
      listResults();
      window.sheetviewTimes.search = performance.now() - started;
      var pagesHit = {};
      state.hits.forEach(function (h) { pagesHit[h.page] = true; });
      var n = state.hits.length;
      say(n === 0 ? 'No match for ' + word + '.' :
        n + (n === 1 ? ' match' : ' matches') + ' for ' + word + ' on ' + Object.keys(pagesHit).length +
        (Object.keys(pagesHit).length === 1 ? ' page' : ' pages') + '; n and N step through them.');
      document.body.setAttribute('data-searched', word);
      if (then) then();
    });
  }
  // Shows hit i: its page, the view on it, its line in the list.
  function land(i) {
    if (state.hits.length === 0) return;
    i = (i % state.hits.length + state.hits.length) % state.hits.length;
    state.hit = i;
    var hit = state.hits[i];
    // The address says which match is shown, so that a reload draws its
    // page at once.
    history.replaceState(null, '', '#search=' + encodeURIComponent(state.word) + '&page=' + hit.page + '&hit=' + i);
    document.querySelectorAll('#results a.current').forEach(function (a) { a.classList.remove('current'); });
    var a = document.querySelector('#results a[data-hit="' + i + '"]');
    if (a) { a.classList.add('current'); a.scrollIntoView({block: 'nearest'}); }
    showPage(hit.page, function () {
      var box = state.data.o[hit.index];
      if (box) {
        var b = state.base, px = Math.max(1.5, Math.min(pixels(b) * 4, 3));
        var r = stageBox();
        px = Math.min(px, r.width / (box[2] + 80), r.height / (box[3] + 80));
        setView(viewAt(box[0] + box[2] / 2, box[1] + box[3] / 2, Math.max(px, pixels(b))));
      }
      drawOverlay();
      say('Match ' + (i + 1) + ' of ' + state.hits.length + ': ' + lineOf(hit) + ' (' + fieldWords(hit) + ').');
    });
  }

  // ---- addresses --------------------------------------------------------
  function params() {
    var p = new URLSearchParams(location.hash.slice(1));
    var q = new URLSearchParams(location.search);
    if (!p.has('search')) {
      if (q.has('q')) p.set('search', q.get('q'));
      else if (q.has('search')) p.set('search', q.get('search'));
    }
    return p;
  }
  function route() {
    var p = params();
    var raw = p.get('page');
    var page = parseInt(raw || '', 10);
    var bad = raw !== null && !(String(page) === raw.trim() && page >= 1 && page <= count);
    var go = function () {
      if (bad) {
        say('There is no page ' + raw + ': the pages are 1 to ' + count + '.');
        showPage(state.page || 1);
        return;
      }
      if (p.has('hit')) { land(parseInt(p.get('hit'), 10) || 0); return; }
      if (p.has('net') && raw !== null) {
        var key = p.get('net');
        showPage(page, function () { selectNet(key, true, p.get('of')); });
        return;
      }
      if (raw === null && p.has('search') && state.hits.length > 0) { land(0); return; }
      showPage(raw !== null ? page : (state.page || 1));
    };
    if (p.has('search') && p.get('search') !== state.word) {
      input.value = p.get('search');
      // The page asked for is drawn while the names load.
      if (raw !== null && !bad) showPage(page);
      runSearch(p.get('search'), go);
    } else {
      go();
    }
  }

  window.sheetviewFind = function () {
    var word = input.value;
    if (word === state.word && state.hits.length > 0) { land(state.hit + 1); return; }
    location.hash = '#search=' + encodeURIComponent(word);
  };

  // ---- controls ---------------------------------------------------------
  function turn(n) {
    if (n >= 1 && n <= count) location.hash = '#page=' + n;
  }
  document.getElementById('zoomin').addEventListener('click', function () { zoom(1.5); });
  document.getElementById('zoomout').addEventListener('click', function () { zoom(1 / 1.5); });
  document.getElementById('fit').addEventListener('click', fit);
  document.getElementById('prev').addEventListener('click', function () { turn(state.page - 1); });
  document.getElementById('next').addEventListener('click', function () { turn(state.page + 1); });
  document.getElementById('fold').addEventListener('click', function () {
    var folded = document.body.classList.toggle('folded');
    this.setAttribute('aria-expanded', String(!folded));
  });
  document.getElementById('bar').addEventListener('submit', function (e) {
    e.preventDefault();
    location.hash = '#page=' + encodeURIComponent(document.getElementById('pageno').value);
  });
  stage.addEventListener('wheel', function (e) {
    e.preventDefault();
    zoom(e.deltaY < 0 ? 1.2 : 1 / 1.2, toSheet(e.clientX, e.clientY));
  }, {passive: false});
  // One pointer pans; two pinch.
  var pointers = {}, drag = null, pinch = null;
  function pointerList() { return Object.keys(pointers).map(function (k) { return pointers[k]; }); }
  stage.addEventListener('pointerdown', function (e) {
    pointers[e.pointerId] = {x: e.clientX, y: e.clientY};
    var list = pointerList();
    if (list.length === 1) {
      drag = {x: e.clientX, y: e.clientY, view: state.view, moved: false};
      pinch = null;
    } else if (list.length === 2) {
      var a = list[0], b = list[1];
      pinch = {d: Math.hypot(a.x - b.x, a.y - b.y), view: state.view,
               at: toSheet((a.x + b.x) / 2, (a.y + b.y) / 2)};
      drag = null;
    }
  });
  window.addEventListener('pointermove', function (e) {
    if (!pointers[e.pointerId]) return;
    pointers[e.pointerId] = {x: e.clientX, y: e.clientY};
    if (pinch) {
      var list = pointerList();
      if (list.length < 2) return;
      var d = Math.hypot(list[0].x - list[1].x, list[0].y - list[1].y);
      var f = Math.max(d, 1) / Math.max(pinch.d, 1), v = pinch.view, at = pinch.at;
      setView({x: at.x - (at.x - v.x) / f, y: at.y - (at.y - v.y) / f, w: v.w / f, h: v.h / f});
      return;
    }
    if (!drag) return;
    var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (Math.abs(dx) + Math.abs(dy) > 4) drag.moved = true;
    if (!drag.moved) return;
    var s = 1 / pixels(drag.view);
    setView({x: drag.view.x - dx * s, y: drag.view.y - dy * s, w: drag.view.w, h: drag.view.h});
  });
  function pointerEnd(e) {
    delete pointers[e.pointerId];
    if (drag && drag.moved) {
      // The click that ends a drag follows no link.
      var swallow = function (ev) { ev.preventDefault(); ev.stopPropagation(); };
      stage.addEventListener('click', swallow, {capture: true, once: true});
      setTimeout(function () { stage.removeEventListener('click', swallow, {capture: true}); }, 0);
    }
    drag = null;
    if (pointerList().length < 2) pinch = null;
  }
  window.addEventListener('pointerup', pointerEnd);
  window.addEventListener('pointercancel', pointerEnd);
  window.addEventListener('keydown', function (e) {
    var typing = e.target === input || e.target.tagName === 'INPUT';
    if (e.key === 'Escape') {
      if (e.target === input || state.word) {
        input.value = '';
        input.blur();
        location.hash = '#page=' + (state.page || 1);
        state.word = null;
        state.hits = [];
        listResults();
        drawOverlay();
        say('');
      }
      return;
    }
    if (typing || e.ctrlKey || e.metaKey || e.altKey) return;
    var step = 60, handled = true;
    switch (e.key) {
      case '/': input.focus(); input.select(); break;
      case 'ArrowLeft': pan(-step, 0); break;
      case 'ArrowRight': pan(step, 0); break;
      case 'ArrowUp': pan(0, -step); break;
      case 'ArrowDown': pan(0, step); break;
      case 'PageUp': turn(state.page - 1); break;
      case 'PageDown': turn(state.page + 1); break;
      case 'Home': turn(1); break;
      case 'End': turn(count); break;
      case '+': case '=': zoom(1.5); break;
      case '-': zoom(1 / 1.5); break;
      case '0': case 'f': fit(); break;
      case 'n': land(state.hit + 1); break;
      case 'N': land(state.hit - 1); break;
      default: handled = false;
    }
    if (handled) e.preventDefault();
  });
  // Printing shows every page, each on its own sheet of paper.
  // (The pictures are made only then: a thousand images waiting in the
  // document would hold up its load.)
  window.addEventListener('beforeprint', function () {
    var box = document.getElementById('print');
    if (box.childNodes.length > 0) return;
    for (var n = 1; n <= count; n++) {
      var img = document.createElement('img');
      img.alt = 'page ' + n;
      img.decoding = 'sync';
      img.src = 'page' + n + '.svg';
      box.appendChild(img);
    }
  });
  window.addEventListener('hashchange', route);
  route();
  if (window.sheetviewQueued !== null) { input.value = window.sheetviewQueued; window.sheetviewFind(); }
  document.body.setAttribute('data-ready', 'yes');
})();
)js";

// Gives the words IndexHtml puts in brackets after a page's title. A state without a case here,
// kGood among them, gives an empty string, and then no brackets are written. The red colouring
// does not depend on this, as IndexHtml tests for kGood itself.
std::string_view StateWords(SheetState state) {
  switch (state) {
    case SheetState::kDamaged: return "damaged";
    case SheetState::kNotASheet: return "not a sheet";
    case SheetState::kUnreadable: return "missing";
    default: return "";
  }
}

}  // namespace

// Builds the viewer as one string, in document order: head, search form, page list, stage, page
// data, script. The script finds the entry of page n at pages[n - 1], while the list's links use
// page.number, so `pages` has to come in page order, numbered from 1 without gaps. If page 3 stood
// at index 3, the link #page=3 would show the name of the entry at index 2.
std::string IndexHtml(std::string_view design_name, const std::vector<IndexPage>& pages) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // 'unsafe-inline' lets the style and the scripts embedded below take effect, and 'self' lets
  // script elements load pageN.js and search.js and images load pageN.svg. What is not listed
  // falls under default-src 'none', so a new kind of resource, a font or a fetch() for example,
  // stays blocked until it gets an entry here.
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; script-src 'unsafe-inline' 'self'; img-src 'self' data:\">\n";
  // Without the viewport line a phone lays the page out at a desktop width and scales it down, and
  // the style sheet's rules for 700 pixels and less would not apply.
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendName(html, design_name);
  html += " - sheetview</title>\n<style>";
  html += kPageStyle;
  html += "</style>\n</head>\n<body>\n<header><button id=\"fold\" type=\"button\" aria-controls=\"pagelistpanel\" "
          "aria-expanded=\"true\" title=\"Show or hide the page list\">&#9776;</button><h1>";
  AppendName(html, design_name);
  html += "</h1><form id=\"find\" role=\"search\" action=\"#\"><input id=\"q\" type=\"search\" "
          "placeholder=\"Find a part, port, label, power net or sheet: U3, d*\" aria-label=\"Search\" "
          "aria-keyshortcuts=\"/\">"
          "<button type=\"submit\">Find</button></form>\n<script>";
  // This script runs as soon as the browser reaches it, so it has to follow the form: before it,
  // getElementById('find') would give null and the listener could not be added. A word sent before
  // kScript has run is kept in sheetviewQueued, and kScript searches for it after its first
  // route().
  html += kEarlyScript;
  html += "</script>\n<span id=\"status\" role=\"status\" aria-live=\"polite\"></span></header>\n";
  // Both start hidden: recordError shows the first when a script fails or a file does not load,
  // and listResults shows the second while a search word is set.
  html += "<pre id=\"errors\" hidden></pre>\n<section id=\"results\" aria-label=\"Matches\" hidden></section>\n";
  html += "<div id=\"main\">\n<aside id=\"pagelistpanel\">\n<h2>Pages</h2>\n<ol id=\"pages\">\n";
  for (const IndexPage& page : pages) {
    const std::string n = std::to_string(page.number);
    // The script finds the list item by data-page to mark the page shown and the pages with
    // matches. The link needs no handler of its own: following it changes the part of the address
    // after #, and the hashchange event does the rest.
    html += "<li data-page=\"" + n + "\"";
    // Any state but kGood turns the title red, even one for which StateWords has no words.
    if (page.state != SheetState::kGood) html += " class=\"bad\"";
    html += "><a href=\"#page=" + n + "\"><span class=\"num\">" + n + "</span><span class=\"file\">";
    AppendName(html, page.file);
    html += "</span><span class=\"title\">";
    AppendText(html, page.title);
    std::string_view words = StateWords(page.state);
    if (!words.empty()) {
      // The space only parts the words from a title: a damaged page titled Clock reads "Clock
      // (damaged)", one without a title "(damaged)".
      html += page.title.empty() ? "(" : " (";
      html += words;
      html += ")";
    }
    html += "</span></a></li>\n";
  }
  html += "</ol>\n</aside>\n";
  // The number field's upper limit is the count of pages, but route() tests the number again,
  // since an address can also be typed by hand. The image may be stretched out of proportion
  // because the script gives it the page's own box "v"; the overlay, which comes after it and so
  // lies on top, can then use the same sheet coordinates as the drawing.
  html += "<section id=\"viewer\"><form id=\"bar\" action=\"#\">"
          "<button id=\"prev\" type=\"button\" title=\"Previous page (PageUp)\">&#9664;</button>"
          "<label>Page <input id=\"pageno\" type=\"number\" min=\"1\" max=\"" + std::to_string(pages.size()) +
          "\" aria-label=\"Page number\"></label>"
          "<button id=\"next\" type=\"button\" title=\"Next page (PageDown)\">&#9654;</button>"
          "<span id=\"pagename\"></span>"
          "<button id=\"zoomin\" type=\"button\" title=\"Zoom in (+)\">+</button>"
          "<button id=\"zoomout\" type=\"button\" title=\"Zoom out (-)\">&#8722;</button>"
          "<button id=\"fit\" type=\"button\" title=\"Whole page (0)\">Fit</button></form>"
          "<section id=\"inspect\" aria-live=\"polite\" aria-label=\"What is selected\" hidden></section>"
          "<div id=\"stage\" tabindex=\"0\" aria-label=\"The page; arrows pan, + and - zoom\">"
          "<svg id=\"view\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"Drawing of the page\">"
          "<image id=\"drawing\" preserveAspectRatio=\"none\"/><g id=\"overlay\"></g></svg></div></section>\n</div>\n";
  // The page list is data, not a program: with the type application/json the browser does not run
  // it, and kScript reads it with JSON.parse. What AppendScriptString writes therefore has to be
  // valid JSON as well as a script string. The print element stays empty until the beforeprint
  // event, when kScript fills it with images.
  html += "<div id=\"print\"></div>\n<script id=\"pagelist\" type=\"application/json\">[";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) html += ',';
    // A pair of file name and title, read as entry[0] and entry[1] in showPage. A page without a
    // title keeps its empty string, so that the pair keeps its shape: ["a.sch",""].
    html += '[';
    AppendScriptString(html, pages[i].file);
    html += ',';
    AppendScriptString(html, pages[i].title);
    html += "]";
  }
  // The main script comes last because it looks up its elements and parses the page list as it
  // starts; placed higher, those lookups would give null.
  html += "]</script>\n<script>";
  html += kScript;
  html += "</script>\n</body>\n</html>\n";
  return html;
}

namespace {

// A coordinate list for pageN.js.
void AppendBox(std::string& out, const Bounds& box) {
  // Four numbers are written even for a box that no point was added to, since the script reads the
  // fields after a spot's box by fixed positions, from spot[4] on.
  if (box.empty) {
    out += "0,0,0,0";
    return;
  }
  // Whole units, outwards: a box is for marking and clicking.
  const double left = std::floor(box.left), top = std::floor(box.top);
  // The width is taken from the rounded left edge, not rounded by itself. A box from 10.6 to 20.2
  // starts at 10 and gets the width 21 - 10 = 11; rounding up its own width of 9.6 would give 10
  // and end the box at 20, short of its right edge.
  out += Num(left) + ',' + Num(top) + ',' + Num(std::ceil(box.right) - left) + ',' + Num(std::ceil(box.bottom) - top);
}

// The letters are the keys of KINDS and ORDER in kScript, and ORDER sets how the results are
// sorted. They are not those of Spot::kind, where 'p' is a port: here 'p' is a part and a port is
// 'o'. A kind with no line of its own counts as a sheet symbol, so a new kind needs a letter here
// and in both script tables.
char KindLetter(std::string_view kind) {
  if (kind == "part") return 'p';
  if (kind == "port") return 'o';
  if (kind == "label") return 'l';
  if (kind == "power") return 'w';
  if (kind == "attribute") return 'a';
  return 's';
}

// A script string's content: AppendScriptString without the quotes.
void AppendInString(std::string& out, std::string_view sheet_bytes) {
  // The first and the last character are cut off, so AppendScriptString has to put exactly one
  // quote at each end. An empty name makes a literal of two quotes: the count is then 0 and
  // nothing is appended. The escapes inside stay, as the joined text is put in quotes later.
  std::string literal;
  AppendScriptString(literal, sheet_bytes);
  out.append(literal, 1, literal.size() - 2);
}

}  // namespace

namespace {

// A module port cut down to what TiePorts measures with: the index of its record, its reference
// point, which is its left end, and its right end.
struct PortPlace {
  std::size_t record;
  std::int32_t x, y, end;  // end: x of the far end
  // How far beyond the port's right end a tie starts when it has not been moved, taken from
  // kTieGaps by the port's style.
  std::int32_t gap;
};

}  // namespace

// Gives the page ties of a sheet the port they belong to, as a map from the tie's record index to
// the port's. The first pass collects the ports, the second measures each tie against them. Where
// there is at least one usable port, each tie gets an owner, however far off it stands, and
// several ties may share a port. AppendPortSpot looks ties up in PageNets::tie_port with indices
// of the same sense.
std::map<std::size_t, std::size_t> TiePorts(const records::Sheet& sheet) {
  std::vector<PortPlace> ports;
  for (std::size_t i = 0; i < sheet.records.size(); ++i) {
    const auto* port = std::get_if<records::ModulePort>(&sheet.records[i].fields);
    // The fields are optional and are dereferenced just below, so a port with one of them missing
    // is left out and can own no tie. The name is not needed for measuring, yet a port without one
    // is left out too.
    if (port == nullptr || !port->at || !port->length || !port->style || !port->name) continue;
    const std::int32_t x = port->at->x, y = port->at->y;
    ports.push_back({i, x, y, x + *port->length, static_cast<std::int32_t>(kTieGaps[PortStyleCode(*port->style)])});
  }
  std::map<std::size_t, std::size_t> owner;
  // Without ports there is nothing to choose from, and this return is what lets the code below use
  // `best` without a null test.
  if (ports.empty()) return owner;
  for (std::size_t i = 0; i < sheet.records.size(); ++i) {
    const auto* text = std::get_if<records::Text>(&sheet.records[i].fields);
    // A text counts as a page tie by its last byte alone. The test for an empty text has to come
    // before back(), which is undefined on an empty string.
    if (text == nullptr || !text->at || !text->text || text->text->empty() || text->text->back() != kPageTieMark) continue;
    const std::int32_t x = text->at->x, y = text->at->y;
    // The width is an estimate: a fixed advance for each byte, the ending mark included, cut to
    // whole units so that the comparison with port.x below is between integers.
    const std::int32_t width = static_cast<std::int32_t>(kTieCharWidth * text->text->size());
    const PortPlace* best = nullptr;
    double best_distance = 0;
    for (const PortPlace& port : ports) {
      // Kalvo's place for it: a connected port's, or one no wire meets.
      if (y == port.y + kTieRise && (x == port.end + port.gap || x + width == port.x)) {
        // An exact fit ends the search at once, even when an earlier port had a smaller distance.
        // With a port ending at 300 and a gap of 20 that is a tie at x = 320 on the port's tie
        // row; on the other side it is a tie whose right edge meets port.x. When two ports fit,
        // the one that comes first in the records is taken.
        best = &port;
        break;
      }
      // Moved by hand: the nearest port, from the tie's box to the port's.
      const double dx = std::max({0, port.x - (x + width), x - port.end});
      // Each gap is 0 where the two boxes overlap in that direction. For a port from x 100 to 200,
      // a tie starting at 230 gives dx = 30; if it stands 46 units off the port's tie row, dy = 46
      // - 6 = 40 and the distance is 50. kTieRise is taken off first, so that a tie moved only
      // sideways has dy = 0.
      const double dy = std::max(0, std::abs(y - kTieRise - port.y) - 6);  // 6: half a port's height
      const double distance = std::hypot(dx, dy);
      // The first port is taken whatever its distance; after that only a strictly smaller distance
      // replaces it, so of two equally near ports the one with the lower record index stays.
      if (best == nullptr || distance < best_distance) {
        best = &port;
        best_distance = distance;
      }
    }
    // `best` is not null here: `ports` has at least one entry, and the loop sets `best` at the
    // first one by either branch.
    owner.emplace(i, best->record);
  }
  return owner;
}

// The key goes in without escaping, so it may hold nothing that a script string would need
// escaped. An empty key becomes "", which kScript takes as no net. AppendPortSpot also passes
// lists such as n0,n1, which netKeys in the script splits at the commas.
void AppendKey(std::string& js, const std::string& key) {
  js += '"';
  js += key;  // a letter and digits
  js += '"';
}

namespace {

// The key of the net a record lies on, or an empty string for a record on none. find() is used
// because the map is const here and operator[] would have to add an entry.
std::string OwnKey(const PageNets& nets, std::size_t record) {
  auto it = nets.net_of_record.find(record);
  return it == nets.net_of_record.end() ? std::string() : it->second;
}

// The keys that carry the port's signal on the given page. When no keys_on function is set, the
// port's own key stands for each page; the comparisons with it in AppendPortSpot then come out
// equal, and neither a port name nor a differing page is written.
std::string KeysOn(const PageNets& nets, std::size_t port, unsigned page) {
  return nets.keys_on ? nets.keys_on(port, page) : OwnKey(nets, port);
}

// A module port's or a page tie's fields after the title: the keys on its
// page, the port's name when they are not its own net; for a port also its
// findable object and the pages where it leads elsewhere.
void AppendPortSpot(std::string& js, const Spot& spot, const DrawnSheet& drawn, const PageNets& nets,
                    const std::map<std::size_t, std::size_t>& port_findable) {
  // A port's spot already names the port's record. A tie's spot names the tie's text, and tie_port
  // leads from there to its port.
  std::size_t port = spot.record;
  if (spot.kind == 't') {
    auto owner = nets.tie_port.find(spot.record);
    if (owner == nets.tie_port.end()) {
      // A tie that has no port leads to its page without a net: netHref leaves &net out of the
      // address when the keys are empty.
      js += ",\"\"";
      return;
    }
    port = owner->second;
  }
  const std::string own = OwnKey(nets, port);
  auto found = port_findable.find(port);
  // The size of the list, one past its last index, stands for a port with no findable object; the
  // tests below compare with it before the index is used.
  const std::size_t findable = found == port_findable.end() ? drawn.findable.size() : found->second;
  // The keys are looked up for the page the spot leads to, not for the one being written, because
  // the script puts them in the link's address as &net=.
  const std::string keys = KeysOn(nets, port, spot.page);
  js += ',';
  AppendKey(js, keys);
  // A tie needs the port's name only when the target page marks something other than the port's
  // own net, and only if there is a name to give. Without it the array ends at spot[6]; spot[7] is
  // then undefined in the script, and netHref leaves &of out.
  if (spot.kind == 't' && (keys == own || findable == drawn.findable.size())) return;
  js += ',';
  // The name becomes &of= in the address, and selectNet uses it to say whose signal the marked
  // nets carry. Where the keys are the port's own, an empty string holds the place, so that a
  // port's next two fields stay at spot[8] and spot[9].
  if (keys != own && findable < drawn.findable.size()) {
    AppendScriptString(js, drawn.findable[findable].name);
  } else {
    js += "\"\"";
  }
  // The script tells a port by the length of its array: with more than 8 fields, a click selects
  // the port in place and lists its pages. A tie, or a port without a findable object, ends here
  // and works as a plain link to its page.
  if (spot.kind == 't' || findable == drawn.findable.size()) return;
  js += ',' + std::to_string(findable) + ",[";
  bool first = true;
  // Only pages whose keys differ from the port's own are listed, as [page, keys]; portPagesElement
  // uses the own key for a page it does not find here. With the own key n3, found again on page 2,
  // and n0,n1 on page 5, the field is [[5,"n0,n1"]].
  for (unsigned page : spot.pages) {
    const std::string there = KeysOn(nets, port, page);
    if (there == own) continue;
    if (!first) js += ',';
    first = false;
    js += '[' + std::to_string(page) + ',';
    AppendKey(js, there);
    js += ']';
  }
  js += ']';
}

}  // namespace

// Writes pageN.js: a call of sheetviewPage with the page number and one object. In it, v is the
// view box, o the boxes of the findable objects and s the spots; on, n, y and p follow only when
// `nets` is given and hold the objects' nets, the nets themselves, the symbol names and the parts.
// The script allows for those four being absent. Where one of these fields refers to an object, it
// does so by the index in drawn.findable.
std::string PageScript(unsigned number, const DrawnSheet& drawn, const PageNets* nets) {
  // In the script this box becomes state.base: the image is laid on it, and the opening view, the
  // Fit button and the limit for zooming out are worked out from it.
  const ViewBox v = ViewBoxOf(drawn.canvas);
  std::string js = "sheetviewPage(" + std::to_string(number) + ",{\"v\":[" + Num(v.left) + ',' + Num(v.top) + ',' +
                   Num(v.width) + ',' + Num(v.height) + "],\n\"o\":[";
  // The order of drawn.findable has to be kept: position i here is also the position in on, the
  // key in p and the place in the search names, and a match is marked by looking up o[index]. An
  // object with an empty box is therefore written too, as four zeros.
  for (std::size_t i = 0; i < drawn.findable.size(); ++i) {
    if (i > 0) js += ',';
    js += '[';
    AppendBox(js, drawn.findable[i].box);
    js += ']';
  }
  js += "],\n\"s\":[";
  std::map<std::size_t, std::size_t> port_findable;  // a port's record to its findable object
  for (std::size_t i = 0; i < drawn.findable.size(); ++i) {
    // A spot knows the record it was drawn from, while the script counts findable objects, so this
    // map leads from one to the other. With a part from record 4 at index 0 and a port from record
    // 7 at index 1, it holds 7 -> 1.
    if (drawn.findable[i].kind == "port") port_findable[drawn.findable[i].record] = i;
  }
  for (std::size_t i = 0; i < drawn.canvas.spots.size(); ++i) {
    const Spot& spot = drawn.canvas.spots[i];
    if (i > 0) js += ",\n";
    js += '[';
    AppendBox(js, spot.box);
    // After the box at positions 0 to 3 come the page at 4 and the title at 5. The title is more
    // than a tooltip: for a port, portPagesElement cuts it at its last " is also on page" to get
    // the port's name and its pages, so the wording of the title and ALSO in kScript have to
    // agree.
    js += ',' + std::to_string(spot.page) + ',';
    AppendScriptString(js, spot.title);
    // Sheet symbols and link texts, and every spot when there are no nets, get an empty key at
    // position 6 and so link to the page alone.
    if (nets != nullptr && (spot.kind == 'p' || spot.kind == 't')) {
      AppendPortSpot(js, spot, drawn, *nets, port_findable);
    } else {
      js += ",\"\"";
    }
    js += ']';
  }
  js += ']';
  if (nets != nullptr) {
    js += ",\n\"on\":[";
    for (std::size_t i = 0; i < drawn.findable.size(); ++i) {
      if (i > 0) js += ',';
      // An object on no net gets an empty key rather than being left out, so that on[i] keeps
      // belonging to o[i].
      auto it = nets->net_of_record.find(drawn.findable[i].record);
      AppendKey(js, it == nets->net_of_record.end() ? std::string() : it->second);
    }
    js += "],\n\"n\":{";
    bool first = true;
    // Each net is an array that the script reads by position: 0 the name, 1 the pages, 2 the path
    // of its wires, 3 the pin coordinates, 4 the path of its pins. The key in front is the one
    // used in on, in the spots and in the address. An empty name is allowed; netName then says "an
    // unnamed net".
    for (const auto& [key, net] : nets->nets) {
      if (!first) js += ",\n";
      first = false;
      AppendKey(js, key);
      js += ":[";
      AppendScriptString(js, net.name);
      // Appended piece by piece: GCC 12 warns (-Wrestrict) on a literal put
      // in front of a temporary string.
      js += ",\"";
      // pagesOf in the script reads this text back, splitting at ", " and at "-", so the two have
      // to agree on the form: the pages 2 and 4 to 9 go out as "2, 4-9" and come back as seven
      // numbers. PageRanges takes a vector, hence the copy.
      js += PageRanges(std::vector<unsigned>(net.pages.begin(), net.pages.end()));
      js += "\",\"";
      // The path goes in raw, so it may hold only path data. netBox also takes it apart to find
      // the box it covers: it knows the commands M, L, H and V in capitals, with two numbers for M
      // and L and one for H and V. Another command, or a coordinate pair without its letter, would
      // shift its reading of the numbers that follow.
      js += net.path;
      js += "\",[";
      // The pins are one flat list, x and y in turn, which the script steps through in twos: pins
      // at (10, 20) and (40, 20) become 10,20,40,20.
      for (std::size_t i = 0; i < net.pins.size(); ++i) {
        if (i > 0) js += ',';
        js += Num(net.pins[i].x);
        js += ',';
        js += Num(net.pins[i].y);
      }
      js += ']';
      // The fifth field is left out when there is no pin path; the script tests net[4] or puts an
      // empty string in its place.
      if (!net.pin_path.empty()) {
        js += ",\"";
        js += net.pin_path;
        js += '"';
      }
      js += ']';
    }
    // The symbols' names once each; a part with nothing but its symbol is
    // that name's index.
    std::map<std::string, std::size_t> symbols;
    std::string names;
    for (const auto& [record, part] : nets->parts) {
      // symbols.size() is worked out before the entry goes in, so the first name gets 0 and the
      // next new one 1, the same as its position in `names`. For a name already there emplace adds
      // nothing and `second` is false. Parts with the symbols 74LS00, 74LS00 and R give
      // ["74LS00","R"] and the indices 0, 0 and 1.
      if (symbols.emplace(part.symbol, symbols.size()).second) {
        if (!names.empty()) names += ',';
        AppendScriptString(names, part.symbol);
      }
    }
    js += "},\n\"y\":[" + names + "],\n\"p\":{";
    first = true;
    for (std::size_t i = 0; i < drawn.findable.size(); ++i) {
      // Only the part itself gets an entry, under its findable index, which is what a click on its
      // box hands to selectObject.
      if (drawn.findable[i].kind != "part") continue;
      auto it = nets->parts.find(drawn.findable[i].record);
      // A part without details is skipped; p[i] is then undefined in the script, and the inspector
      // shows no part table for it.
      if (it == nets->parts.end()) continue;
      const PartOnPage& part = it->second;
      if (!first) js += ",\n";
      first = false;
      js += '"';
      js += std::to_string(i);
      js += "\":";
      // The loop above entered the symbol of each part in nets->parts, so operator[] finds it here
      // and adds nothing.
      const std::string symbol = std::to_string(symbols[part.symbol]);
      // The short form is a bare number in place of an array with three empty fields.
      // showInspector tells it by its type and widens 0 to [0, '', [], []] before reading it, so
      // both forms have to stay known there.
      if (part.footprint.empty() && part.attributes.empty() && part.pins.empty()) {
        js += symbol;
        continue;
      }
      // The long form is [symbol, footprint, attributes, pins]. A part with symbol 0, the
      // footprint DIP14 and one pin 1 named A on net n2 becomes [0,"DIP14",[],[["1","A","n2"]]].
      js += '[';
      js += symbol;
      js += ',';
      AppendScriptString(js, part.footprint);
      js += ",[";
      // Empty attributes are written too, because the inspector numbers them by position: an empty
      // first and a filled second show up as Field 2 alone.
      for (std::size_t k = 0; k < part.attributes.size(); ++k) {
        if (k > 0) js += ',';
        AppendScriptString(js, part.attributes[k]);
      }
      js += "],[";
      for (std::size_t k = 0; k < part.pins.size(); ++k) {
        if (k > 0) js += ',';
        js += '[';
        AppendScriptString(js, part.pins[k].number);
        js += ',';
        AppendScriptString(js, part.pins[k].name);
        js += ',';
        // An empty key marks a pin on no net, which the inspector shows as (open); any other key
        // becomes a button that selects the net.
        AppendKey(js, part.pins[k].net);
        js += ']';
      }
      js += "]]";
    }
    js += '}';
  }
  js += "});\n";
  return js;
}

// Joins a page's findable objects into the inside of one script string: the kind letter, the name
// and, for some, a tab and a second field. A part U3 with the value 74HC00 followed by a label CLK
// gives pU3, tab, 74HC00, separator, lCLK. The list has to be the one PageScript gets, in the same
// order, since find() returns the position here as the index into that page's o.
std::string SearchNames(const std::vector<Findable>& findable) {
  std::string names;
  for (std::size_t i = 0; i < findable.size(); ++i) {
    const Findable& f = findable[i];
    // A tab and a record separator, raw: no name holds a control character
    // (AppendScriptString gives bytes below 32 as their code page glyphs).
    if (i > 0) names += '\x1e';
    // The letter stands right before the name, and the script takes it off with slice(1) before it
    // compares, so that a search for PU3 does not find the part U3.
    names += KindLetter(f.kind);
    AppendInString(names, f.name);
    // Parts, sheet symbols and attributes get the tab even when their second field is empty, the
    // other kinds only when there is something to put after it.
    if (!f.second.empty() || f.kind == "part" || f.kind == "sheet" || f.kind == "attribute") {
      names += '\t';
      AppendInString(names, f.second);
    }
  }
  return names;
}

// Hands out search.js in pieces, so that the names of a large design need not be joined in memory
// once more; `write` has to put the pieces down in the order of the calls. The names have to be in
// the form SearchNames makes, already escaped, since they go between the quotes as they are.
void WriteSearchScript(const std::vector<IndexPage>& pages,
                       const std::function<void(std::string_view)>& write) {
  write("sheetviewSearch([");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A page with no names still gets its pair of quotes: the script takes position p as page p +
    // 1, so leaving one out would move the matches of the later pages to the wrong page. The raw
    // tabs and separators inside are allowed in a script string but not in JSON, which is why this
    // is a call and not data for JSON.parse.
    write(i == 0 ? "\"" : ",\n\"");
    write(pages[i].names);
    write("\"");
  }
  write("]);\n");
}

}  // namespace sheetkit::view

// index.html: the whole design in one self-contained page. It loads nothing
// (its content security policy forbids every fetch), so it works from a
// file:// address as well as from a server. The SVG of each page stands in
// a <template> and is shown on demand; the names the search looks at are a
// JSON list beside them. Addresses say what is shown:
//
//   index.html#page=3              page 3
//   index.html#search=U3           the matches of U3, and the first one's page
//   index.html#search=D*&page=4    page 4 with the matches of D* on it
//   index.html?q=U3                the same as #search=U3
//
// The search follows WUX: the word is cut to 79 characters and its letters
// a to z taken as capitals; a final "*" makes it a prefix; a name matches
// when, its letters a to z taken as capitals, it equals the word (or begins
// with it). Parts are found by either name, ports and labels by theirs.
#include <string>

#include "markup.h"
#include "sheetview.h"

namespace sheetkit::view {

namespace {

constexpr std::string_view kPageStyle = R"css(
*{box-sizing:border-box}
html,body{margin:0;height:100%;font-family:system-ui,'DejaVu Sans',Arial,sans-serif;color:#222}
body{display:flex;flex-direction:column}
header{display:flex;align-items:center;gap:1em;padding:.4em .8em;background:#223;color:#fff}
header h1{font-size:1.1em;margin:0;font-weight:600}
header form{display:flex;gap:.3em}
header input{width:22em;padding:.25em .4em;font:inherit}
#status{font-size:.9em;color:#cde}
#main{flex:1;display:flex;min-height:0}
aside{width:22em;overflow:auto;border-right:1px solid #ccc;padding:.5em;background:#f7f7f9;font-size:.9em}
aside h2{font-size:1em;margin:.5em 0 .3em}
aside ol{list-style:none;margin:0;padding:0}
aside li a{display:block;padding:.25em .4em;border-radius:3px;color:#223;text-decoration:none}
aside li a:hover{background:#e3e6ef}
aside li.current a{background:#c9d4f2;font-weight:600}
aside li.has-hits a{border-left:4px solid #ff6d00}
aside .num{display:inline-block;min-width:2.2em;font-weight:600}
aside .file{font-family:monospace}
aside .title{display:block;margin-left:2.2em;color:#555}
aside li.bad .title{color:#c00}
#results li a{font-family:monospace}
#viewer{flex:1;display:flex;flex-direction:column;min-width:0}
#bar{display:flex;align-items:center;gap:.4em;padding:.3em .6em;border-bottom:1px solid #ccc;font-size:.9em}
#bar button{min-width:2.2em}
#pagename{flex:1;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
#stage{flex:1;overflow:hidden;background:#e8e8e8;cursor:grab;touch-action:none}
#stage svg{display:block;width:100%;height:100%}
#errors{color:#c00;margin:0;padding:.3em .8em}
.hit .outline,.hit .body{fill:#ffeb3b!important;stroke:#e65100!important;stroke-width:2!important}
.hit text{fill:#d50000!important;font-weight:bold}
.halo{fill:rgba(255,213,0,.35);stroke:#ff6d00;stroke-width:3}
)css";

constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  var errors = document.getElementById('errors');
  function recordError(text) {
    errors.hidden = false;
    errors.textContent += text + '\n';
  }
  window.addEventListener('error', function (e) { recordError(String(e.message)); });

  var data = JSON.parse(document.getElementById('objects').textContent);
  var stage = document.getElementById('stage');
  var input = document.getElementById('q');
  var state = {page: 0, word: null, matches: [], svg: null, base: null, view: null};

  // WUX's rules: a to z folded, a final '*' makes a prefix, 79 characters.
  function fold(s) { return s.replace(/[a-z]/g, function (c) { return c.toUpperCase(); }); }
  function prepare(word) {
    var text = fold(word.slice(0, 79)), exact = true;
    if (text.length > 0 && text.charAt(text.length - 1) === '*') { exact = false; text = text.slice(0, -1); }
    return {text: text, exact: exact};
  }
  function matches(name, w) {
    var n = fold(name);
    return w.exact ? n === w.text : n.length >= w.text.length && n.slice(0, w.text.length) === w.text;
  }
  function find(word) {
    var w = prepare(word);
    return data.objects.filter(function (o) {
      return matches(o[3], w) || (o[1] === 'part' && matches(o[4], w));
    });
  }

  function link(params) {
    var parts = [];
    Object.keys(params).forEach(function (k) { parts.push(k + '=' + encodeURIComponent(params[k])); });
    return '#' + parts.join('&');
  }

  function listResults() {
    var list = document.getElementById('results');
    list.textContent = '';
    document.getElementById('results-head').hidden = state.word === null;
    var pages = {};
    state.matches.forEach(function (o) {
      pages[o[0]] = true;
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.href = link({search: state.word, page: o[0]});
      a.textContent = 'Page ' + o[0] + ' ' + o[3] + (o[1] === 'part' ? ' ' + o[4] : '');
      li.appendChild(a);
      list.appendChild(li);
    });
    document.querySelectorAll('#pages li').forEach(function (li) {
      li.classList.toggle('has-hits', !!pages[li.getAttribute('data-page')]);
    });
    document.getElementById('status').textContent = state.word === null ? '' :
      state.matches.length + (state.matches.length === 1 ? ' match' : ' matches') + ' for ' + state.word;
  }

  function search(word) {
    state.word = word;
    state.matches = word === '' ? [] : find(word);
    listResults();
  }

  function highlight() {
    var svg = state.svg, count = 0;
    if (!svg) return;
    svg.querySelectorAll('.halo').forEach(function (h) { h.remove(); });
    svg.querySelectorAll('.hit').forEach(function (h) { h.classList.remove('hit'); });
    state.matches.forEach(function (o) {
      if (o[0] !== state.page) return;
      var el = svg.getElementById(o[2]);
      if (!el) return;
      el.classList.add('hit');
      count++;
      try {
        var box = el.getBBox();
        var halo = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
        halo.setAttribute('class', 'halo');
        halo.setAttribute('x', box.x - 6);
        halo.setAttribute('y', box.y - 6);
        halo.setAttribute('width', box.width + 12);
        halo.setAttribute('height', box.height + 12);
        halo.setAttribute('rx', 4);
        el.insertBefore(halo, el.firstChild);
      } catch (e) { /* no layout: the colours alone mark it */ }
    });
    document.body.setAttribute('data-hits', count);
  }

  function setView(v) {
    state.view = v;
    state.svg.setAttribute('viewBox', v.x + ' ' + v.y + ' ' + v.w + ' ' + v.h);
  }
  function fit() { setView({x: state.base.x, y: state.base.y, w: state.base.w, h: state.base.h}); }
  // Sheet units per screen pixel (the picture keeps its proportions).
  function scale() {
    var r = stage.getBoundingClientRect();
    return Math.max(state.view.w / Math.max(r.width, 1), state.view.h / Math.max(r.height, 1));
  }
  function toSheet(cx, cy) {
    var r = stage.getBoundingClientRect(), s = scale(), v = state.view;
    return {x: v.x + v.w / 2 + (cx - r.left - r.width / 2) * s, y: v.y + v.h / 2 + (cy - r.top - r.height / 2) * s};
  }
  function zoom(factor, at) {
    var v = state.view;
    if (!at) at = {x: v.x + v.w / 2, y: v.y + v.h / 2};
    var w = v.w / factor, h = v.h / factor;
    if (w < 20 || w > state.base.w * 20) return;
    setView({x: at.x - (at.x - v.x) / factor, y: at.y - (at.y - v.y) / factor, w: w, h: h});
  }

  function showPage(n) {
    var t = document.getElementById('page-' + n);
    if (!t) return false;
    var svg = document.importNode(t.content, true).querySelector('svg');
    svg.removeAttribute('width');
    svg.removeAttribute('height');
    // Page numbers lead to pages of this index.
    svg.querySelectorAll('a[data-page]').forEach(function (a) {
      a.setAttribute('href', '#page=' + a.getAttribute('data-page'));
    });
    stage.textContent = '';
    stage.appendChild(svg);
    state.page = n;
    state.svg = svg;
    var b = svg.viewBox.baseVal;
    state.base = {x: b.x, y: b.y, w: b.width, h: b.height};
    fit();
    document.body.setAttribute('data-page', n);
    document.querySelectorAll('#pages li').forEach(function (li) {
      li.classList.toggle('current', li.getAttribute('data-page') === String(n));
    });
    var entry = data.pages[n - 1];
    document.getElementById('pagename').textContent =
      'Page ' + n + ' of ' + data.pages.length + ': ' + entry[0] + (entry[1] ? ' \u2013 ' + entry[1] : '');
    highlight();
    return true;
  }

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
    if (p.has('search') && p.get('search') !== state.word) {
      input.value = p.get('search');
      search(p.get('search'));
    }
    var page = parseInt(p.get('page') || '', 10);
    if (!(page >= 1 && page <= data.pages.length)) {
      page = p.has('search') && state.matches.length > 0 ? state.matches[0][0] : (state.page || 1);
    }
    showPage(page);
  }

  document.getElementById('find').addEventListener('submit', function (e) {
    e.preventDefault();
    location.hash = link({search: input.value});
  });
  document.getElementById('zoomin').addEventListener('click', function () { zoom(1.5); });
  document.getElementById('zoomout').addEventListener('click', function () { zoom(1 / 1.5); });
  document.getElementById('fit').addEventListener('click', fit);
  stage.addEventListener('wheel', function (e) {
    e.preventDefault();
    zoom(e.deltaY < 0 ? 1.2 : 1 / 1.2, toSheet(e.clientX, e.clientY));
  }, {passive: false});
  var drag = null;
  stage.addEventListener('pointerdown', function (e) {
    drag = {x: e.clientX, y: e.clientY, view: state.view, moved: false};
  });
  window.addEventListener('pointermove', function (e) {
    if (!drag) return;
    var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (Math.abs(dx) + Math.abs(dy) > 4) drag.moved = true;
    if (!drag.moved) return;
    var s = scale();
    setView({x: drag.view.x - dx * s, y: drag.view.y - dy * s, w: drag.view.w, h: drag.view.h});
  });
  window.addEventListener('pointerup', function () {
    if (drag && drag.moved) {
      // The click that ends a drag follows no link.
      var swallow = function (e) { e.preventDefault(); e.stopPropagation(); };
      stage.addEventListener('click', swallow, {capture: true, once: true});
      setTimeout(function () { stage.removeEventListener('click', swallow, {capture: true}); }, 0);
    }
    drag = null;
  });
  window.addEventListener('keydown', function (e) {
    if (e.target === input) return;
    if (e.key === '+' || e.key === '=') zoom(1.5);
    else if (e.key === '-') zoom(1 / 1.5);
    else if (e.key === '0') fit();
  });
  window.addEventListener('hashchange', route);
  route();
  document.body.setAttribute('data-ready', 'yes');
})();
)js";

std::string_view StateWords(SheetState state) {
  switch (state) {
    case SheetState::kDamaged: return "damaged";
    case SheetState::kNotASheet: return "not a sheet";
    case SheetState::kUnreadable: return "missing";
    default: return "";
  }
}

std::string Embedded(const std::string& svg) {
  // The XML declaration has no place inside an HTML document.
  std::size_t start = svg.rfind("?>", 64);
  return start == std::string::npos ? svg : svg.substr(start + 2);
}

}  // namespace

std::string IndexHead(std::string_view design_name, const std::vector<IndexPage>& pages) {

  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendName(html, design_name);
  html += " - sheetview</title>\n<style>";
  html += kPageStyle;
  html += "</style>\n</head>\n<body>\n<header><h1>";
  AppendName(html, design_name);
  html += "</h1><form id=\"find\" role=\"search\"><input id=\"q\" type=\"search\" "
          "placeholder=\"Find a part, port or label: U3, d*\" aria-label=\"Search\">"
          "<button type=\"submit\">Find</button></form><span id=\"status\"></span></header>\n";
  html += "<pre id=\"errors\" hidden></pre>\n<div id=\"main\">\n<aside>\n<h2>Pages</h2>\n<ol id=\"pages\">\n";
  for (const IndexPage& page : pages) {
    const std::string n = std::to_string(page.number);
    html += "<li data-page=\"" + n + "\"";
    if (page.state != SheetState::kGood) html += " class=\"bad\"";
    html += "><a href=\"#page=" + n + "\"><span class=\"num\">" + n + "</span><span class=\"file\">";
    AppendName(html, page.file);
    html += "</span><span class=\"title\">";
    AppendText(html, page.title);
    std::string_view words = StateWords(page.state);
    if (!words.empty()) {
      html += page.title.empty() ? "(" : " (";
      html += words;
      html += ")";
    }
    html += "</span></a></li>\n";
  }
  html += "</ol>\n<h2 id=\"results-head\" hidden>Found</h2>\n<ol id=\"results\"></ol>\n</aside>\n";
  html += "<section id=\"viewer\"><div id=\"bar\"><span id=\"pagename\"></span>"
          "<button id=\"zoomin\" title=\"Zoom in (+)\">+</button>"
          "<button id=\"zoomout\" title=\"Zoom out (-)\">&#8722;</button>"
          "<button id=\"fit\" title=\"Whole page (0)\">Fit</button></div>"
          "<div id=\"stage\"></div></section>\n</div>\n";
  return html;
}

std::string IndexTemplate(unsigned number, const std::string& svg) {
  return "<template id=\"page-" + std::to_string(number) + "\">" + Embedded(svg) + "</template>\n";
}

std::string IndexTail(const std::vector<IndexPage>& pages) {
  std::string html;
  html += "<script id=\"objects\" type=\"application/json\">{\"pages\":[";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) html += ',';
    html += '[';
    AppendScriptString(html, pages[i].file);
    html += ',';
    AppendScriptString(html, pages[i].title);
    html += ']';
  }
  html += "],\n\"objects\":[";
  bool first = true;
  for (const IndexPage& page : pages) {
    for (const Findable& f : page.findable) {
      if (!first) html += ",\n";
      first = false;
      // Appended piece by piece: GCC 12 warns (-Wrestrict) on a literal put
      // in front of a temporary string.
      html += '[';
      html += std::to_string(page.number);
      html += ",\"";
      html += f.kind;
      html += "\",\"";
      html += f.id;
      html += "\",";
      AppendScriptString(html, f.name);
      html += ',';
      AppendScriptString(html, f.second);
      html += ']';
    }
  }
  html += "]}</script>\n<script>";
  html += kScript;
  html += "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace sheetkit::view

/*
 * Turns the elements of a schematic sheet into SVG. Each drawing function appends markup to the
 * canvas and widens its bounds by an estimate of the space taken; linked elements also record a
 * spot, a box with the page it leads to. Wires and buses are gathered as path data apart from the
 * body, and the names beside a symbol go to a layer of their own. SvgDocument comes last: it
 * derives the view box from the bounds and joins the layers in painting order, so what is drawn
 * after it is missing from its result.
 */
#include "drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "markup.h"

namespace sheetkit::view {

namespace {

constexpr double kJunctionRadius = 3;
// DrawNoConnect's path has the full width, 8, written into its relative moves, so this value and
// that path must change together.
constexpr double kNoConnectHalf = 4;
constexpr double kBusEntryLength = 10;
constexpr double kPowerStem = 10;
constexpr double kPageMargin = 20;
constexpr double kBorderInset = 20;
constexpr double kTitleBlockWidth = 400;
constexpr double kAddressHeight = 40;
// The four address lines add kAddressHeight to the 110 units of the other rows.
constexpr double kTitleBlockHeight = 110 + kAddressHeight;

std::string P(Point p) { return Num(p.x) + "," + Num(p.y); }

// Starts with a space, so it can follow a closing quote or the element's name directly.
void Attr(std::string& out, const char* name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += Num(value);
  out += '"';
}

// Only the end points enter the bounds, not the stroke's width; the page margin leaves room for
// that.
void LineElement(Canvas& canvas, Point a, Point b, const char* css_class) {
  std::string& out = canvas.body;
  out += "<line class=\"";
  out += css_class;
  out += '"';
  Attr(out, "x1", a.x);
  Attr(out, "y1", a.y);
  Attr(out, "x2", b.x);
  Attr(out, "y2", b.y);
  out += "/>";
  canvas.bounds.Add(a);
  canvas.bounds.Add(b);
}

// SVG closes a polygon by itself, so the first point isn't repeated at the end.
void Polygon(Canvas& canvas, const std::vector<Point>& points, const char* css_class) {
  std::string& out = canvas.body;
  out += "<polygon class=\"";
  out += css_class;
  out += "\" points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    out += P(points[i]);
    canvas.bounds.Add(points[i]);
  }
  out += "\"/>";
}

void RectElement(Canvas& canvas, Point at, double width, double height, const char* css_class) {
  std::string& out = canvas.body;
  out += "<rect class=\"";
  out += css_class;
  out += '"';
  Attr(out, "x", at.x);
  Attr(out, "y", at.y);
  Attr(out, "width", width);
  Attr(out, "height", height);
  out += "/>";
  canvas.bounds.Add(at);
  canvas.bounds.Add(at.x + width, at.y + height);
}

void CircleElement(Canvas& canvas, Point at, double radius, const char* css_class) {
  std::string& out = canvas.body;
  out += "<circle class=\"";
  out += css_class;
  out += '"';
  Attr(out, "cx", at.x);
  Attr(out, "cy", at.y);
  Attr(out, "r", radius);
  out += "/>";
  canvas.bounds.Add(at.x - radius, at.y - radius);
  canvas.bounds.Add(at.x + radius, at.y + radius);
}

// Size is a factor on kTextHeight. Zero counts as 1, and the sign is dropped because callers use a
// negative size to mean vertical text: -2 gives twice the normal height.
double FontSize(double size) { return kTextHeight * (size == 0 ? 1 : std::fabs(size)); }

// Opens a <text> element; the caller adds its content and closes it.
void OpenText(Canvas& canvas, Point at, std::size_t characters, const TextStyle& style) {
  const double font = FontSize(style.size);
  // An estimate that takes every character as equally wide, in line with the monospace fonts of
  // the style sheet. Ten characters at size 2 take 20 * kCharWidth.
  const double width = static_cast<double>(characters) * kCharWidth * font / kTextHeight;
  double before = 0;  // how far the text reaches back from `at` along its line
  if (style.anchor == Anchor::kMiddle) before = width / 2;
  if (style.anchor == Anchor::kEnd) before = width;
  std::string& out = canvas.body;
  out += "<text class=\"";
  out += style.css_class;
  out += '"';
  Attr(out, "x", at.x);
  Attr(out, "y", at.y);
  // The root element sets kTextHeight as the font size, so text of normal size inherits it.
  if (font != kTextHeight) Attr(out, "font-size", font);
  if (style.anchor == Anchor::kMiddle) out += " text-anchor=\"middle\"";
  if (style.anchor == Anchor::kEnd) out += " text-anchor=\"end\"";
  if (style.vertical) {
    // Turned by -90 degrees about its anchor point, the text reads upward: its line runs toward
    // smaller y and its letters rise toward smaller x. With width 40 and a middle anchor, it spans
    // at.y + 20 to at.y - 20.
    out += " transform=\"rotate(-90 " + Num(at.x) + " " + Num(at.y) + ")\"";
    canvas.bounds.Add(at.x - font, at.y + before);
    canvas.bounds.Add(at.x + font / 4, at.y + before - width);
  } else {
    // The baseline lies at at.y; a full font height above it and a quarter below it are reserved
    // for the letters.
    canvas.bounds.Add(at.x - before, at.y - font);
    canvas.bounds.Add(at.x - before + width, at.y + font / 4);
  }
  out += '>';
}

// For wording that the viewer supplies, such as captions and notes; text from the sheet goes
// through DrawText and AppendText instead.
void PlainText(Canvas& canvas, Point at, std::string_view text, const TextStyle& style) {
  OpenText(canvas, at, text.size(), style);
  AppendEscaped(canvas.body, text);
  canvas.body += "</text>";
}

// Leaves the element open, so the caller must append the closing tag after the linked content. A
// null class omits the attribute.
void OpenLink(std::string& out, const std::string& href, unsigned page, const char* css_class) {
  out += "<a href=\"";
  AppendEscaped(out, href);
  out += "\" data-page=\"" + std::to_string(page) + "\"";
  if (css_class != nullptr) {
    out += " class=\"";
    out += css_class;
    out += '"';
  }
  out += '>';
}

bool AllDigits(std::string_view text) {
  // At most five digits keeps the number within 99999, so the later atoi can't overflow. An empty
  // piece, as between two commas, isn't a number.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// In SVG y grows downward, so down is +1. A direction other than down, left or right is drawn as
// up.
Point Unit(records::PowerDirection direction) {
  switch (direction) {
    case records::PowerDirection::kDown: return {0, 1};
    case records::PowerDirection::kLeft: return {-1, 0};
    case records::PowerDirection::kRight: return {1, 0};
    default: return {0, -1};
  }
}

// Moves a by scale times b; a negative scale steps the opposite way, as the power shapes do to
// reach both sides of a stem.
Point Add(Point a, Point b, double scale = 1) { return {a.x + b.x * scale, a.y + b.y * scale}; }

// "page 3", a link's name.
std::string PageWords(unsigned page) {
  std::string words = "page ";
  words += std::to_string(page);
  return words;
}

void Merge(Bounds& into, const Bounds& other) {
  // An empty Bounds has no drawn corner to offer; adding its fields would stretch the result to a
  // place where nothing was drawn.
  if (other.empty) return;
  into.Add(other.left, other.top);
  into.Add(other.right, other.bottom);
}

// A line as path data: "M x y" and "H x", "V y" or "L x y".
void AppendSegment(std::string& d, Point a, Point b) {
  // Each segment begins with its own move, so segments can be joined into one path without being
  // connected. From (10,20) to (50,20) the result is "M10 20H50". Equal end points take the
  // horizontal branch.
  d += 'M' + Num(a.x) + ' ' + Num(a.y);
  if (a.y == b.y) {
    d += 'H' + Num(b.x);
  } else if (a.x == b.x) {
    d += 'V' + Num(b.y);
  } else {
    d += 'L' + Num(b.x) + ' ' + Num(b.y);
  }
}

}  // namespace

void DrawText(Canvas& canvas, Point at, std::string_view sheet_text, const TextStyle& style) {
  OpenText(canvas, at, sheet_text.size(), style);
  AppendText(canvas.body, sheet_text);
  canvas.body += "</text>";
}

// An empty href means there is no page to lead to, and the text is drawn plain, without a spot.
void DrawLinkedText(Canvas& canvas, Point at, std::string_view sheet_text, const TextStyle& style,
                    const std::string& href, unsigned page) {
  if (href.empty()) {
    DrawText(canvas, at, sheet_text, style);
    return;
  }
  OpenLink(canvas.body, href, page, "sheetlink");
  // The bounds are set aside and emptied so that DrawText measures this text alone. The spot must
  // be taken before Merge brings back the earlier extent, or its box would cover the drawing so
  // far.
  const Bounds before = canvas.bounds;
  canvas.bounds = Bounds();
  DrawText(canvas, at, sheet_text, style);
  canvas.spots.push_back({canvas.bounds, page, PageWords(page), 'l', 0, {}});
  Merge(canvas.bounds, before);
  canvas.body += "</a>";
}

// Places the paper's top left corner at (0,0). A null tb draws the frame and border without a
// title block.
void DrawFrame(Canvas& canvas, const SheetSize& size, const TitleBlockTexts* tb) {
  canvas.body += "<g class=\"sheet\">";
  RectElement(canvas, {0, 0}, size.width, size.height, "frame");
  RectElement(canvas, {kBorderInset, kBorderInset}, size.width - 2 * kBorderInset,
              size.height - 2 * kBorderInset, "border");
  canvas.body += "</g>";
  if (tb == nullptr) return;
  // The block sits in the bottom right corner of the border, and the offsets below are measured
  // from these edges.
  const double left = size.width - kBorderInset - kTitleBlockWidth;
  const double top = size.height - kBorderInset - kTitleBlockHeight;
  const double right = left + kTitleBlockWidth;
  canvas.body += "<g class=\"titleblock\">";
  RectElement(canvas, {left, top}, kTitleBlockWidth, kTitleBlockHeight, "tbbox");
  // The organization and its four address lines, then the rows of the
  // title, of size, number and revision, of date and sheet.
  const double a = kAddressHeight;
  // The rules fall 70, 110 and 130 below the top of the 150-unit block.
  for (double row : {30.0 + a, 70.0 + a, 90.0 + a}) LineElement(canvas, {left, top + row}, {right, top + row}, "tbline");
  // These dividers cut rows into cells: two in the row of size, number and revision, and one in
  // the last row, between date and sheet number.
  LineElement(canvas, {left + 60, top + a + 70}, {left + 60, top + a + 90}, "tbline");
  LineElement(canvas, {right - 60, top + a + 70}, {right - 60, top + a + 90}, "tbline");
  LineElement(canvas, {right - 140, top + a + 90}, {right - 140, top + a + 110}, "tbline");
  const TextStyle caption{0.7, false, Anchor::kStart, "caption"};
  DrawText(canvas, {left + 6, top + 21}, tb->organization, {1.2, false, Anchor::kStart, "tbtext"});
  for (std::size_t k = 0; k < tb->address.size(); ++k) {
    // Baselines lie 36, 46, 56 and 66 below the top for the four lines, which keeps the last one
    // above the rule at 70. More lines would run across it.
    DrawText(canvas, {left + 6, top + 36 + 10 * static_cast<double>(k)}, tb->address[k],
             {0.8, false, Anchor::kStart, "tbtext"});
  }
  PlainText(canvas, {left + 4, top + a + 39}, "Title", caption);
  DrawText(canvas, {left + 6, top + a + 60}, tb->title, {1.2, false, Anchor::kStart, "tbtitle"});
  PlainText(canvas, {left + 4, top + a + 78}, "Size", caption);
  PlainText(canvas, {left + 20, top + a + 88}, std::string(1, size.letter), {0.9, false, Anchor::kStart, "tbtext"});
  PlainText(canvas, {left + 64, top + a + 78}, "Document Number", caption);
  DrawText(canvas, {left + 70, top + a + 88}, tb->document_number, {0.9, false, Anchor::kStart, "tbtext"});
  PlainText(canvas, {right - 56, top + a + 78}, "REV", caption);
  DrawText(canvas, {right - 40, top + a + 88}, tb->revision, {0.9, false, Anchor::kStart, "tbtext"});
  PlainText(canvas, {left + 4, top + a + 98}, "Date", caption);
  DrawText(canvas, {left + 30, top + a + 107}, tb->date, {0.8, false, Anchor::kStart, "tbtext"});
  PlainText(canvas, {right - 136, top + a + 107},
            "Sheet " + std::to_string(tb->sheet_number) + " of " + std::to_string(tb->sheet_count),
            {0.8, false, Anchor::kStart, "tbtext"});
  canvas.body += "</g>";
}

// Adds to a path shared by the wires or the buses instead of making an element of its own;
// SvgDocument wraps each path once.
void DrawWire(Canvas& canvas, Point a, Point b, bool bus) {
  AppendSegment(bus ? canvas.buses : canvas.wires, a, b);
  canvas.bounds.Add(a);
  canvas.bounds.Add(b);
}

// Expects ascending pages, since only a step of exactly one extends a run. {1,2,3,5,7,8} becomes
// "1-3, 5, 7, 8"; an empty list gives an empty string.
std::string PageRanges(const std::vector<unsigned>& pages) {
  std::string text;
  for (std::size_t i = 0; i < pages.size();) {
    std::size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(pages[i]);
    // A run of two is written as two numbers, and a dash is used from three on.
    if (j > i) text += (j == i + 1 ? ", " : "-") + std::to_string(pages[j]);
    i = j + 1;
  }
  return text;
}

void DrawDashedLine(Canvas& canvas, Point a, Point b) { LineElement(canvas, a, b, "dashed"); }

void DrawJunction(Canvas& canvas, Point at) { CircleElement(canvas, at, kJunctionRadius, "junction"); }

void DrawBusEntry(Canvas& canvas, Point at, std::uint8_t direction) {
  // Bit 0 chooses left over right and bit 1 down over up, so 0 goes up and right and 3 down and
  // left. Higher bits are ignored.
  const double dx = (direction & 1) ? -kBusEntryLength : kBusEntryLength;
  const double dy = (direction & 2) ? kBusEntryLength : -kBusEntryLength;
  LineElement(canvas, at, {at.x + dx, at.y + dy}, "entry");
}

void DrawNoConnect(Canvas& canvas, Point at) {
  const double h = kNoConnectHalf;
  // The first stroke goes from the top left to the bottom right, then the pen moves up 8 and the
  // second stroke runs down to the bottom left.
  canvas.body += "<path class=\"nc\" d=\"M" + Num(at.x - h) + " " + Num(at.y - h) + "l8 8m0-8l-8 8\"/>";
  canvas.bounds.Add(at.x - h, at.y - h);
  canvas.bounds.Add(at.x + h, at.y + h);
}

void DrawPort(Canvas& canvas, Point at, double length, bool pointed_left,
              bool pointed_right, std::string_view name, const std::vector<unsigned>& signal_pages, const PageHref& href) {
  std::string& out = canvas.body;
  out += "<g class=\"port\">";
  std::string target;
  unsigned target_page = 0;
  // The port leads to the first page for which href gives a target. If href is unset or gives
  // none, the port is drawn without link, title or spot.
  for (unsigned page : signal_pages) {
    target = href ? href(page) : std::string();
    if (!target.empty()) {
      target_page = page;
      break;
    }
  }
  if (!target.empty()) {
    OpenLink(out, target, target_page, "signal");
    std::string title(name);
    title += signal_pages.size() == 1 ? " is also on page " : " is also on pages ";
    // The title names all the signal's pages, including those without a target.
    title += PageRanges(signal_pages);
    out += "<title>";
    AppendText(out, title);
    out += "</title>";
    Bounds box;
    for (Point p : PortShape(at.x, at.y, length, pointed_left, pointed_right)) box.Add(p);
    // The title is moved into the spot, so it must already be in the markup by now. The box covers
    // the outline, even if the name is longer.
    canvas.spots.push_back({box, target_page, std::move(title), 'p', 0, signal_pages});
  }
  Polygon(canvas, PortShape(at.x, at.y, length, pointed_left, pointed_right), "outline");
  // A left point takes room from the name, so the text starts further in.
  const double inset = pointed_left ? 7 : 3;
  DrawText(canvas, {at.x + inset, at.y + 3.5}, name, {0.75, false, Anchor::kStart, "portname"});
  if (!target.empty()) out += "</a>";
  out += "</g>";
}

void DrawLabel(Canvas& canvas, Point at, double size, std::string_view name) {
  // A negative size marks a vertical label. Its text stands 2 units left of the point, and a
  // horizontal one 2 units above it, which keeps the letters off the wire.
  const bool vertical = size < 0;
  Point text_at = vertical ? Point{at.x - 2, at.y} : Point{at.x, at.y - 2};
  DrawText(canvas, text_at, name, {size, vertical, Anchor::kStart, "labeltext"});
}

void DrawPower(Canvas& canvas, Point at, records::PowerDirection direction,
               records::PowerShape shape, std::string_view net_name) {
  const Point d = Unit(direction);
  const Point n{-d.y, d.x};  // across the stem
  const Point end = Add(at, d, kPowerStem);
  std::string& out = canvas.body;
  out += "<g class=\"power\">";
  LineElement(canvas, at, end, "stem");
  // Sets the distance of the name, which starts 4 units further out. For a bar pointing up from
  // (100,100), the stem ends at (100,90) and the name's anchor is at (100,84).
  double reach = kPowerStem;  // how far beyond the stem's end the shape reaches
  switch (shape) {
    case records::PowerShape::kCircle:
      CircleElement(canvas, Add(end, d, 4), 4, "shape");
      break;
    case records::PowerShape::kArrow:
      Polygon(canvas, {Add(end, n, 5), Add(end, n, -5), Add(end, d, 8)}, "shape");
      reach = 8;
      break;
    case records::PowerShape::kBar:
      LineElement(canvas, Add(end, n, 8), Add(end, n, -8), "shape");
      reach = 2;
      break;
    default: {
      // A wave across the stem's end, as for a ground of its own.
      Point a = Add(end, n, -8), b = Add(end, n, 8);
      // The path uses c1 alone: T takes as its control point the mirror image of c1 about the
      // stem's end, which is c2. Here c2 serves the bounds, so a change to c1 needs the matching
      // change to c2.
      Point c1 = Add(Add(end, n, -4), d, 6), c2 = Add(Add(end, n, 4), d, -6);
      out += "<path class=\"shape\" d=\"M" + P(a) + " Q" + P(c1) + " " + P(end) + " T" + P(b) + "\"/>";
      canvas.bounds.Add(a);
      canvas.bounds.Add(b);
      canvas.bounds.Add(c1);
      canvas.bounds.Add(c2);
      reach = 6;
      break;
    }
  }
  Point text_at = Add(end, d, reach + 4);
  TextStyle style_of_name{0.8, false, Anchor::kMiddle, "netname"};
  // Beside a sideways stem the name grows away from it: it ends at the anchor on the left and
  // starts there on the right. Above or below it is centered.
  if (d.x < 0) style_of_name.anchor = Anchor::kEnd;
  if (d.x > 0) style_of_name.anchor = Anchor::kStart;
  // Text is placed by its baseline, so beside a stem it is lowered to look centered, and below one
  // it is lowered to clear the shape.
  if (d.y == 0) text_at.y += 3.5;
  if (d.y > 0) text_at.y += 8;
  DrawText(canvas, text_at, net_name, style_of_name);
  out += "</g>";
}

void DrawPageTie(Canvas& canvas, Point at, double size, std::string_view text, const PageHref& href) {
  // A closing byte 27 belongs to the record and not to the page list; it is dropped before the
  // width is measured and the last piece is tested for digits.
  if (!text.empty() && text.back() == 27) text.remove_suffix(1);
  std::string& out = canvas.body;
  out += "<g class=\"tie\">";
  const TextStyle style{size, size < 0, Anchor::kStart, "tietext"};
  // One text element holds the whole list with links inside it, so the pieces and commas follow
  // one another without positions of their own.
  OpenText(canvas, at, text.size(), style);
  const double font = FontSize(size);
  const double advance = kCharWidth * font / kTextHeight;
  std::size_t column = 0;  // of the piece in the whole text
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    std::string target;
    unsigned page = 0;
    if (AllDigits(piece)) {
      // Copied to a string because atoi needs a terminating zero, which a piece of a view doesn't
      // have.
      page = static_cast<unsigned>(std::atoi(std::string(piece).c_str()));
      if (href) target = href(page);
    }
    if (!target.empty()) {
      OpenLink(out, target, page, nullptr);
      AppendText(out, piece);
      out += "</a>";
      // The spot is worked out from character columns. In "2,14" the second piece starts at column
      // 2 and spans 2 to 4 advances from the anchor point.
      const double from = static_cast<double>(column) * advance;
      const double to = static_cast<double>(column + piece.size()) * advance;
      Bounds box;
      // Vertical text reads upward, so later columns have smaller y.
      if (style.vertical) {
        box.Add(at.x - font, at.y - to);
        box.Add(at.x + font / 4, at.y - from);
      } else {
        box.Add(at.x + from, at.y - font);
        box.Add(at.x + to, at.y + font / 4);
      }
      canvas.spots.push_back({box, page, PageWords(page), 't', 0, {}});
    } else {
      AppendText(out, piece);
    }
    if (comma == std::string_view::npos) break;
    out += ',';
    // The extra 1 is the comma, which takes a column though it belongs to no piece.
    column += piece.size() + 1;
    text.remove_prefix(comma + 1);
  }
  out += "</text></g>";
}

void DrawSheetSymbol(Canvas& canvas, Point at, double width, double height,
                     std::string_view file_name, std::string_view text, const std::string& href,
                     unsigned page) {
  canvas.body += "<g class=\"sheetsym\">";
  // The link encloses the box and both texts, while the spot covers the box alone. With an empty
  // href neither is made, and the matching closing tag below must be left out too.
  if (!href.empty()) OpenLink(canvas.body, href, page, "sheetlink");
  RectElement(canvas, at, width, height, "box");
  if (!href.empty()) {
    Bounds box;
    box.Add(at);
    box.Add(at.x + width, at.y + height);
    canvas.spots.push_back({box, page, PageWords(page), 's', 0, {}});
  }
  DrawText(canvas, {at.x, at.y - 3}, file_name, {0.8, false, Anchor::kStart, "filename"});
  DrawText(canvas, {at.x + 4, at.y + 14}, text, {0.8, false, Anchor::kStart, "text"});
  if (!href.empty()) canvas.body += "</a>";
  canvas.body += "</g>";
}

void DrawSymbol(Canvas& canvas, Point origin, Orientation o, const Symbol& symbol) {
  // One more pitch than the symbol's width: at width 3 the body spans 4 pitches, so pins at
  // positions 1 and 3 each stand one pitch from a corner.
  const double w = (symbol.width + 1) * kPinPitch;
  const double h = (symbol.height + 1) * kPinPitch;
  Polygon(canvas, {Place(origin, o, {0, 0}), Place(origin, o, {w, 0}), Place(origin, o, {w, h}),
                   Place(origin, o, {0, h})},
          "body");
  for (const SymbolPin& pin : symbol.pins) {
    const double k = pin.position * kPinPitch;
    Point root, out_dir;
    // Root and direction are in the symbol's own unturned frame: 0 is left, 1 right, 2 top,
    // anything else bottom.
    switch (pin.side) {
      case 0: root = {0, k}; out_dir = {-1, 0}; break;
      case 1: root = {w, k}; out_dir = {1, 0}; break;
      case 2: root = {k, 0}; out_dir = {0, -1}; break;
      default: root = {k, h}; out_dir = {0, 1}; break;
    }
    // The texts are laid out by the turned direction, not by pin.side, so they never come out
    // upside down when the symbol is rotated or mirrored.
    const Point d = Turn(o, out_dir);
    const Point a = Place(origin, o, root);
    const Point b = Add(a, d, kPinLength);
    const Point mid = Add(a, d, kPinLength / 2);
    LineElement(canvas, a, b, "pin");
    TextStyle name_style{0.7, false, Anchor::kStart, "pinname"};
    TextStyle number_style{0.6, false, Anchor::kMiddle, "pinnumber"};
    Point name_at, number_at;
    if (d.y == 0) {
      name_style.anchor = d.x < 0 ? Anchor::kStart : Anchor::kEnd;
      // Stepping against the pin's direction puts the name 3 units inside the body; its anchor
      // makes it grow further inward.
      name_at = {a.x - d.x * 3, a.y + 3};
      number_at = {mid.x, mid.y - 2};
    } else {
      name_style.vertical = number_style.vertical = true;
      // Vertical text reads upward, so under a pin that points up the name must end at the body's
      // edge, and over one that points down it must start there.
      name_style.anchor = d.y < 0 ? Anchor::kEnd : Anchor::kStart;
      name_at = {a.x + 3, a.y - d.y * 3};
      number_at = {mid.x - 2, mid.y};
    }
    DrawText(canvas, name_at, pin.name, name_style);
    DrawText(canvas, number_at, pin.number, number_style);
  }
}

void DrawPart(Canvas& canvas, const PartFields& part, const Symbol* symbol) {
  // The symbol's name is the viewer's to tell (it stands on the page only
  // for a part that shows no name of its own).
  const Point o = part.origin;
  if (symbol != nullptr) {
    DrawSymbol(canvas, o, DecodeOrientation(part.orientation), *symbol);
    // The drawing functions append to body, so body and over trade places while the names are
    // written; they then paint above the rest with a white outline. The second swap must always
    // follow, or later elements would land in the wrong layer. The bounds aren't swapped and grow
    // as usual.
    std::swap(canvas.body, canvas.over);
    if (!part.reference_hidden) {
      DrawText(canvas, Add(o, part.reference_offset), part.reference, {1, false, Anchor::kStart, "ref beside"});
    }
    if (!part.value_hidden) {
      DrawText(canvas, Add(o, part.value_offset), part.value, {1, false, Anchor::kStart, "value beside"});
    }
    std::swap(canvas.body, canvas.over);
  } else {
    // Without its symbol the part is a box that holds its two names (its
    // symbol's name when it shows neither), its top left corner at the
    // origin, where a symbol's body begins.
    std::string_view first = part.reference_hidden ? std::string_view() : part.reference;
    std::string_view second = part.value_hidden ? std::string_view() : part.value;
    const char* first_class = "ref";
    if (first.empty() && second.empty()) {
      first = part.symbol_name;
      first_class = "symname";
    }
    // At least two characters, so that a very short or missing name still leaves a visible box.
    const std::size_t longest = std::max<std::size_t>({first.size(), second.size(), 2});
    // The 8 is a margin of 4 on either side of the text.
    const double width = std::ceil(static_cast<double>(longest) * kCharWidth) + 8;
    // One line needs 18 units, two need 30, with baselines at 13 and 25. A value without a
    // reference moves up to the first line.
    const double height = second.empty() || first.empty() ? 18 : 30;
    canvas.body += "<path class=\"body\" d=\"M" + Num(o.x) + ' ' + Num(o.y) + 'h' + Num(width) + 'v' +
                   Num(height) + 'h' + Num(-width) + "z\"/>";
    canvas.bounds.Add(o);
    canvas.bounds.Add(o.x + width, o.y + height);
    double y = o.y + 13;
    if (!first.empty()) {
      DrawText(canvas, {o.x + 4, y}, first, {1, false, Anchor::kStart, first_class});
      y += 12;
    }
    if (!second.empty()) DrawText(canvas, {o.x + 4, y}, second, {1, false, Anchor::kStart, "value"});
  }
}

void DrawNote(Canvas& canvas, Point at, std::string_view text) {
  PlainText(canvas, at, text, {1.4, false, Anchor::kStart, "note"});
}

// The drawing fills the window it is shown in, or the paper it is printed
// on, whole and in its proportions.
const std::string_view kSvgStyle =
    "@page{size:landscape;margin:6mm}"
    "svg{background:#fff}"
    "text{font-family:'DejaVu Sans Mono','Liberation Mono',Consolas,'Courier New',monospace;"
    "white-space:pre;fill:#222}"
    ".frame{fill:none;stroke:#555;stroke-width:1.5}"
    ".border,.tbbox,.tbline{fill:none;stroke:#888;stroke-width:.8}"
    ".caption{fill:#777}.tbtitle{font-weight:bold}"
    ".wire{fill:none;stroke:#1a7f37;stroke-width:1.2;stroke-linecap:round}"
    ".bus{fill:none;stroke:#0b3d91;stroke-width:4;stroke-linecap:round}"
    ".entry{stroke:#0b3d91;stroke-width:2}"
    ".dashed{stroke:#666;stroke-width:1;stroke-dasharray:6 4}"
    ".junction{fill:#1a7f37}"
    ".nc{fill:none;stroke:#c00;stroke-width:1.2}"
    ".port .outline{fill:#fff6d5;stroke:#8a5a00;stroke-width:1.2}"
    ".portname{fill:#5a3a00}"
    "a.signal .outline{fill:#ffe08a}a.signal .portname{text-decoration:underline}"
    ".labeltext{fill:#1a7f37}"
    ".power .stem,.power .shape{stroke:#b00000;stroke-width:1.2;fill:none}"
    ".power polygon.shape{fill:#b00000}.netname{fill:#b00000}"
    ".tietext{fill:#c000c0;font-weight:bold}.tie a{fill:#c000c0;text-decoration:underline}"
    
    ".ref{fill:#00008b}.value{fill:#444}.symname{fill:#777}"
    ".beside{paint-order:stroke;stroke:#fff;stroke-width:3;stroke-linejoin:round}"
    ".body{fill:#fffff0;stroke:#800000;stroke-width:1.5}"
    ".pin{stroke:#800000;stroke-width:1}.pinnumber{fill:#800000}"
    ".sheetsym .box{fill:#f0f8ff;stroke:#333}"
    "a.sheetlink .box{fill:#dce9ff}a.sheetlink text{fill:#0b3d91;text-decoration:underline}"
    ".note{fill:#c00;font-weight:bold}"
    "a{cursor:pointer}";

ViewBox ViewBoxOf(const Canvas& canvas) {
  Bounds b = canvas.bounds;
  // An empty canvas counts as a single point at the origin, which gives a box of 40 by 40 with the
  // margins.
  if (b.empty) b.Add(0, 0);
  ViewBox box;
  // The edges are rounded outward to whole numbers, so the margin never shrinks: left 3.5 gives
  // -17, right 100.2 gives 121, and the width is 138.
  box.left = std::floor(b.left - kPageMargin);
  box.top = std::floor(b.top - kPageMargin);
  box.width = std::ceil(b.right + kPageMargin) - box.left;
  box.height = std::ceil(b.bottom + kPageMargin) - box.top;
  return box;
}

// The title is inserted as it stands, so the caller must pass text already escaped for markup.
std::string SvgDocument(const Canvas& canvas, std::string_view title_markup) {
  const ViewBox box = ViewBoxOf(canvas);
  const double left = box.left, top = box.top, width = box.width, height = box.height;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + Num(left) + " " + Num(top) + " " +
         Num(width) + " " + Num(height) + "\" width=\"100%\" height=\"100%\" font-size=\"" + Num(kTextHeight) + "\">\n";
  svg += "<title>";
  svg += title_markup;
  svg += "</title>\n<style>";
  svg += kSvgStyle;
  svg += "</style>\n";
  // Painting order is document order: wires and buses lie beneath, so filled shapes cover them,
  // and over comes last. An empty layer writes no path element.
  if (!canvas.wires.empty()) svg += "<path class=\"wire\" d=\"" + canvas.wires + "\"/>";
  if (!canvas.buses.empty()) svg += "<path class=\"bus\" d=\"" + canvas.buses + "\"/>";
  svg += canvas.body;
  svg += canvas.over;
  svg += "\n</svg>\n";
  return svg;
}

}  // namespace sheetkit::view

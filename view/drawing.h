// The drawing of a sheet's objects as SVG, each from its own fields, in the
// sheet's units (1/100 inch, y down). A Canvas collects the elements and the
// box they cover; every text of the sheet goes in through markup.h.
//
// Sizes the drawing assumes: a normal text (size 1) is 12 units high in a
// fixed-width font, about 7 units a character; a module port's box is 12
// units high; a junction dot has a radius of 3; a power object's stem is 10
// units long. A part whose symbol is known is drawn with its pins on a grid
// of 10 units (0.1 inch), 30 units long, the body's top left corner at the
// part's origin (see DrawSymbol).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "records.h"
#include "symbols.h"

namespace sheetkit::view {

constexpr double kTextHeight = 12;      // font size of a text of size 1
constexpr double kCharWidth = 7.2;      // its advance, for the box it covers
constexpr double kPinPitch = 10;        // symbol pin grid
constexpr double kPinLength = 30;

// A place on the page that leads to another page: a page tie's number ('t'),
// a module port ('p'), a sheet symbol ('s'), a link text of the root sheet
// ('l'). `title` (sheet bytes) says where it leads; `record` is the index of
// the record drawn (filled by the drawer of the sheet).
struct Spot {
  Bounds box;
  unsigned page = 0;
  std::string title;
  char kind = 't';
  std::size_t record = 0;
  std::vector<unsigned> pages;  // a module port's: every other page of its signal
};

struct Canvas {
  std::string body;  // the SVG elements, in drawing order
  // Wires and buses, as the path data of one element each (under the rest).
  std::string wires, buses;
  // Drawn over the rest: the references and values beside symbols, which
  // no body or pin may cover.
  std::string over;
  Bounds bounds;     // what they cover
  std::vector<Spot> spots;
};

// The box an SVG document of the canvas shows: its bounds and a margin.
struct ViewBox {
  double left = 0, top = 0, width = 0, height = 0;
};
ViewBox ViewBoxOf(const Canvas& canvas);

// The pages of a signal as a short text: "3", "3, 5" or "2, 4-9".
std::string PageRanges(const std::vector<unsigned>& pages);

// Where a page number leads: the href for a page, empty when there is no
// such page (or nothing to link to).
using PageHref = std::function<std::string(unsigned page)>;

// How a text stands: its size (1 normal; 0 counts as 1), vertical when the
// sheet gives a negative size, anchored at its start, middle or end.
enum class Anchor { kStart, kMiddle, kEnd };
struct TextStyle {
  double size = 1;
  bool vertical = false;
  Anchor anchor = Anchor::kStart;
  const char* css_class = "text";
};

// A text's baseline starts at `at` (vertical: reads upward from `at`).
void DrawText(Canvas& canvas, Point at, std::string_view sheet_text, const TextStyle& style);

// The same, a link to page `page` at `href` when `href` is not empty.
void DrawLinkedText(Canvas& canvas, Point at, std::string_view sheet_text, const TextStyle& style,
                    const std::string& href, unsigned page);

// The texts a title block shows.
struct TitleBlockTexts {
  std::string_view title, document_number, revision, organization, date;
  std::array<std::string_view, 4> address;
  unsigned sheet_number = 0, sheet_count = 0;
};
// The sheet's frame for its size, with the title block in its bottom right
// corner.
void DrawFrame(Canvas& canvas, const SheetSize& size, const TitleBlockTexts* title_block);

void DrawWire(Canvas& canvas, Point a, Point b, bool bus);
void DrawDashedLine(Canvas& canvas, Point a, Point b);
void DrawJunction(Canvas& canvas, Point at);
// A bus entry: a 10-unit stroke at 45 degrees from `at`; the low two bits of
// its direction byte choose the quadrant it leans into.
void DrawBusEntry(Canvas& canvas, Point at, std::uint8_t direction);
void DrawNoConnect(Canvas& canvas, Point at);

// A module port: its outline (pointed at its left end, its right end, both
// or neither) and its name inside. When
// `signal_pages` (the other pages of its signal) is not empty, the port is
// a link to the first of them that `href` can name and its tooltip lists
// them all.
void DrawPort(Canvas& canvas, Point at, double length, bool pointed_left,
              bool pointed_right, std::string_view name, const std::vector<unsigned>& signal_pages, const PageHref& href);

// A label: a net name standing on a wire at `at`.
void DrawLabel(Canvas& canvas, Point at, double size, std::string_view name);

// A power or ground object: a stem from `at` in its direction and its
// shape at the stem's end, with its net name beyond.
void DrawPower(Canvas& canvas, Point at, records::PowerDirection direction,
               records::PowerShape shape, std::string_view net_name);

// A page tie: a text of page numbers separated by "," and ended by byte 27,
// drawn in its own colour with each number a link where `href` names it.
// Parts of the text that are no page number are shown as they are.
void DrawPageTie(Canvas& canvas, Point at, double size, std::string_view sheet_text,
                 const PageHref& href);

// A sheet symbol: a box with the sheet's file name above it and its text
// inside; the whole a link to page `page` at `href` when `href` is not
// empty.
void DrawSheetSymbol(Canvas& canvas, Point at, double width, double height,
                     std::string_view file_name, std::string_view text, const std::string& href,
                     unsigned page);

struct PartFields {
  Point origin;
  Point reference_offset, value_offset;  // from the origin
  std::uint8_t orientation = 0;
  bool reference_hidden = false, value_hidden = false;
  std::string_view reference, value, symbol_name;
};

// A part: its symbol when `symbol` is given, with its reference designator
// and value at their offsets unless they are hidden, over everything else on
// the page and on a halo of the paper's colour, so that they stay readable
// beside and over small bodies; else a placeholder
// body at its origin with the two inside (the symbol's name when both are
// hidden).
void DrawPart(Canvas& canvas, const PartFields& part, const Symbol* symbol);

// A symbol's body and pins around `origin`, mirrored and turned by
// `orientation`: the body spans (width + 1) x (height + 1) pin pitches from
// the origin; a pin at position k of the left side stands at y = 10 k and
// reaches 30 units out to the left, likewise for the other sides.
void DrawSymbol(Canvas& canvas, Point origin, Orientation orientation, const Symbol& symbol);

// A note on the page, in red, in the top left corner of what is drawn.
void DrawNote(Canvas& canvas, Point at, std::string_view text);

// The whole SVG document for what the canvas holds, with a margin around
// it; `title_markup` (made by markup.h) is the document's title.
std::string SvgDocument(const Canvas& canvas, std::string_view title_markup);

// The style sheet every page uses.
extern const std::string_view kSvgStyle;

}  // namespace sheetkit::view

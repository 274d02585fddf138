// Where things stand on a drawn sheet, in the sheet's own units (1/100 inch,
// x to the right, y down, the origin at the sheet's top left corner).
//
// A part's symbol is drawn around the part's origin: its points are given
// relative to the origin, mirrored first when the part is mirrored (x
// becomes -x), then turned counterclockwise, as the sheet is seen, by 0, 90,
// 180 or 270 degrees.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sheetkit::view {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A part's orientation byte: 0x80 mirrored; 0x20 a quarter turn, 0x40 a
// half turn, both three quarters. The low bits are not a matter of drawing.
struct Orientation {
  bool mirrored = false;
  int quarter_turns = 0;  // counterclockwise, 0 to 3
};
Orientation DecodeOrientation(std::uint8_t byte);

// `p`, given relative to a part's origin, as it stands on the sheet for a
// part at `origin` with orientation `o`.
Point Place(Point origin, Orientation o, Point p);

// A direction (a unit step) turned the same way, without the origin.
Point Turn(Orientation o, Point direction);

// The sheet sizes A to E, drawn landscape: width and height in units. Any
// other size code is drawn as A.
struct SheetSize {
  char letter;
  int width, height;
};
SheetSize SheetSizeFor(unsigned code);

// A module port's outline: a box from its reference point along x for its
// length, 12 units high, pointed at its left end (the reference point's),
// its right end, both or neither. The points of the outline, clockwise from
// the top left.
constexpr double kPortHalfHeight = 6;
std::vector<Point> PortShape(double x, double y, double length, bool pointed_left,
                             bool pointed_right);

// A box that grows to hold the points given to it.
struct Bounds {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;
  void Add(Point p);
  void Add(double x, double y) { Add(Point{x, y}); }
};

}  // namespace sheetkit::view

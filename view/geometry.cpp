/*
 * Works out where things stand on a sheet: parts' points, sheet sizes, port outlines and the boxes
 * around them. DecodeOrientation's result goes into Turn, which mirrors before it turns; Place
 * calls Turn and then adds the origin. PortShape and Bounds stand apart from that path. Only a
 * Bounds keeps state, changed by Add.
 */
#include "geometry.h"

#include <algorithm>
#include <iterator>

#include "records.h"

namespace sheetkit::view {

namespace {


// How deep a port's point reaches into its box.
constexpr double kPortPointDepth = 6;

constexpr SheetSize kSheetSizes[] = {
    {'A', 1100, 850}, {'B', 1700, 1100}, {'C', 2200, 1700}, {'D', 3400, 2200}, {'E', 4400, 3400}};

}  // namespace

Orientation DecodeOrientation(std::uint8_t byte) {
  Orientation o;
  o.mirrored = (byte & kPartMirrored) != 0;
  o.quarter_turns = ((byte & kPartTurned90) ? 1 : 0) + ((byte & kPartTurned180) ? 2 : 0);
  return o;
}

Point Turn(Orientation o, Point p) {
  if (o.mirrored) p.x = -p.x;
  for (int i = 0; i < o.quarter_turns; ++i) {
    // A quarter turn counterclockwise on a sheet whose y grows downward:
    // right becomes up, up becomes left.
    p = Point{p.y, -p.x};
  }
  // No negative zero: it would print as "-0".
  if (p.x == 0) p.x = 0;
  if (p.y == 0) p.y = 0;
  return p;
}

Point Place(Point origin, Orientation o, Point p) {
  Point t = Turn(o, p);
  return Point{origin.x + t.x, origin.y + t.y};
}

SheetSize SheetSizeFor(unsigned code) {
  return code < std::size(kSheetSizes) ? kSheetSizes[code] : kSheetSizes[0];
}

std::vector<Point> PortShape(double x, double y, double length, bool left_point,
                             bool right_point) {
  const double top = y - kPortHalfHeight, bottom = y + kPortHalfHeight;
  // A port shorter than 12 units gets a point half its length deep, so that two points meet in the
  // middle instead of crossing: at length 8 the depth is 4.
  const double depth = std::min(kPortPointDepth, length / 2);
  const double left_edge = left_point ? x + depth : x;
  const double right_edge = right_point ? x + length - depth : x + length;
  std::vector<Point> points;
  points.push_back({left_edge, top});
  points.push_back({right_edge, top});
  if (right_point) points.push_back({x + length, y});
  points.push_back({right_edge, bottom});
  points.push_back({left_edge, bottom});
  if (left_point) points.push_back({x, y});
  return points;
}

void Bounds::Add(Point p) {
  // The first point replaces the starting zeros; left in, they would stretch the box to the
  // sheet's origin.
  if (empty) {
    left = right = p.x;
    top = bottom = p.y;
    empty = false;
    return;
  }
  left = std::min(left, p.x);
  right = std::max(right, p.x);
  top = std::min(top, p.y);
  bottom = std::max(bottom, p.y);
}

}  // namespace sheetkit::view

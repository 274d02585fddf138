// Random wired designs whose nets are known: the generator first chooses a
// partition of all pins into nets, then draws each page so that exactly
// those pins are joined. The geometry is computed here from the symbol rules
// (a body of (w + 1) x (h + 1) steps of 10 units at the origin, pins 30 units
// long, mirrored first, then turned counterclockwise as the sheet is seen),
// not taken from the library under test.
//
// Each part sits alone in a cell of 400 x 400 units, turned and mirrored at
// random. A pin of a named net leaves its connection point by a short stub
// outward from the body, drawn in one of several ways: one wire; two wires
// end on end; a T on the stub, with or without a junction dot; the stub
// ending on the middle of the named wire (a T, with or without a dot); a
// crossing with a dot; and named at its end by a label, a module port or a
// power object. Some nets have no name: pins on one side of a part whose
// stubs run out to a trunk of wires beside that side, joined only by ends
// meeting and by T's with and without a dot. A net on several
// pages carries a port of its name (in any letter case) on each of them;
// nets D0 to D7 go across pages as members of a bus port D[0..7] (with a
// bus entry and a label on the bus); a PWR pin is in the net of its name
// without a wire; a pin left alone gets a no-connect marker or nothing. The
// root sheet lists the other pages in its link column in capitals while the
// files are named in small letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/sheet_builder.h"

namespace sheetkit::test {

struct WiredOptions {
  int pages = 3;
  int parts_per_page = 6;
  std::string root_name = "1.sch";  // the root sheet's file name
};

struct ExpectedNet {
  std::string name;                // with a to z folded; empty for a net of one pin left open or of wires alone
  std::vector<std::string> nodes;  // "REF.PIN", sorted
};

struct WiredDesign {
  Design files;         // the sheets
  std::string library;  // the library source, as DRUV writes it
  std::vector<ExpectedNet> nets;  // sorted by nodes
  std::size_t parts = 0;
};

WiredDesign MakeWiredDesign(std::uint32_t seed, const WiredOptions& options = {});

}  // namespace sheetkit::test

// The per-sheet step of Kalvo's Update pass: the sheet is read whole and
// copied into a new file named like it with the extension ".tie", leaving out
// every page tie an earlier run wrote (wherever it stands) and adding this
// page's ties right before the end record. The sheet itself is not touched;
// the Rename pass puts the ".tie" file in its place once every sheet has been
// rewritten.
//
// The new sheet is: the header, with the record area size at offset 22
// recomputed; every record before the end record except old page ties, in
// their order; the new ties; the end record and every byte after it. A sheet
// without an end record gets one of 3 bytes. The kept records are not copied:
// the runs between removed ties go to the ".tie" file from the input's
// buffer, with the new ties, in one gathered write.
#pragma once

#include <cstddef>

#include "linkfile.h"
#include "modport.h"
#include "pfile.h"
#include "schfile.h"

namespace sheetkit::kalvo {

// A sheet and its new version are both held whole in buffers of this size;
// a new version that needs more ends the run with kOverflowText.
constexpr std::size_t kOutputLimit = kSheetBufferSize;

// What one rewrite works with; Input and Output are closed on entry and on
// return.
struct Rewrite {
  IoState& Io;
  LinkState& Links;
  PortState& Ports;
  BufferedFile& Input;
  BufferedFile& Output;
  bool DeleteTiesOption;
};

// Writes the ".tie" file of the sheet Links.SheetName, page Ports.PageNumber,
// and writes a dot. The file goes to stable storage by the watch on its
// directory (DiskWatch), which the caller holds.
void UpdateSheet(Rewrite& job);

}  // namespace sheetkit::kalvo

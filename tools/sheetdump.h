// sheetdump, a helper of sheetkit: shows what a sheet file holds, one line
// per record, so that a user can see a binary sheet before and after a run
// of the tools. It only reads, and it walks a sheet exactly as the tools do
// (the record walk of schfile): a record whose frame runs past the data ends
// the walk, a field that does not lie inside its record is shown as damaged
// and never read.
//
// The output, for each sheet named on the command line:
//
//   cpu.sch: 1234 bytes
//     header  signature "Schematic FILE\x0d\x0a"  record area 1202 (through the end record: 1202)
//     offset type   len  record
//         32    0   335  title block  sheet 2 of 4  document "SK-1001" ...
//        370    2    44  part  "U1" "Z80"
//        ...
//       1231   15     0  end
//     0 bytes after the end record
//
// Texts stand between double quotes; a byte outside printable ASCII, a quote
// and a backslash show as \xhh, \" and \\, so that every byte of a name is
// visible (the byte 27 that ends a page tie shows as \x1b).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pfile.h"
#include "schfile.h"

namespace sheetkit::dump {

inline constexpr std::string_view kUsage = "Usage: sheetdump sheet...\n";
inline constexpr std::string_view kProgramName = "sheetdump";
// The answer to --help, -h or /? as the one argument.
inline constexpr std::string_view kHelpText =
    "Usage: sheetdump sheet...\n"
    "Shows what each schematic sheet file (.sch) holds: its header and one line\n"
    "per record, with the fields the tools use. It only reads.\n"
    "Manual: man sheetdump\n";

// `text` between double quotes, escaped as above.
std::string Quote(std::string_view text);

// What one complete record holds: its kind and the fields the tools use,
// e.g. `part  "U1" "Z80"`; a field that does not fit its record shows as
// damaged.
std::string DescribeRecord(const RecordView& record);

// The line for the record at `offset`: offset, type, stated payload length,
// then the description (for a record cut off by the end of the data, how
// much of it is there). Ends in a line end.
std::string RecordLine(std::size_t offset, const RecordView& record);

// Opens `name` for reading only and writes its dump to the console. A file
// that cannot be read, or that is not a sheet, ends the program with the
// library's message.
void DumpSheet(IoState& io, BufferedFile& file, const std::string& name);

// The program: every argument is a sheet to show (--help, -h, /? and
// --version alone are answered instead). Returns the exit code.
int RunSheetdump(IoState& io, int argc, const char* const* argv);

}  // namespace sheetkit::dump

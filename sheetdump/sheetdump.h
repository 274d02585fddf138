// sheetdump, a helper of sheetkit: shows what a sheet file holds, one line
// per record with every field known of its type, then the part name table
// behind the end record, so that a user can see a binary sheet before and
// after a run of the tools. It only reads, and it walks a sheet exactly as
// the tools do (the record walk of schfile): a record whose frame runs past
// the data ends the walk, a field that does not lie inside its record is
// shown as damaged and never read.
//
// The output, for each sheet named on the command line:
//
//   cpu.sch: 1234 bytes
//     header  signature "Schematic FILE\x0d\x0a"  record area 1180 (through the end record: 1180)  cursor (500,400) zoom 2
//     offset type   len  record
//         32    0   335  title block  sheet 2 of 4  size B  date "18-DEC-2026"  document "SK-1001" ...
//        370    2    44  part  "U1" "Z80"  symbol "Z80CPU"  at (600,300) upright  reference (0,-10) value (0,10)
//        ...
//       1209   15     0  end
//     22 bytes after the end record
//     name table  at 1212, 3 names
//       1212  "Z80CPU"
//       ...
//     warning: the table holds 3 names for 4 parts: the file is cut short
//
// Texts stand between double quotes; a byte outside printable ASCII, a quote
// and a backslash show as \xhh, \" and \\, so that every byte of a name is
// visible (the byte 27 that ends a page tie shows as \x1b).
//
// With --json, each sheet is one JSON document instead: its header, its
// records (offset, type, length, kind and decoded fields), the name table
// and the warnings. Texts are given byte for byte, each byte the character
// of the same number (U+0000 to U+00FF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pfile.h"
#include "records.h"
#include "schfile.h"

namespace sheetkit::dump {

inline constexpr std::string_view kUsage = "Usage: sheetdump [--json] sheet...\n";
inline constexpr std::string_view kJsonOption = "--json";
inline constexpr std::string_view kProgramName = "sheetdump";
// The answer to --help, -h or /? as the one argument.
inline constexpr std::string_view kHelpText =
    "Usage: sheetdump [--json] sheet...\n"
    "Shows what each schematic sheet file (.sch) holds: its header, one line per\n"
    "record with every field known of its type, and the part name table; with\n"
    "--json the same as one JSON document per sheet. It only reads.\n"
    "Manual: man sheetdump\n";

// `text` between double quotes, escaped as above.
std::string Quote(std::string_view text);

// What one complete record holds: its kind and every field known of its
// type, e.g. `part  "U1" "Z80"  symbol "Z80CPU"  at (600,300) upright ...`;
// a field that does not fit its record shows as damaged. `symbol` is the
// part's name in the name table.
std::string DescribeRecord(const records::Record& record,
                           std::optional<std::string_view> symbol = std::nullopt);

// The line for a record: offset, type, stated payload length, then the
// description (for a record cut off by the end of the data, how much of it
// is there). Ends in a line end.
std::string RecordLine(const records::Record& record,
                       std::optional<std::string_view> symbol = std::nullopt);
// The same for the record `view` at `offset`, decoded here.
std::string RecordLine(std::size_t offset, const RecordView& view);

// Where a dump goes, piece by piece.
using Sink = std::function<void(std::string_view)>;

// The whole dump of the `size` bytes at `data`, the file `name`, as text or
// as one JSON document, handed to `sink` in blocks. The records and the names
// of the table are decoded and shown one at a time: a dump holds little more
// than the sheet's bytes in memory, however many records the sheet has.
// With `ascii`, every character of the JSON past ASCII is written as a \u
// escape (the same JSON value).
void WriteSheetText(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized,
                    const Sink& sink);
void WriteSheetJson(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized,
                    const Sink& sink, bool ascii = false);
// The same, whole in one string.
std::string SheetText(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized);
std::string SheetJson(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized,
                      bool ascii = false);

// Opens `name` for reading only and writes its dump to the console. A file
// that cannot be read, or that is not a sheet, ends the program with the
// library's message.
void DumpSheet(IoState& io, BufferedFile& file, const std::string& name, bool json = false);

// The program: an optional --json, then every argument is a sheet to show
// (--help, -h, /? and --version alone are answered instead). Returns the
// exit code.
int RunSheetdump(IoState& io, int argc, const char* const* argv);

}  // namespace sheetkit::dump

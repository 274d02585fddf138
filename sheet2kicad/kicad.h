// A whole design as a KiCad project: the root page as NAME.kicad_sch with a
// sheet symbol for every other page, one .kicad_sch per other page, the
// symbols used in NAME.kicad_sym, the library table and the project file.
//
// The files are of KiCad 7's format (schematic version 20230121, symbol
// library 20220914): the newest that KiCad 7, 8 and 9 all read as they are,
// since each refuses a file newer than its own and upgrades an older one.
//
// KiCad joins fewer things than the sheets do, so the conversion adds what
// makes KiCad join exactly what the sheets join: a wire is split where
// another wire ends on its middle or a junction dot stands on it (KiCad joins
// ends that meet), a power symbol stands on the end of every PWR pin (the
// sheets join such pins by their name), a label whose name is design-wide
// on its page (a module port's, a member of a module port's bus, a power
// name) becomes a global label, and every name takes one spelling for all
// its letter cases. KiCad also joins more than the sheets in places: a
// label, port or power object whose point KiCad would join to a pin or a
// wire's middle the sheets keep apart stands a little off in KiCad, a bus
// is cut at each bus entry (KiCad takes an entry for joined only at a
// segment's end, else warns), and a name is written so that KiCad reads
// no bus group, path or escape into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "symbols.h"

namespace sheetkit::kicad {

// The format versions written, and the generator's name in the files.
constexpr std::string_view kSchematicVersion = "20230121";
constexpr std::string_view kSymbolLibraryVersion = "20220914";
constexpr std::string_view kGenerator = "sheet2kicad";
// The library name under which every symbol is filed.
constexpr std::string_view kLibraryName = "sheetkit";

struct Page {
  unsigned number = 0;   // 1 for the root
  std::string file;      // the sheet's file name
  std::string bytes;     // the sheet file, whole
  records::Sheet sheet;  // decoded from `bytes`
};

struct Design {
  std::string name;  // the root sheet's name without its extension
  std::vector<Page> pages;
  SymbolLibrary library;
};

struct OutputFile {
  std::string name;
  std::string bytes;
};

struct Conversion {
  std::vector<OutputFile> files;     // in the order they are written
  std::vector<std::string> problems;  // one line each, without a line end
};

Conversion Convert(const Design& design);

// The KiCad file name of a page: the sheet's name with .kicad_sch in place
// of its extension.
std::string SchematicName(std::string_view sheet_file);

// Millimetres for sheet units (1/100 inch), exactly: 0.254 per unit.
std::string Millimetres(long units);

// The sheet's bytes as UTF-8 for KiCad: bytes above 127 and the control
// bytes as code page 437 shows them.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace sheetkit::kicad

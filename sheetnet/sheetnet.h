// sheetnet: the design in the current directory as a circuit. Its nets
// (with their pins and pages), its parts, and what a designer wants told,
// as a readable report, one JSON document, a bill of materials (CSV) or a
// netlist that KiCad's board editor imports.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connections.h"
#include "pfile.h"

namespace sheetkit::netlist {

inline constexpr std::string_view kUsage =
    "Usage: sheetnet [--library FILE.L]... [--json | --bom | --kicad] [-o FILE]\n";
inline constexpr std::string_view kHelp =
    "Usage: sheetnet [--library FILE.L]... [--json | --bom | --kicad] [-o FILE]\n"
    "Reads the design in the current directory and prints its nets.\n"
    "  (no option)        a readable report: every net with its pages and pins,\n"
    "                     then the parts by page, then the problems found\n"
    "  --json             one JSON document: pages, parts, nets and problems\n"
    "  --bom              a bill of materials as CSV, one row per value, symbol\n"
    "                     and footprint\n"
    "  --kicad            a netlist that KiCad's board editor imports\n"
    "  --library FILE.L   a library source written by DRUV (may be given again);\n"
    "                     without it, every *.L file of the directory is used\n"
    "  -o FILE            writes to FILE instead of standard output\n"
    "Exit code 0 when the design was read, 1 when a sheet could not be read or is\n"
    "damaged (what could be read is printed all the same).\n";

enum class Format { kReport, kJson, kBom, kKicad };

// The outputs of a design, each whole.
std::string Report(const nets::Design& design);
std::string JsonDocument(const nets::Design& design);
// The JSON document handed to `sink` a piece at a time.
using Sink = std::function<void(std::string_view)>;
void WriteJson(const nets::Design& design, const Sink& sink);
// A JSON string of `bytes`, each byte the character of its number, escaped as
// nlohmann's dump escapes.
void AppendJsonString(std::string& out, std::string_view bytes);
std::string Bom(const nets::Design& design);
std::string KicadNetlist(const nets::Design& design);

// The program: arguments after its name; what it prints goes through `io`.
int RunSheetnet(IoState& io, const std::vector<std::string>& args);

}  // namespace sheetkit::netlist

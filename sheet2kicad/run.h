// sheet2kicad's command line: reads the design in the current directory and
// writes it into a directory as a KiCad project.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pfile.h"

namespace sheetkit::kicad {

inline constexpr std::string_view kUsage = "Usage: sheet2kicad [--library FILE.L]... -o DIR\n";
inline constexpr std::string_view kHelp =
    "Usage: sheet2kicad [--library FILE.L]... -o DIR\n"
    "Writes the design of the current directory into DIR as a KiCad project:\n"
    "NAME.kicad_pro, NAME.kicad_sch (page 1), one .kicad_sch per other page,\n"
    "NAME.kicad_sym (the symbols used) and sym-lib-table. Files of KiCad 7's\n"
    "format, which KiCad 7, 8 and 9 open.\n"
    "  --library FILE.L   a library source written by DRUV (may be given again);\n"
    "                     without it, every *.L file of the current directory\n"
    "  -o DIR             where the project goes (made when missing)\n"
    "Prints the files written and the problems met. Exit code 1 when a sheet\n"
    "could not be read.\n";
inline constexpr std::string_view kProgram = "sheet2kicad";
inline constexpr std::string_view kNotADirectoryText = "Not a directory: ";
inline constexpr std::string_view kIntoDesignText = "The project may not go into the design's own directory: ";
// On standard error when no library is given and the design's directory
// holds no library source: what becomes of the parts.
inline constexpr std::string_view kPartsWithoutLibrary = "every part becomes a box";
inline constexpr std::string_view kProblemText = "problem: ";

int RunSheet2kicad(IoState& io, const std::vector<std::string>& args);

}  // namespace sheetkit::kicad

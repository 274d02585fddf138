// DRUV's program: the command line, the two files, and the device loop that
// turns each device block of the description into one symbol of the library
// source.
//
// A block is a header line ("DEVICE ", or "PGA " / "BGA " for a grid array,
// then name, width and height), a side section of pin lines, side lines and
// blank lines, and optionally a power section: the power line, then power pin
// lines and blank lines. A block ends at the first line its section does not
// take; that line is then read as the next block's header. The symbol's header
// lines are written as soon as its header is read, its pin lines when the
// block ends. Every line looked at as a possible header is echoed on the
// console.
#pragma once

#include <string>
#include <string_view>

#include "layout.h"
#include "reader.h"
#include "textfile.h"

namespace sheetkit::sym {

inline constexpr std::string_view kBanner = "DRUV symbol generator\r\n";
inline constexpr std::string_view kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n\n";
inline constexpr std::string_view kUsage = "Usage: DRUV infile (no extension !)";
inline constexpr std::string_view kProgramName = "druv";
// The answer to --help, -h or /? as the one argument (before the banner, and
// alone).
inline constexpr std::string_view kHelpText =
    "Usage: druv description\r\n"
    "Reads a component description, a text file of header, side, pin and power\r\n"
    "lines, and writes the library source of one schematic symbol per device.\r\n"
    "The argument is the whole file name of the description, used as given (no\r\n"
    "extension is added or removed); the output is the argument with .L added:\r\n"
    "druv cpu.txt reads cpu.txt and writes cpu.txt.L. A description named\r\n"
    "--help, -h, /? or --version is given as ./--help and so on.\r\n"
    "Manual: man druv\r\n";
inline constexpr std::string_view kCouldntOpen = "Couldn't open ";
inline constexpr std::string_view kCouldntCreate = "Couldn't create ";
// After kCouldntCreate and the output's name, when that is the description.
inline constexpr std::string_view kIsTheDescription = ": the same file as ";
inline constexpr std::string_view kOutputExtension = ".L";
inline constexpr std::string_view kBadXSize = "Bad X size:\r\n";
inline constexpr std::string_view kBadYSize = "Bad Y size:\r\n";

inline constexpr std::string_view kDeviceKeyword = "DEVICE ";
inline constexpr std::string_view kPgaKeyword = "PGA ";
inline constexpr std::string_view kBgaKeyword = "BGA ";
inline constexpr std::string_view kPowerKeyword = "POWER";

// The symbol whose block is being read.
struct DeviceState {
  Name SymbolName;
  bool GridArray = false;  // set by a "PGA " or "BGA " header
};

// The whole program for a command line (argv[0] the program's name). Returns
// 0 when every block became a symbol, or when --help, -h, /? or --version
// was answered; every other ending goes through Fail.
int RunDruv(TextFiles& files, int argc, const char* const* argv);

// Writes the library source for the open description to the open output, then
// closes both.
void ConvertDescription(TextFiles& files);

// For harnesses that run DRUV in-process: converts the description `bytes` into
// the library source at `output_path`, as the program would after its banner.
void ConvertBytes(TextFiles& files, std::string_view bytes, const std::string& output_path);

// One device block, starting with the current line as the candidate header;
// returns with the line after the block current. At the end of the input it
// only echoes the end-of-input line.
void DeviceLoop(Reader& reader, Layout& layout, DeviceState& device);

}  // namespace sheetkit::sym

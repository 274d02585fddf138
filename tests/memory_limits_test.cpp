// Every program on a machine with too little memory for the work it is
// given: it ends with "Not enough memory for " and the name of the file in
// hand, exit code 1, and never with the runtime's abort. (DRUV works in
// fixed tables of its own: no description makes it ask for more memory than
// it starts with.)
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

// Far more than any of the programs needs to start, and far less than the
// work below needs.
constexpr std::uint64_t kLimit = std::uint64_t{16} << 20;

const std::string kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n";
const std::string kOutOfMemory = "\r\nNot enough memory for ";
const std::string kSheetviewNoLibrary =
    "sheetview: no *.L file in the design directory: parts are drawn as boxes\n";
const std::string kKalvoScan = "Kalvo V1.3 Page tie generator\r\n" + kCopyright + "\r\nScan  :";

// A root sheet of `count` link texts "|": each one an entry of the link
// list, many times the bytes of its record.
std::string LinkTexts(int count) {
  Sheet root;
  for (int i = 0; i < count; ++i) root.Text(100, static_cast<std::uint16_t>(i % 60000), "|");
  return root.End().Bytes();
}

// A sheet of `count` module ports, each a port of the design's table.
std::string Ports(int count) {
  Sheet sheet;
  for (int i = 0; i < count; ++i) {
    sheet.Port(static_cast<std::uint16_t>(1000 + i % 50000), static_cast<std::uint16_t>(i / 50), 30, 0,
               "S" + std::to_string(i));
  }
  return sheet.End().Bytes();
}

// A sheet of `size` bytes of the smallest records: three bytes each.
std::string SmallRecords(std::size_t size) {
  Sheet sheet;
  for (std::size_t i = 0; i < size / 3; ++i) sheet.Raw(5, "");
  return sheet.End().Bytes();
}

struct Case {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  Design design;
  std::string out;  // the whole of standard output
  std::string err;  // the whole of standard error
  // Set when the sheet the memory runs out on depends on how much the
  // program needs per port: `out` is then made from the dots of the sheets
  // scanned before.
  bool scan = false;
};

// Kalvo's scan of `sheets` sheets (the root, then P2.SCH, ...) that ran out
// of memory after the dots of `out`.
std::string ScanOutOfMemory(const std::string& out, int sheets) {
  std::size_t dots = 0;
  while (kKalvoScan.size() + dots < out.size() && out[kKalvoScan.size() + dots] == '.') ++dots;
  EXPECT_GT(dots, 0u) << "the root sheet is scanned";
  EXPECT_LT(dots, static_cast<std::size_t>(sheets)) << "the scan does not go through";
  return kKalvoScan + std::string(dots, '.') + kOutOfMemory + "P" + std::to_string(dots + 1) + ".SCH";
}

TEST(MemoryLimit, EveryProgramEndsWithItsMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a program built with AddressSanitizer cannot run under an address-space limit";
#endif
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine cannot run under an address-space limit";
  std::vector<std::string> pages;
  Design many_ports;
  for (int page = 2; page <= 40; ++page) {
    pages.push_back("P" + std::to_string(page) + ".SCH");
    many_ports[pages.back()] = Ports(8000);
  }
  many_ports["CPU.sch"] = Sheet().LinkColumn(6000, 10, pages).End().Bytes();
  const Design hostile_root = {{"CPU.sch", LinkTexts(150000)}};
  const Design big = {{"big.sch", SmallRecords(std::size_t{1} << 20)}};
  const Design larger = {{"big.sch", SmallRecords(kLimit)}};
  const Design many_ports_sheet = {{"ports.sch", Ports(40000)}};
  const Case cases[] = {
      {"wux, the link list of the root sheet", "wux", {"U1"}, hostile_root,
       "WUX refdes/component search\r\n" + kCopyright + "\n" + kOutOfMemory + "CPU.sch", ""},
      {"tamek, the link list of the root sheet", "tamek", {"B"}, hostile_root,
       "Schematic title block update v2.0\r\n" + kCopyright + "Update:" + kOutOfMemory + "CPU.sch", ""},
      {"kalvo, the table of the design's ports", "kalvo", {}, many_ports, "", "", true},
      {"kalvo /D, the table of the design's ports", "kalvo", {"/D"}, many_ports, "", "", true},
      // sheetview's standard output holds only its documents: the message
      // is a line of standard error. It reads a sheet one record at a time,
      // so that only a drawing larger than the memory ends it.
      {"sheetview, the link list of the root sheet", "sheetview", {"-o", "out"}, hostile_root, "",
       kSheetviewNoLibrary + "Not enough memory for CPU.sch\n"},
      {"sheetview, the drawing of a sheet", "sheetview", {"ports.sch"}, many_ports_sheet, "",
       kSheetviewNoLibrary + "Not enough memory for ports.sch\n"},
      {"sheetnet, the link list of the root sheet", "sheetnet", {}, hostile_root, kOutOfMemory + "CPU.sch",
       "sheetnet: no *.L file in the design directory: parts have no symbols\n"},
      {"sheet2kicad, the link list of the root sheet", "sheet2kicad", {"-o", "out"}, hostile_root,
       kOutOfMemory + "CPU.sch", "sheet2kicad: no *.L file in the design directory: every part becomes a box\n"},
      // sheetdump shows a record at a time: only a sheet larger than the
      // memory at hand is too much for it. Its failures go to standard error.
      {"sheetdump, a sheet larger than the memory", "sheetdump", {"big.sch"}, larger,
       "", "Not enough memory for big.sch\n"},
      {"sheetdump --json, a sheet larger than the memory", "sheetdump", {"--json", "big.sch"}, larger,
       "", "Not enough memory for big.sch\n"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    std::filesystem::path dir = temp.Subdir("CPU");
    WriteDesign(dir, c.design);
    RunOptions options;
    options.args = c.args;
    options.address_space_limit = kLimit;
    RunResult r = RunProgram(c.program, dir, options);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.out, c.scan ? ScanOutOfMemory(r.out, static_cast<int>(c.design.size())) : c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

}  // namespace
}  // namespace sheetkit::test

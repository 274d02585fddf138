// Designs for Kalvo's end-to-end tests: a root sheet CPU.sch in a directory
// CPU, linked sheets P2.sch, P3.sch, ..., and what a successful run leaves
// of them. Expected sheets are built with the fixture builder from the rules
// of a rewrite: every record kept but old page ties, new ties right before
// the end record.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {

using Files = std::map<std::string, std::string>;

inline const std::string kKalvoBanner =
    "Kalvo V1.3 Page tie generator\r\nCopyright (c) 2026 the sheetkit authors\r\n";

// The console of a run over `sheets` sheets that went through.
inline std::string KalvoConsole(int sheets) {
  std::string dots(static_cast<std::size_t>(sheets), '.');
  return kKalvoBanner + "\r\nScan  :" + dots + "\r\nUpdate:" + dots + "\r\nRename:" + dots;
}

// The file of page `page`: CPU.sch for the root, P<page>.sch for the others.
inline std::string PageFile(int page) {
  return page == 1 ? "CPU.sch" : "P" + std::to_string(page) + ".sch";
}

inline std::string BackupOf(const std::string& sheet) {
  return sheet.substr(0, sheet.rfind('.')) + ".bak";
}

inline std::string TieOf(const std::string& sheet) {
  return sheet.substr(0, sheet.rfind('.')) + ".tie";
}

// A root sheet whose link column names pages 2 to `pages`.
inline Sheet RootOf(int pages) {
  std::vector<std::string> names;
  for (int page = 2; page <= pages; ++page) names.push_back(PageFile(page));
  Sheet root;
  root.LinkColumn(6000, 10, names);
  return root;
}

// The bytes of Kalvo's rename journal naming `sheets` in rename order, each
// with the size and the hash (as kalvo(1) gives it) of its bytes in `read`
// (the sheets as the Scan pass read them; a name not there: of no bytes).
std::string JournalOf(const std::vector<std::string>& sheets, const Files& read = {});

// The tie text of a list of pages, with its closing byte 27.
inline std::string TieText(const std::string& pages) { return pages + '\x1b'; }

// The x at which the tie of an unconnected port at `x` begins: it ends at
// the reference point, 8 units per character, the closing byte counted.
inline std::uint16_t LeftOf(std::uint16_t x, const std::string& pages) {
  return static_cast<std::uint16_t>(x - 8 * (pages.size() + 1));
}

// Every sheet of `before` after a run that gave them the bytes of `after`:
// the new sheets, and each old one as its ".bak".
inline Files AfterRun(const Design& before, const Design& after) {
  Files files;
  for (const auto& [name, bytes] : after) files[name] = bytes;
  for (const auto& [name, bytes] : before) files[BackupOf(name)] = bytes;
  return files;
}

// Fails the test unless `got` holds exactly the files of `want`, byte for
// byte; tells which files differ and where, rather than printing them whole.
void ExpectFiles(const Files& got, const Files& want, const std::string& context = "");

}  // namespace sheetkit::test

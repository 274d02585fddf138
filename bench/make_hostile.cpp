// make_hostile: writes the sheets a design may be handed to make the
// programs work far past their input, each beside its ordinary twin.
//
//   make_hostile links <count> <dir>    <dir>/<name of dir>.sch, a root sheet
//                                       of <count> link texts "|" (every one
//                                       an entry of the link list)
//   make_hostile texts <count> <dir>    the same root sheet with ordinary
//                                       texts "T" in their place: the same
//                                       records and bytes, no link list
//   make_hostile records <bytes> <file> a sheet of about <bytes> bytes of the
//                                       smallest records (3 bytes each)
//
// The same arguments always give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace {

using sheetkit::test::Sheet;

int Usage() {
  std::fputs("usage: make_hostile links|texts <count> <dir> | records <bytes> <file>\n", stderr);
  return 2;
}

// Texts of one character in a column of x 100, y counting on.
std::string TextColumn(long count, const char* text) {
  Sheet sheet;
  for (long i = 0; i < count; ++i) sheet.Text(100, static_cast<std::uint16_t>(i % 60000), text);
  return sheet.End().Bytes();
}

std::string SmallRecords(long bytes) {
  Sheet sheet;
  for (long i = 0; i < bytes / 3; ++i) sheet.Raw(5, "");
  return sheet.End().Bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string kind = argv[1];
  const long count = std::atol(argv[2]);
  const std::filesystem::path target = argv[3];
  if (count <= 0) return Usage();
  if (kind == "records") {
    sheetkit::test::WriteBytes(target, SmallRecords(count));
    return 0;
  }
  if (kind != "links" && kind != "texts") return Usage();
  std::filesystem::create_directories(target);
  const std::string root = std::filesystem::absolute(target).filename().string() + ".sch";
  sheetkit::test::WriteBytes(target / root, TextColumn(count, kind == "links" ? "|" : "T"));
  return 0;
}

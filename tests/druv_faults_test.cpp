// DRUV when its library source cannot be written: the ".L" file lies on a
// full device (a symbolic link to /dev/full). The run ends with the I/O error
// report naming the file, and the error number of a full disk, 101, is the
// exit code; nothing is echoed after the failing write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <string>

#include "run_program.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "DRUV symbol generator\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";
const std::string kFullDiskReport = "\r\nI/O error 65 ";

struct FullDiskCase {
  const char* what;
  int devices;        // blocks "DEVICE Dnnn 1 1"
  int echoed_before;  // header lines shown before the failing write
};

// Each of these symbols takes 32 bytes of library source after the 15 bytes
// of the prefix block, so the 8192-byte output buffer first has to be written
// out while symbol 256 is written; a smaller library goes out when the files
// are closed, after the last block.
const FullDiskCase kFullDiskCases[] = {
    {"written at the close", 3, 3},
    {"buffer full", 300, 256},
};

// The header lines "DEVICE D001 1 1" and on, each with CR LF: the description,
// and, since a header line is echoed as read, what the console shows of it.
std::string HeaderLines(int devices) {
  std::string text;
  for (int i = 1; i <= devices; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "DEVICE D%03d 1 1\r\n", i);
    text += line;
  }
  return text;
}

TEST(DruvFaults, LibrarySourceOnAFullDevice) {
  for (const FullDiskCase& c : kFullDiskCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir.Root() / "PARTS.TXT", HeaderLines(c.devices));
    fs::create_symlink("/dev/full", dir.Root() / "PARTS.TXT.L");

    RunResult r = RunProgram("druv", dir.Root(), {"PARTS.TXT"});

    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(r.out, kBanner + HeaderLines(c.echoed_before) + kFullDiskReport + "PARTS.TXT.L");
    EXPECT_EQ(ReadBytes(dir.Root() / "PARTS.TXT"), HeaderLines(c.devices));
    EXPECT_TRUE(fs::is_symlink(dir.Root() / "PARTS.TXT.L"));
  }
}

}  // namespace
}  // namespace sheetkit::test

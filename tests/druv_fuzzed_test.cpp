// Descriptions that fuzzing found DRUV mishandling, kept as they were found
// (made minimal). A NUL byte inside a line is a fault of the description,
// reported on the line read up to it, and never reaches the library source.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace sheetkit::test {
namespace {

const std::string kBanner = "DRUV symbol generator\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";
const std::string kPrefix = "PREFIX\r\nEND\r\n\r\n";

TEST(DruvFuzzed, NulByteInALine) {
  struct Case {
    const char* what;
    std::string description;
    std::string out;
    int exit_code;
    std::string library;
  };
  const std::string header_with_nul("PGA \0 2 2", 9);
  const Case kCases[] = {
      {"where the symbol name begins", header_with_nul,
       kBanner + "Unexpected NUL character\r\nPGA \r\n    ^", 1, kPrefix},
      // The symbol's first lines are written before the line after the
      // header is read: a fault there leaves them, as any later fault does.
      {"after a pin number", std::string("DEVICE X 1 1\nI A 1\0 2 3\n", 24),
       kBanner + "DEVICE X 1 1\r\nUnexpected NUL character\r\nI A 1\r\n     ^", 1,
       kPrefix + "'X'\r\nREFERENCE 'U'\r\n1 1 1\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir.Root() / "IN.TXT", c.description);
    RunResult r = RunProgram("druv", dir.Root(), {"IN.TXT"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(ReadBytes(dir.Root() / "IN.TXT.L"), c.library);
  }
}

}  // namespace
}  // namespace sheetkit::test

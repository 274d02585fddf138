/*
 * Checks the report text, the disk-full mapping and the console filter against literal
 * expectations. The error numbers come from the platform's own headers, and the filter runs over a
 * table, once as for a terminal and once as for a pipe.
 */
#include "ioreport.h"

#include <gtest/gtest.h>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sheetkit {
namespace {

TEST(IoErrorReport, ShowsCodeInTwoHexDigits) {
  EXPECT_EQ(IoErrorReport(2, "A"), "\r\nI/O error 02 A");
  EXPECT_EQ(IoErrorReport(kDiskFullCode, "COUNTER8.L"), "\r\nI/O error 65 COUNTER8.L");
  EXPECT_EQ(IoErrorReport(0xAF, "x y"), "\r\nI/O error AF x y");
}

TEST(IoErrorCode, AFullDeviceIsTheDiskFullCode) {
#ifdef _WIN32
  // Windows has two error numbers for a full device, and both must map to the one code.
  const int full[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL};
  const int other = ERROR_ACCESS_DENIED;
#else
  const int full[] = {ENOSPC};
  const int other = EACCES;
#endif
  for (int error : full) EXPECT_EQ(IoErrorCode(error), kDiskFullCode) << error;
  EXPECT_EQ(IoErrorCode(other), other);
}

TEST(ConsoleShown, ATerminalSeesEveryControlVisibly) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // The s suffix keeps the literal's length, so the NUL in the fourth case survives. The split
  // literal in the sixth stops the 2 from being read as part of the hex escape.
  const Case cases[] = {
      {"\x1b]0;owned\x07P1"s, "^[]0;owned^GP1"s},
      {"A\tB"s, "A\tB"s},
      {"line\r\nnext"s, "line^M^Jnext"s},
      {"\0\x1f"s, "^@^_"s},
      {"x\x7f"s, "x^?"s},
      {"\xc2\x9b" "2J"s, "<U+009B>2J"s},
      {"\xc2\x80\xc2\x9f"s, "<U+0080><U+009F>"s},
      {"\xc2\xa0\xc3\xa9"s, "\xc2\xa0\xc3\xa9"s},  // no-break space, e acute
      {"\x9b\x80"s, "\x9b\x80"s},                  // not UTF-8: no C1 to a UTF-8 terminal
      {"\xc2"s, "\xc2"s},                          // a lead byte cut off at the end
      {"P1 ^[ ok"s, "P1 ^[ ok"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleShown(c.bytes, true), c.shown) << c.shown;
    // Without a terminal the same bytes must come back unchanged.
    EXPECT_EQ(ConsoleShown(c.bytes, false), c.bytes) << c.shown;
  }
}

}  // namespace
}  // namespace sheetkit

/*
 * Checks that ParseJournal undoes JournalBytes, pins the exact bytes, and expects damaged input to
 * give nullopt, not a partial list.
 */
#include "journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sheetkit::kalvo {
namespace {

using namespace std::string_literals;

TEST(JournalTest, SheetsComeBackInTheirOrder) {
  // Only NUL separates names, so blanks, line ends and even the end text must survive; no sheets
  // must come back as an empty list, not nullopt.
  const std::vector<std::vector<std::string>> kCases = {
      {"CPU.sch"},
      {"CPU.sch", "sub/P2.sch", "P3.SCH"},
      {"a name with blanks, CR\r and LF\n in it", "end\r\n"},
      {},
  };
  for (const auto& sheets : kCases) {
    std::string bytes = JournalBytes(sheets);
    EXPECT_EQ(ParseJournal(bytes), sheets) << bytes;
  }
  // The round trip would still pass if both functions changed the format alike; these literal
  // bytes would not. The s suffix keeps the text after the first NUL.
  EXPECT_EQ(JournalBytes({"CPU.sch", "P2.sch"}), "Kalvo rename journal\r\nCPU.sch\0P2.sch\0end\r\n"s);
}

TEST(JournalTest, BytesThatAreNoWholeJournalNameNoSheets) {
  // The bytes close with "P2.sch\0end\r\n": cutting 5 drops the end, cutting 6 drops the last NUL
  // too.
  const std::string whole = JournalBytes({"CPU.sch", "P2.sch"});
  const std::string kCases[] = {
      "",
      "Kalvo rename journal\r\n",                         // no end
      whole.substr(0, whole.size() - 1),                  // cut in the end
      whole.substr(0, whole.size() - 5),                  // cut after a name
      whole.substr(0, whole.size() - 6) + "end\r\n",      // the last name without its NUL
      "Kalvo rename journal\r\n\0end\r\n"s,               // an empty name
      "Kalvo rename journal\nCPU.sch\0end\r\n"s,          // another signature
      "kalvo rename journal\r\nCPU.sch\0end\r\n"s,
      "Kalvo rename journal\r\nend\r"s,
  };
  for (const std::string& bytes : kCases) EXPECT_EQ(ParseJournal(bytes), std::nullopt) << bytes;
}

}  // namespace
}  // namespace sheetkit::kalvo

#include "journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sheetkit::kalvo {
namespace {

using namespace std::string_literals;

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(JournalTest, SheetsComeBackInTheirOrderWithTheirIdentities) {
  const std::vector<std::vector<JournalSheet>> kCases = {
      {{"CPU.sch", {1, 2}}},
      {{"CPU.sch", {0xffffffffffffffff, 0}}, {"sub/P2.sch", {4096, 0x0123456789abcdef}}, {"P3.SCH", {0, 0}}},
      {{"a name with blanks, CR\r and LF\n in it", {3, 4}}, {"end\r\n", {5, 6}}},
      {{std::string(kMaxJournalName, 'N'), {7, 8}}},
      {},
  };
  for (const auto& sheets : kCases) {
    std::string bytes = JournalBytes(sheets);
    EXPECT_EQ(ParseJournal(bytes), sheets) << bytes;
  }
  EXPECT_EQ(JournalBytes({{"CPU.sch", {0x2a, 0xfeed}}}),
            "Kalvo rename journal 2\r\nCPU.sch\0"
            "000000000000002a 000000000000feed\r\nend\r\n"s);
}

TEST(JournalTest, BytesThatAreNoWholeJournalNameNoSheets) {
  const std::string whole = JournalBytes({{"CPU.sch", {1, 2}}, {"P2.sch", {3, 4}}});
  const std::string id = "0000000000000001 0000000000000002\r\n";
  const std::string kCases[] = {
      "",
      "Kalvo rename journal 2\r\n",                        // no end
      whole.substr(0, whole.size() - 1),                   // cut in the end
      whole.substr(0, whole.size() - 5),                   // cut after an identity
      whole.substr(0, whole.size() - 10) + "end\r\n",      // an identity cut short
      "Kalvo rename journal 2\r\n\0"s + id + "end\r\n",    // an empty name
      "Kalvo rename journal 2\r\nCPU.sch" + id + "end\r\n",  // a name without its NUL
      "Kalvo rename journal 2\r\n" + std::string(kMaxJournalName + 1, 'N') + '\0' + id + "end\r\n",
      "Kalvo rename journal 2\r\nCPU.sch\0"s + "000000000000000X 0000000000000002\r\nend\r\n",
      "Kalvo rename journal 2\r\nCPU.sch\0"s + "000000000000000A 0000000000000002\r\nend\r\n",
      "Kalvo rename journal 2\r\nCPU.sch\0"s + "0000000000000001-0000000000000002\r\nend\r\n",
      "Kalvo rename journal 2\r\nCPU.sch\0"s + "0000000000000001 0000000000000002\n\nend\r\n",
      "Kalvo rename journal\r\nCPU.sch\0end\r\n"s,          // the journal of a Kalvo without identities
      "kalvo rename journal 2\r\nCPU.sch\0"s + id + "end\r\n",
      whole + "end\r\n",                                   // bytes after the end
  };
  for (const std::string& bytes : kCases) EXPECT_EQ(ParseJournal(bytes), std::nullopt) << bytes;
}

// The FNV-1a 64-bit hash: its published check values, and the size.
TEST(JournalTest, TheIdentityIsTheSizeAndTheFnv1a64Hash) {
  EXPECT_EQ(IdentityOfBytes(BytesOf("")), (SheetIdentity{0, 0xcbf29ce484222325}));
  EXPECT_EQ(IdentityOfBytes(BytesOf("a")), (SheetIdentity{1, 0xaf63dc4c8601ec8c}));
  EXPECT_EQ(IdentityOfBytes(BytesOf("foobar")), (SheetIdentity{6, 0x85944171f73967e8}));
}

}  // namespace
}  // namespace sheetkit::kalvo

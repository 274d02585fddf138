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

// The hash as kalvo(1) gives it, word by word; a change of any one bit or a
// byte moved changes it, a zero byte added the identity.
TEST(JournalTest, TheIdentityIsTheSizeAndTheHashOfTheWords) {
  auto splitmix = [](std::uint64_t h) {
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
  };
  const std::uint64_t basis = 0xcbf29ce484222325ULL, prime = 0x100000001b3ULL;
  EXPECT_EQ(IdentityOfBytes(BytesOf("")), (SheetIdentity{0, splitmix(basis)}));
  EXPECT_EQ(IdentityOfBytes(BytesOf("a")), (SheetIdentity{1, splitmix((basis ^ 0x61) * prime)}));
  EXPECT_EQ(IdentityOfBytes(BytesOf("abcdefghi")),
            (SheetIdentity{9, splitmix((((basis ^ 0x6867666564636261ULL) * prime) ^ 0x69) * prime)}));

  const std::string sheet = "Schematic FILE\r\n" + std::string(40, '\0') + "some records";
  const SheetIdentity identity = IdentityOfBytes(BytesOf(sheet));
  for (std::size_t at = 0; at < sheet.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = sheet;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      EXPECT_NE(IdentityOfBytes(BytesOf(changed)).hash, identity.hash) << at << " " << bit;
    }
  }
  std::string swapped = sheet;
  std::swap(swapped[60], swapped[61]);
  EXPECT_NE(IdentityOfBytes(BytesOf(swapped)), identity);
  // A zero byte added fills the last word as the padding did: the size
  // tells them apart.
  EXPECT_NE(IdentityOfBytes(BytesOf(sheet + '\0')), identity);
}

}  // namespace
}  // namespace sheetkit::kalvo

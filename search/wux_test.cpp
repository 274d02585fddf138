/*
 * Checks, through a table of arguments, which word PrepareSearchWord keeps and whether it asks for
 * an exact or a prefix match.
 */
#include "wux.h"

#include <gtest/gtest.h>

#include <string>

namespace sheetkit::wux {
namespace {

TEST(PrepareSearchWordTest, CutUpcaseThenAFinalStarMakesAPrefix) {
  // This is the longest word kept. A star after all 79 letters is lost, while after the 78 letters
  // of substr(1) it is character 79, survives the cut and makes a prefix.
  const std::string long_word(79, 'k');
  const std::string long_upper(79, 'K');
  struct Case {
    std::string argument;
    std::string word;
    bool exact;
  };
  const Case cases[] = {
      {"u1", "U1", true},
      {"u1*", "U1", false},
      {"*", "", false},
      {"", "", true},
      {"**", "*", false},
      {"a*b", "A*B", true},
      {"*u", "*U", true},
      {"\xE4x*", "\xE4X", false},
      {long_word + "*", long_upper, true},  // the star is cut off first
      {long_word.substr(1) + "*", long_upper.substr(1), false},
      {long_word + "zzz", long_upper, true},
  };
  for (const Case& c : cases) {
    SearchState search;
    PrepareSearchWord(search, c.argument);
    EXPECT_EQ(search.SearchWord, c.word) << c.argument;
    EXPECT_EQ(search.ExactMatch, c.exact) << c.argument;
  }
}

}  // namespace
}  // namespace sheetkit::wux

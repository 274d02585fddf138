// The JSON strings sheetnet writes as it goes are those nlohmann's dump
// writes for the same text, for every byte a sheet can hold.
#include "sheetnet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace sheetkit::netlist {
namespace {

// Each byte the character of its number, as UTF-8.
std::string Latin1(const std::string& bytes) {
  std::string utf8;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

TEST(JsonStringTest, EveryByteIsWrittenAsNlohmannWritesIt) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    std::string mine;
    AppendJsonString(mine, one);
    EXPECT_EQ(mine, nlohmann::json(Latin1(one)).dump()) << b;
    all += one;
  }
  std::string mine;
  AppendJsonString(mine, all);
  EXPECT_EQ(mine, nlohmann::json(Latin1(all)).dump());
}

}  // namespace
}  // namespace sheetkit::netlist

// The JSON strings sheetnet writes as it goes are those nlohmann's dump
// writes for the same text, for every byte a sheet can hold.
#include "sheetnet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "schfile.h"

namespace sheetkit::netlist {
namespace {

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

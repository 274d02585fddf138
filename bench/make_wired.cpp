// make_wired <sheets> <dir>: a wired design of known nets (the test
// support's generator) of 1 to 999 sheets in <dir>, its root named after the
// directory and its library beside the sheets, for the programs that read a
// design as a circuit (sheetnet, sheet2kicad). Prints the sheets, parts and
// bytes written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/wired_design.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_wired <sheets> <dir>\n", stderr);
    return 2;
  }
  const int sheets = std::atoi(argv[1]);
  if (sheets < 1 || sheets > 999) {
    std::fputs("make_wired: a design has 1 to 999 sheets\n", stderr);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[2]);
  fs::remove_all(dir);
  fs::create_directories(dir);
  sheetkit::test::WiredOptions options;
  options.pages = sheets;
  options.root_name = dir.filename().string() + ".sch";
  sheetkit::test::WiredDesign design = sheetkit::test::MakeWiredDesign(17, options);
  design.files[dir.filename().string() + ".L"] = design.library;
  std::size_t bytes = 0;
  std::ofstream list(dir / "sheets.lst");
  for (const auto& [name, content] : design.files) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
      std::perror(name.c_str());
      return 1;
    }
    bytes += content.size();
    if (name.ends_with(".sch")) list << name << '\n';
  }
  std::printf("sheets %d parts %zu bytes %zu\n", sheets, design.parts, bytes);
  return 0;
}

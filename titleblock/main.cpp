// TAMEK, the title block updater: sets the title block texts of every sheet
// of the design in the current directory, and can renumber the sheets.
#include <iostream>
#include <string>
#include <vector>

#include "titleupdate.h"

int main(int argc, char** argv) {
  sheetkit::IoState io;
  sheetkit::EndOnOutOfMemory(io, sheetkit::tamek::kProgramName);
  sheetkit::LinkState links;
  sheetkit::tamek::TamekState state;
  std::vector<std::string> args(argv + 1, argv + argc);
  return sheetkit::tamek::RunTamek(io, links, state, args, std::cin);
}

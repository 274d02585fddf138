/*
 * Passes the arguments after the program's name to RunSheet2kicad and returns its exit code.
 */
#include <string>
#include <vector>

#include "pfile.h"
#include "run.h"

int main(int argc, char** argv) {
  sheetkit::IoState io;
  sheetkit::EndOnOutOfMemory(io, "sheet2kicad");
  std::vector<std::string> args(argv + 1, argv + argc);
  return sheetkit::kicad::RunSheet2kicad(io, args);
}

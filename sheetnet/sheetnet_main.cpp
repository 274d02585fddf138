/*
 * Makes RunSheetnet's result the process's exit code.
 */
#include <string>
#include <vector>

#include "pfile.h"
#include "sheetnet.h"

int main(int argc, char** argv) {
  sheetkit::IoState io;
  // Comes before the argument copies, which allocate.
  sheetkit::EndOnOutOfMemory(io, "sheetnet");
  std::vector<std::string> args(argv + 1, argv + argc);
  return sheetkit::netlist::RunSheetnet(io, args);
}

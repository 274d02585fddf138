/*
 * Passes the arguments to RunSheetview, whose result becomes the exit code.
 */
#include <string>
#include <vector>

#include "pfile.h"
#include "sheetview.h"

int main(int argc, char** argv) {
  sheetkit::IoState io;
  // Set up before args, whose copying already allocates.
  sheetkit::EndOnOutOfMemory(io, "sheetview");
  std::vector<std::string> args(argv + 1, argv + argc);
  return sheetkit::view::RunSheetview(io, args);
}

/*
 * Sets up how running out of memory ends, then runs RunSheetdump.
 */
#include "sheetdump.h"

int main(int argc, char** argv) {
  sheetkit::IoState io;
  sheetkit::EndOnOutOfMemory(io, sheetkit::dump::kProgramName);
  return sheetkit::dump::RunSheetdump(io, argc, argv);
}

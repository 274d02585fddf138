// DRUV, the symbol generator: turns a component description into the library
// source of one schematic symbol per device.
#include "device.h"

int main(int argc, char** argv) {
  sheetkit::sym::TextFiles files;
  sheetkit::EndOnOutOfMemory(files.Io, sheetkit::sym::kProgramName);
  return sheetkit::sym::RunDruv(files, argc, argv);
}

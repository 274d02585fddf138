#include "sheetdump.h"

int main(int argc, char** argv) {
  sheetkit::IoState io;
  return sheetkit::dump::RunSheetdump(io, argc, argv);
}

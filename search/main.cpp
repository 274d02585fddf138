// wux search_word: the reference and component search.
#include <string>
#include <vector>

#include "pfile.h"
#include "wux.h"

int main(int argc, char** argv) {
  sheetkit::IoState io;
  sheetkit::EndOnOutOfMemory(io, sheetkit::wux::kProgramName);
  std::vector<std::string> args(argv + 1, argv + argc);
  return sheetkit::wux::RunSearch(io, args);
}

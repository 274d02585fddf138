// kalvo [/D]: gives every module port of the design in the current directory
// its page tie; with /D only removes the ties.
#include <string>
#include <vector>

#include "kalvo.h"
#include "texts.h"

int main(int argc, char** argv) {
  sheetkit::kalvo::KalvoState state;
  sheetkit::EndOnOutOfMemory(state.Io, sheetkit::kalvo::kProgramName);
  std::vector<std::string> args(argv + 1, argv + argc);
  return sheetkit::kalvo::RunKalvo(state, args);
}

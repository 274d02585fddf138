// Running library and program code inside a test: the program's ending
// throws `Ended` instead of leaving the process, and the console output is
// kept in a string, byte for byte what the program would have printed.
#pragma once

#include <string>

#include "pfile.h"

namespace sheetkit::test {

// Thrown where the program would have ended, with its exit code.
struct Ended {
  int code;
};

[[noreturn]] inline void ThrowEnd(int code) { throw Ended{code}; }

// An IoState whose failures throw Ended and whose console text lands in
// `out`. Kept whole, so that `io.Capture` points into the same object.
struct CapturedIo {
  std::string out;
  IoState io;
  CapturedIo() {
    io.End = ThrowEnd;
    io.Capture = &out;
  }
  CapturedIo(const CapturedIo&) = delete;
  CapturedIo& operator=(const CapturedIo&) = delete;
};

}  // namespace sheetkit::test

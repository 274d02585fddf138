// The console side of the Windows platform unit. The C runtime opens standard
// input and output in text mode: it would turn every LF written into CR LF,
// drop the CR of CR LF read and end the input at a Ctrl-Z. The programs
// write their own CR LF and read their input byte by byte, so both streams
// are put into binary mode before main runs.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace sheetkit::platform {

namespace {

struct BinaryConsole {
  BinaryConsole() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
  }
};

const BinaryConsole kBinaryConsole;

}  // namespace

}  // namespace sheetkit::platform

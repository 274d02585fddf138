#include "textfile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace sheetkit::sym {

namespace {

// An error number the report can show in two hexadecimal digits and the
// process can return; anything else becomes the generic code.
int ErrorCode(int system_error, int generic_code) {
  if (system_error <= 0 || system_error > 0xFF) return generic_code;
  return system_error;
}

// A full disk is one failure whatever the system calls it: a short write, or
// "no space left on device".
int WriteErrorCode(int system_error) {
  if (system_error == ENOSPC) return kWriteFailedCode;
  return ErrorCode(system_error, kWriteFailedCode);
}

// Reads the next block of the input into its buffer. Returns 0, or the error
// number of a failed read.
int FillBuffer(TextInput& input) {
  input.pos = 0;
  input.limit = 0;
  if (input.exhausted) return 0;
  if (input.handle == nullptr) {
    std::size_t n = std::min(input.memory.size(), kTextBufferSize);
    std::memcpy(input.buffer.data(), input.memory.data(), n);
    input.memory.remove_prefix(n);
    input.limit = n;
  } else {
    errno = 0;
    input.limit = std::fread(input.buffer.data(), 1, kTextBufferSize, input.handle);
    if (input.limit < kTextBufferSize && std::ferror(input.handle)) {
      return ErrorCode(errno, kReadFailedCode);
    }
  }
  if (input.limit == 0) input.exhausted = true;
  return 0;
}

// Writes the buffered bytes of the output. Returns 0, or the error number.
int FlushBuffer(TextOutput& output) {
  if (output.used == 0) return 0;
  errno = 0;
  std::size_t put = std::fwrite(output.buffer.data(), 1, output.used, output.handle);
  if (put != output.used) return WriteErrorCode(errno);
  output.used = 0;
  return 0;
}

void CloseInput(TextInput& input) {
  if (input.handle != nullptr) std::fclose(input.handle);
  input.handle = nullptr;
  input.exhausted = true;
  input.pos = input.limit = 0;
}

// Closes the output without writing what is still buffered.
void DiscardOutput(TextOutput& output) {
  if (output.handle != nullptr) std::fclose(output.handle);
  output.handle = nullptr;
  output.used = 0;
}

// Writes what is buffered and closes the output. Returns 0, or the error
// number; the output is closed either way.
int FinishOutput(TextOutput& output) {
  if (output.handle == nullptr) return 0;
  int code = FlushBuffer(output);
  if (code != 0) {
    DiscardOutput(output);
    return code;
  }
  errno = 0;
  int closed = std::fclose(output.handle);
  output.handle = nullptr;
  return closed == 0 ? 0 : WriteErrorCode(errno);
}

[[noreturn]] void FailInput(TextFiles& files, int code) {
  EndRun(files, IoErrorReport(code, files.input.name), code);
}

[[noreturn]] void FailOutput(TextFiles& files, int code) {
  DiscardOutput(files.output);
  EndRun(files, IoErrorReport(code, files.output.name), code);
}

// The next byte of the input without taking it, or -1 when none is left.
int PeekByte(TextFiles& files) {
  TextInput& input = files.input;
  if (input.pos == input.limit) {
    if (int code = FillBuffer(input); code != 0) FailInput(files, code);
    if (input.limit == 0) return -1;
  }
  return static_cast<unsigned char>(input.buffer[input.pos]);
}

// Adds the characters [begin, end) of a line to what is kept of it, as far as
// the line's capacity allows.
void KeepLinePart(std::array<char, kRawLineCapacity>& chars, std::size_t& length, const char* begin,
                  const char* end) {
  std::size_t n = std::min(static_cast<std::size_t>(end - begin), chars.size() - length);
  std::memcpy(chars.data() + length, begin, n);
  length += n;
}

// The input is at its end: what stands in the block after the current byte
// is never read, so none of it is left to read.
void EndInput(TextInput& input) {
  input.at_end = true;
  input.limit = input.pos;
}

// Takes note of what ended a line. An LF after a CR belongs to it: it is
// passed over at once when it stands in the buffer, else at the next line
// (the CR was then the block's last byte, so none is left in the block).
void EndLine(TextInput& input, char stop) {
  if (stop == kCtrlZ) EndInput(input);
  if (stop != '\r') return;
  if (input.pos == input.limit) {
    input.after_cr = true;
  } else if (input.buffer[input.pos] == '\n') {
    ++input.pos;
  }
}

}  // namespace

void WriteConsole(const Console& console, std::string_view text) {
  // Standard output is written straight through the system, one write for
  // the whole text; nothing else writes to its stream, so that holds nothing
  // that could come after. Another stream (a harness's file) goes through
  // stdio and is flushed.
  if (console.stream == stdout) {
    static_cast<void>(platform::WriteStandardOutput(text.data(), text.size()));
    return;
  }
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), console.stream);
  std::fflush(console.stream);
}

void PrepareConsole() { platform::PrepareConsole(); }

TextFiles::~TextFiles() {
  CloseInput(input);
  DiscardOutput(output);
}

void EndRun(TextFiles& files, std::string_view message, int exit_code) {
  WriteConsole(files.console, message);
  if (int code = FinishOutput(files.output); code != 0) {
    WriteConsole(files.console, IoErrorReport(code, files.output.name));
    exit_code = code;
  }
  CloseInput(files.input);
  if (files.end_hook != nullptr) files.end_hook(exit_code);
  std::exit(exit_code);
}

std::string IoErrorReport(int error_code, std::string_view name) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string report(kIoErrorText);
  report += kHexDigits[(error_code >> 4) & 0xF];
  report += kHexDigits[error_code & 0xF];
  report += ' ';
  report += name;
  return report;
}

bool OpenInput(TextInput& input, std::string name) {
  input = TextInput{};
  input.name = std::move(name);
  input.handle = std::fopen(input.name.c_str(), "rb");
  if (input.handle == nullptr) return false;
  std::setvbuf(input.handle, nullptr, _IONBF, 0);
  if (FillBuffer(input) != 0) {
    CloseInput(input);
    return false;
  }
  return true;
}

void OpenInputBytes(TextInput& input, std::string_view bytes, std::string name) {
  input = TextInput{};
  input.name = std::move(name);
  input.memory = bytes;
}

bool CreateOutput(TextOutput& output, std::string name) {
  output = TextOutput{};
  output.name = std::move(name);
  output.handle = std::fopen(output.name.c_str(), "wb");
  if (output.handle == nullptr) return false;
  std::setvbuf(output.handle, nullptr, _IONBF, 0);
  return true;
}

bool NextRawLine(TextFiles& files, std::array<char, kRawLineCapacity>& spill, std::string_view& line) {
  TextInput& input = files.input;
  line = {};
  if (!StartRawLine(files)) return false;
  // The line is taken a buffer's worth at a time: up to its end, or up to the
  // buffer's end and on in the next block. The end of the file ends it like a
  // line end, and the next call then finds the input at its end. A line that
  // lies in one block is handed out where it stands; one that goes on into the
  // next block is gathered in `spill`.
  std::size_t kept = 0;
  bool spilled = false;
  while (PeekByte(files) >= 0) {
    const char* begin = input.buffer.data() + input.pos;
    const char* end = input.buffer.data() + input.limit;
    const char* stop = FindLineStop(begin, end);
    input.pos = static_cast<std::size_t>(stop - input.buffer.data());
    if (stop == end || spilled) {
      KeepLinePart(spill, kept, begin, stop);
      spilled = true;
      line = std::string_view(spill.data(), kept);
      if (stop == end) continue;
    } else {
      line = std::string_view(begin, std::min<std::size_t>(static_cast<std::size_t>(stop - begin), spill.size()));
    }
    ++input.pos;
    EndLine(input, *stop);
    return true;
  }
  return true;
}

bool StartRawLineAtEdge(TextFiles& files) {
  TextInput& input = files.input;
  if (input.at_end) return false;
  int c = PeekByte(files);
  if (input.after_cr) {
    input.after_cr = false;
    if (c == '\n') {
      ++input.pos;
      c = PeekByte(files);
    }
  }
  if (c < 0 || c == kCtrlZ) {
    EndInput(input);
    return false;
  }
  return true;
}

bool MoreLine(TextFiles& files) { return PeekByte(files) >= 0; }

void EndLineAfterStop(TextFiles& files, char stop) { EndLine(files.input, stop); }

bool ReadRawLine(TextFiles& files, std::array<char, kRawLineCapacity>& chars, std::size_t& length) {
  std::string_view line;
  bool read = NextRawLine(files, chars, line);
  if (line.data() != chars.data()) std::copy(line.begin(), line.end(), chars.begin());
  length = line.size();
  return read;
}

void WriteOutputBlocks(TextFiles& files, std::string_view text) {
  TextOutput& output = files.output;
  while (!text.empty()) {
    if (output.used == output.buffer.size()) {
      if (int code = FlushBuffer(output); code != 0) FailOutput(files, code);
    }
    std::size_t n = std::min(text.size(), output.buffer.size() - output.used);
    std::memcpy(output.buffer.data() + output.used, text.data(), n);
    output.used += n;
    text.remove_prefix(n);
  }
}

void WriteOutputNumber(TextFiles& files, unsigned value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  WriteOutput(files, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void CloseFiles(TextFiles& files) {
  CloseInput(files.input);
  if (int code = FinishOutput(files.output); code != 0) FailOutput(files, code);
}

}  // namespace sheetkit::sym

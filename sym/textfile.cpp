#include "textfile.h"

#include <algorithm>
#include <charconv>

#include "ioreport.h"

namespace sheetkit::sym {

namespace {

// The exit code of a failure: its report's code, or `generic` when that does
// not fit in two hexadecimal digits.
int ExitCode(int code, int generic) { return code > 0 && code <= 0xFF ? code : generic; }

void CloseInput(TextInput& input) {
  if (input.handle != platform::kNoHandle) platform::CloseFileHandle(input.handle);
  input.handle = platform::kNoHandle;
  input.at_end = true;
  input.pos = input.limit = 0;
}

// Closes the output without writing what is still buffered.
void DiscardOutput(TextOutput& output) {
  if (output.handle != platform::kNoHandle) platform::CloseFileHandle(output.handle);
  output.handle = platform::kNoHandle;
  output.used = 0;
}

// Writes the buffered bytes of the output. Returns 0, or the code of the
// failure.
int FlushOutput(TextOutput& output) {
  std::size_t done = 0;
  while (done < output.used) {
    std::size_t put = 0;
    int error = platform::WriteSome(output.handle, output.buffer.data() + done, output.used - done, &put);
    if (error != 0) return ExitCode(IoErrorCode(error), kWriteFailedCode);
    if (put == 0) return kDiskFullCode;
    done += put;
  }
  output.used = 0;
  return 0;
}

// Writes what is buffered and closes the output. Returns 0, or the code of
// the failure; the output is closed either way.
int FinishOutput(TextOutput& output) {
  if (output.handle == platform::kNoHandle) return 0;
  int code = FlushOutput(output);
  int closed = platform::CloseFileHandle(output.handle);
  output.handle = platform::kNoHandle;
  output.used = 0;
  if (code == 0 && closed != 0) code = ExitCode(IoErrorCode(closed), kWriteFailedCode);
  return code;
}

[[noreturn]] void FailOutput(TextFiles& files, int code) {
  DiscardOutput(files.output);
  FailRun(files, IoErrorReport(code, ConsoleName(files.io, files.output.name)), code);
}

}  // namespace

TextFiles::~TextFiles() {
  CloseInput(input);
  DiscardOutput(output);
}

void FailRun(TextFiles& files, std::string_view message, int exit_code) {
  std::string text(message);
  if (int code = FinishOutput(files.output); code != 0) {
    text += IoErrorReport(code, ConsoleName(files.io, files.output.name));
    exit_code = code;
  }
  CloseInput(files.input);
  Fail(files.io, text, exit_code);
}

bool OpenInput(TextInput& input, std::string name) {
  input = TextInput{};
  input.name = std::move(name);
  return platform::OpenRegularFile(input.name, &input.handle) == 0;
}

void OpenInputBytes(TextInput& input, std::string_view bytes, std::string name) {
  input = TextInput{};
  input.name = std::move(name);
  input.memory = bytes;
}

Created CreateOutput(TextFiles& files, std::string name) {
  TextOutput& output = files.output;
  output = TextOutput{};
  output.name = std::move(name);
  if (platform::OpenForWriting(output.name, &output.handle) != 0) return Created::kNot;
  // The file is looked at through both open handles before it is emptied,
  // so that no name can change between the look and the emptying. An output
  // without an identity of its own (a device, on some systems) is no regular
  // file, so it is not the description.
  Created created = Created::kYes;
  if (files.input.handle != platform::kNoHandle) {
    platform::FileIdentity in;
    platform::FileIdentity out;
    if (platform::IdentityOfOpen(files.input.handle, &in) == 0 &&
        platform::IdentityOfOpen(output.handle, &out) == 0 && in == out) {
      created = Created::kIsTheInput;
    }
  }
  if (created == Created::kYes && platform::EmptyFile(output.handle) != 0) created = Created::kNot;
  if (created != Created::kYes) DiscardOutput(output);
  return created;
}

bool ReadBlock(TextFiles& files) {
  TextInput& input = files.input;
  input.pos = 0;
  input.limit = 0;
  if (input.handle == platform::kNoHandle) {
    input.limit = input.memory.copy(input.buffer.data(), input.buffer.size());
    input.memory.remove_prefix(input.limit);
  } else if (int error = platform::ReadSome(input.handle, input.buffer.data(), input.buffer.size(), &input.limit);
             error != 0) {
    int code = ExitCode(IoErrorCode(error), kReadFailedCode);
    FailRun(files, IoErrorReport(code, ConsoleName(files.io, input.name)), code);
  }
  return input.limit > 0;
}

void WriteOutputBlocks(TextFiles& files, std::string_view text) {
  TextOutput& output = files.output;
  while (!text.empty()) {
    if (output.used == output.buffer.size()) {
      if (int code = FlushOutput(output); code != 0) FailOutput(files, code);
    }
    std::size_t n = text.copy(output.buffer.data() + output.used, output.buffer.size() - output.used);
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
  if (int code = FinishOutput(files.output); code != 0) {
    FailRun(files, IoErrorReport(code, ConsoleName(files.io, files.output.name)), code);
  }
}

}  // namespace sheetkit::sym

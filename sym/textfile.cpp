#include "textfile.h"

#include <algorithm>

#include "ioreport.h"

namespace sheetkit::sym {

namespace {

// The exit code of a failure: its report's code, or `generic` when that does
// not fit in two hexadecimal digits.
int ExitCode(int code, int generic) { return code > 0 && code <= 0xFF ? code : generic; }

void CloseInput(TextInput& input) {
  if (input.Handle != platform::kNoHandle) platform::CloseFileHandle(input.Handle);
  input.Handle = platform::kNoHandle;
  input.AtEnd = true;
  input.Pos = input.Limit = 0;
}

// Closes the output without writing what is still buffered.
void DiscardOutput(TextOutput& output) {
  if (output.Handle != platform::kNoHandle) platform::CloseFileHandle(output.Handle);
  output.Handle = platform::kNoHandle;
  output.Used = 0;
}

// Writes the buffered bytes of the output. Returns 0, or the code of the
// failure.
int FlushOutput(TextOutput& output) {
  std::size_t done = 0;
  while (done < output.Used) {
    std::size_t put = 0;
    int error = platform::WriteSome(output.Handle, output.Buffer.data() + done, output.Used - done, &put);
    if (error != 0) return ExitCode(IoErrorCode(error), kWriteFailedCode);
    if (put == 0) return kDiskFullCode;
    done += put;
  }
  output.Used = 0;
  return 0;
}

// Writes what is buffered and closes the output. Returns 0, or the code of
// the failure; the output is closed either way.
int FinishOutput(TextOutput& output) {
  if (output.Handle == platform::kNoHandle) return 0;
  int code = FlushOutput(output);
  int closed = platform::CloseFileHandle(output.Handle);
  output.Handle = platform::kNoHandle;
  output.Used = 0;
  if (code == 0 && closed != 0) code = ExitCode(IoErrorCode(closed), kWriteFailedCode);
  return code;
}

[[noreturn]] void FailOutput(TextFiles& files, int code) {
  DiscardOutput(files.Output);
  FailRun(files, IoErrorReport(code, ConsoleName(files.Io, files.Output.Name)), code);
}

}  // namespace

TextFiles::~TextFiles() {
  CloseInput(Input);
  DiscardOutput(Output);
}

void FailRun(TextFiles& files, std::string_view message, int exit_code) {
  std::string text(message);
  if (int code = FinishOutput(files.Output); code != 0) {
    text += IoErrorReport(code, ConsoleName(files.Io, files.Output.Name));
    exit_code = code;
  }
  CloseInput(files.Input);
  Fail(files.Io, text, exit_code);
}

bool OpenInput(TextInput& input, std::string name) {
  input = TextInput{};
  input.Name = std::move(name);
  return platform::OpenRegularFile(input.Name, &input.Handle) == 0;
}

void OpenInputBytes(TextInput& input, std::string_view bytes, std::string name) {
  input = TextInput{};
  input.Name = std::move(name);
  input.Memory = bytes;
}

Created CreateOutput(TextFiles& files, std::string name) {
  TextOutput& output = files.Output;
  output = TextOutput{};
  output.Name = std::move(name);
  if (platform::OpenForWriting(output.Name, &output.Handle) != 0) return Created::kNot;
  // The file is looked at through both open handles before it is emptied,
  // so that no name can change between the look and the emptying. An output
  // without an identity of its own (a device, on some systems) is no regular
  // file, so it is not the description.
  Created created = Created::kYes;
  if (files.Input.Handle != platform::kNoHandle) {
    platform::FileIdentity in;
    platform::FileIdentity out;
    if (platform::IdentityOfOpen(files.Input.Handle, &in) == 0 &&
        platform::IdentityOfOpen(output.Handle, &out) == 0 && in == out) {
      created = Created::kIsTheInput;
    }
  }
  if (created == Created::kYes && platform::EmptyFile(output.Handle) != 0) created = Created::kNot;
  if (created != Created::kYes) DiscardOutput(output);
  return created;
}

bool ReadBlock(TextFiles& files) {
  TextInput& input = files.Input;
  input.Pos = 0;
  input.Limit = 0;
  if (input.Handle == platform::kNoHandle) {
    input.Limit = input.Memory.copy(input.Buffer.data(), input.Buffer.size());
    input.Memory.remove_prefix(input.Limit);
  } else if (int error = platform::ReadSome(input.Handle, input.Buffer.data(), input.Buffer.size(), &input.Limit);
             error != 0) {
    int code = ExitCode(IoErrorCode(error), kReadFailedCode);
    FailRun(files, IoErrorReport(code, ConsoleName(files.Io, input.Name)), code);
  }
  return input.Limit > 0;
}

void WriteOutputBlocks(TextFiles& files, std::string_view text) {
  TextOutput& output = files.Output;
  while (!text.empty()) {
    if (output.Used == output.Buffer.size()) {
      if (int code = FlushOutput(output); code != 0) FailOutput(files, code);
    }
    std::size_t n = text.copy(output.Buffer.data() + output.Used, output.Buffer.size() - output.Used);
    output.Used += n;
    text.remove_prefix(n);
  }
}

void CloseFiles(TextFiles& files) {
  CloseInput(files.Input);
  if (int code = FinishOutput(files.Output); code != 0) {
    FailRun(files, IoErrorReport(code, ConsoleName(files.Io, files.Output.Name)), code);
  }
}

}  // namespace sheetkit::sym

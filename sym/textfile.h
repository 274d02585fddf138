// DRUV's contact with the world outside memory: the description it reads, the
// library source it writes, and how a run that fails leaves them.
//
// Both files go through the platform unit of lib/, in blocks of
// kTextBufferSize bytes through buffers of our own. The console, the I/O
// error report and the ending of a run are the library's (lib/pfile), as for
// every program: a run that fails ends through Fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "pfile.h"
#include "platform.h"

namespace sheetkit::sym {

inline constexpr std::size_t kTextBufferSize = 8192;

// Exit codes of a failed read or write whose error number does not fit the
// report's two digits.
inline constexpr int kReadFailedCode = 100;
inline constexpr int kWriteFailedCode = 101;

// Every line DRUV writes, on the console and in the library source, ends so.
inline constexpr std::string_view kLineEnd = "\r\n";

// The description: a file read block by block, or bytes already in memory
// (for harnesses). `name` is the name the I/O error report gives.
struct TextInput {
  platform::FileHandle Handle = platform::kNoHandle;
  std::string Name;
  std::string_view Memory;  // the unread rest, when the input lives in memory
  std::array<char, kTextBufferSize> Buffer{};
  std::size_t Pos = 0;
  std::size_t Limit = 0;
  bool AtEnd = false;  // the end of the file or a Ctrl-Z was met
};

// The library source being written.
struct TextOutput {
  platform::FileHandle Handle = platform::kNoHandle;
  std::string Name;
  std::array<char, kTextBufferSize> Buffer{};
  std::size_t Used = 0;
};

// Everything one run of DRUV holds outside memory. The destructor closes what is
// still open, without a word, for runs that a harness's io.End unwound. A
// failing console is never an error of the run (BeginFileWork from the start).
struct TextFiles {
  IoState Io;
  TextInput Input;
  TextOutput Output;

  TextFiles() = default;
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles();
};

// A failed run: closes the output (keeping all that was written to it) and
// the input, then Fail with `message` and `exit_code`. When the output's
// last block cannot be written, the I/O error report follows the message and
// its code becomes the exit code.
[[noreturn]] void FailRun(TextFiles& files, std::string_view message, int exit_code);

// Opens the description, which must be a regular file. False when it cannot
// be opened; nothing is left open then.
bool OpenInput(TextInput& input, std::string name);
// Makes the input read `bytes`, which must outlive the run.
void OpenInputBytes(TextInput& input, std::string_view bytes, std::string name);

enum class Created { kYes, kNot, kIsTheInput };
// Creates the library source, or empties it when it exists. kIsTheInput,
// with the file untouched, when the name leads to the open description
// itself (a link to it); kNot when it cannot be created.
Created CreateOutput(TextFiles& files, std::string name);

// Reads the next block of the input into its buffer when none of the last is
// left. False at the end of the file; a read failure ends the run with the
// I/O error report.
bool ReadBlock(TextFiles& files);
inline bool FillInput(TextFiles& files) { return files.Input.Pos < files.Input.Limit || ReadBlock(files); }
// The next byte of the input without taking it, or -1 at the end of the file.
inline int PeekByte(TextFiles& files) {
  TextInput& input = files.Input;
  if (input.Pos == input.Limit && !ReadBlock(files)) return -1;
  return static_cast<unsigned char>(input.Buffer[input.Pos]);
}

// Appends to the library source; a failed write ends the run with the I/O
// error report.
void WriteOutputBlocks(TextFiles& files, std::string_view text);
inline void WriteOutput(TextFiles& files, std::string_view text) {
  TextOutput& output = files.Output;
  if (text.size() <= output.Buffer.size() - output.Used) {
    text.copy(output.Buffer.data() + output.Used, text.size());
    output.Used += text.size();
  } else {
    WriteOutputBlocks(files, text);
  }
}

// Writes the rest of the output and closes both files; a failure ends the run
// with the I/O error report.
void CloseFiles(TextFiles& files);

}  // namespace sheetkit::sym

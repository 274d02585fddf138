// DRUV's contact with the world outside memory: the console, the description it
// reads, the library source it writes, and the one place where a run ends early.
//
// Files are handled through <cstdio> alone, so that the unit builds unchanged
// wherever the C++ standard library exists; only the console needs the
// system, through the platform unit of lib/ (its one link to lib/):
// PrepareConsole, and the writes to standard output, which go to the system
// whole, one call each, with no stdio buffer between. Both files are opened in binary mode and moved in
// blocks of kTextBufferSize bytes through buffers of our own; the stdio streams
// themselves are unbuffered, so the system sees whole blocks, never single
// characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sheetkit::sym {

inline constexpr std::size_t kTextBufferSize = 8192;
// The longest physical line the description reader is handed; the rest of a
// longer line is passed over.
inline constexpr std::size_t kRawLineCapacity = 255;
inline constexpr char kCtrlZ = 0x1A;  // ends the input wherever it stands
// Bytes an array holds past its counted size, so that code which moves 16
// bytes at a time may load or store a whole block at any place in it; they are
// initialised with the rest and never count as data.
inline constexpr std::size_t kWideSlack = 16;

// Error numbers of the I/O error report when the system gives none of its own:
// a read that failed, and a write that failed or came up short (a full disk).
inline constexpr int kReadFailedCode = 100;
inline constexpr int kWriteFailedCode = 101;

inline constexpr std::string_view kIoErrorText = "\r\nI/O error ";
// Every line DRUV writes, on the console and in the library source, ends so.
inline constexpr std::string_view kLineEnd = "\r\n";

// Standard output; every write is flushed at once, so that what the user sees
// is never held back. A failing console is not an error of the run.
struct Console {
  std::FILE* stream = stdout;
};
void WriteConsole(const Console& console, std::string_view text);

// Readies the process before any file is opened. A console that nobody reads
// does not end the run: SIGPIPE is ignored, so a write to it merely fails.
// Standard input, output and error that the caller closed are held open on the
// null device, so that neither file of the run can get one of their numbers
// and receive what is meant for the console. On Windows, standard output
// passes bytes unchanged (no text mode). All of it is the platform unit's
// PrepareConsole.
void PrepareConsole();

// The description: a file read block by block, or bytes already in memory
// (for harnesses). `name` is the name the I/O error report gives.
struct TextInput {
  std::FILE* handle = nullptr;
  std::string name;
  std::string_view memory;  // the unread rest, when the input lives in memory
  // kTextBufferSize bytes are read at a time; the slack after them lets a
  // 16-byte load start at any byte of the block.
  std::array<char, kTextBufferSize + kWideSlack> buffer{};
  std::size_t pos = 0;
  std::size_t limit = 0;
  bool exhausted = false;     // no byte is left to read
  bool at_end = false;        // the end of the input was met (end of file or Ctrl-Z)
  bool after_cr = false;      // the last line ended in CR: an LF next belongs to it
  // While either of the last two is set, pos == limit: no byte is left in the
  // block, so a reader that looks for a whole line in the block needs to
  // check neither.
};

// The library source being written.
struct TextOutput {
  std::FILE* handle = nullptr;
  std::string name;
  std::array<char, kTextBufferSize> buffer{};
  std::size_t used = 0;
};

// How a run ends early, given its exit code. Unset, the process exits; a test or
// fuzz harness sets a function that throws, so that the run unwinds instead. The
// hook is called only after the message is out and both files are closed.
using EndHook = void (*)(int exit_code);

// Everything one run of DRUV holds outside memory. The destructor closes what is
// still open, without a word, for runs that a hook unwound.
struct TextFiles {
  Console console;
  TextInput input;
  TextOutput output;
  EndHook end_hook = nullptr;

  TextFiles() = default;
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles();
};

// The one failure path of DRUV: writes `message` to the console, closes the
// output (keeping all that was written to it) and the input, and ends the run
// with `exit_code`. When the output's last block cannot be written, the I/O
// error report follows the message and its error number becomes the exit code.
[[noreturn]] void EndRun(TextFiles& files, std::string_view message, int exit_code);

// The I/O error report for file `name`: "\r\nI/O error ", the error number in
// two upper-case hexadecimal digits, a blank and the name. A read or write
// failure ends the run with this report and the error number as exit code.
std::string IoErrorReport(int error_code, std::string_view name);

// Opens the description for reading and reads its first block, so that a name
// that opens but cannot be read (a directory) counts as not opened. False when
// it cannot be opened or read; nothing is left open then.
bool OpenInput(TextInput& input, std::string name);
// Makes the input read `bytes`, which must outlive the run.
void OpenInputBytes(TextInput& input, std::string_view bytes, std::string name);
// Creates the library source, or empties it when it exists. False when it
// cannot be created.
bool CreateOutput(TextOutput& output, std::string name);

// Reads the next physical line: its first kRawLineCapacity characters go to
// `chars`, their count to `length`. A line ends at LF, at CR LF or at a lone CR.
// False, with nothing read, once the input is at its end: the end of the file
// or a Ctrl-Z, wherever it stands. A read failure ends the run with the I/O error report.
bool ReadRawLine(TextFiles& files, std::array<char, kRawLineCapacity>& chars, std::size_t& length);

// The same, without a copy where it can be spared: `line` is the part of the
// input buffer that holds the line, valid until the next read, or (for a line
// that goes on into the next block) the part of `spill` it was gathered in.
bool NextRawLine(TextFiles& files, std::array<char, kRawLineCapacity>& spill, std::string_view& line);

// The pieces of the line scan that are not worth inlining. StartRawLine readies
// the next line and is false, with nothing read, once the input is at its end.
// MoreLine reads the next block for a line that runs on past the buffer's end;
// false at the end of the file, which ends the line. FinishRawLine takes the
// byte `stop` that ended the line (LF, CR or Ctrl-Z) in the buffer.
// StartRawLine and FinishRawLine keep their common case inline: a line that
// starts within the buffer with no CR before it to settle, and a line that ends
// in LF, or in CR LF with both in the buffer.
bool StartRawLineAtEdge(TextFiles& files);
void EndLineAfterStop(TextFiles& files, char stop);
inline bool StartRawLine(TextFiles& files) {
  const TextInput& input = files.input;
  if (!input.at_end && !input.after_cr && input.pos < input.limit && input.buffer[input.pos] != kCtrlZ) {
    return true;
  }
  return StartRawLineAtEdge(files);
}
inline void FinishRawLine(TextFiles& files, const char* stop) {
  TextInput& input = files.input;
  input.pos = static_cast<std::size_t>(stop - input.buffer.data()) + 1;
  if (*stop == '\n') return;
  // CR LF, the usual line end, when both stand in the buffer.
  if (*stop == '\r' && input.pos < input.limit && input.buffer[input.pos] == '\n') {
    ++input.pos;
    return;
  }
  EndLineAfterStop(files, *stop);
}
bool MoreLine(TextFiles& files);

// A byte that ends a line (LF, CR) or the input (Ctrl-Z). All three lie below
// the first printable character, so one comparison passes over nearly every
// byte.
inline bool IsLineStop(unsigned char c) { return c <= kCtrlZ && (c == '\n' || c == '\r' || c == kCtrlZ); }

// The first byte in [begin, end) that ends a line or the input, or `end`.
inline const char* FindLineStop(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (IsLineStop(static_cast<unsigned char>(*p))) return p;
  }
  return end;
}

// Reads the physical line that StartRawLine began, as NextRawLine does, but
// hands its characters from input.pos on to `keep` where they stand in the
// input buffer, so that the caller works on them in the same pass that looks
// for the line's end. `room` is how many of the line's first kRawLineCapacity
// characters are still to be taken: all of them, unless the caller took the
// ones before input.pos itself. `keep(begin, end)` takes characters from
// `begin` on, up to `end` or the first byte that ends a line, and returns
// where it stopped; it is called once per input block the line touches. The
// rest of a longer line is passed over.
template <typename Keep>
void ScanRawLineRest(TextFiles& files, Keep&& keep, std::size_t room) {
  TextInput& input = files.input;
  do {
    const char* begin = input.buffer.data() + input.pos;
    const char* end = input.buffer.data() + input.limit;
    const char* kept_end = begin + std::min(room, static_cast<std::size_t>(end - begin));
    const char* stop = keep(begin, kept_end);
    room -= static_cast<std::size_t>(stop - begin);
    if (stop == kept_end) stop = FindLineStop(stop, end);
    if (stop != end) {
      FinishRawLine(files, stop);
      return;
    }
    input.pos = input.limit;
  } while (MoreLine(files));
}

// Writes the full output buffer and then puts `text` into it, block by block;
// a failed write ends the run with the I/O error report.
void WriteOutputBlocks(TextFiles& files, std::string_view text);

// Appends to the library source; a failed write ends the run with the I/O error
// report. The output is written a few characters at a time, so the common case
// of room in the buffer stays inline.
inline void WriteOutput(TextFiles& files, std::string_view text) {
  TextOutput& output = files.output;
  if (output.used <= output.buffer.size() && text.size() <= output.buffer.size() - output.used) {
    std::copy_n(text.data(), text.size(), output.buffer.data() + output.used);
    output.used += text.size();
  } else {
    WriteOutputBlocks(files, text);
  }
}
// For writers that put text straight into the output buffer: the free part of
// the buffer when it has room for `size` bytes, else nullptr (then the text
// goes through WriteOutput). TakeOutputRoom counts the bytes put there.
inline char* OutputRoom(TextOutput& output, std::size_t size) {
  if (output.used > output.buffer.size() || size > output.buffer.size() - output.used) return nullptr;
  return output.buffer.data() + output.used;
}
inline void TakeOutputRoom(TextOutput& output, std::size_t count) { output.used += count; }
// The same for one character and for a number in decimal.
inline void WriteOutputChar(TextFiles& files, char c) {
  TextOutput& output = files.output;
  if (output.used < output.buffer.size()) {
    output.buffer[output.used++] = c;
  } else {
    WriteOutputBlocks(files, std::string_view(&c, 1));
  }
}
void WriteOutputNumber(TextFiles& files, unsigned value);

// Writes the rest of the output and closes both files; a failure ends the run
// with the I/O error report.
void CloseFiles(TextFiles& files);

}  // namespace sheetkit::sym

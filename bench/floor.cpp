// floor: the file work a program cannot avoid, and nothing else.
//
//   floor kalvo <list>     read every sheet, read it again and write it to its
//                          ".tie" file, put them all on stable storage at once
//                          (syncfs of the design's file system), then per
//                          sheet erase the ".bak", rename the sheet to ".bak"
//                          and the ".tie" to the sheet, and fsync the
//                          directory
//   floor tamek <list>     open, read and write 338 bytes in place per sheet
//   floor wux <list>       open and read every sheet
//   floor druv <in> <out> <bytes>
//                          read the description, write <bytes> bytes to <out>
//   floor druv-least <in> <out> <bytes> <writes>
//                          the same, and besides the least that any run of
//                          DRUV does with the bytes and the console: every
//                          byte read is upper-cased, every byte written is
//                          copied from them, and <writes> console writes of a
//                          header line's length go to standard output, spread
//                          over the input as the headers are
//
// <list> names the sheets, one a line, in page order. The floor takes the
// names from it instead of from the root sheet's link column: finding the
// sheets is the programs' logic, not file work. Each sheet is read with one
// read call into one buffer of the programs' size; the description is read
// and the output written through buffers of the programs' text buffer size.
// Timed beside each program, the floor shows how much of the program's time
// is its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kSheetBufferSize = 131072;
constexpr std::size_t kTextBufferSize = 8192;
constexpr std::size_t kTitleBlockSize = 338;
constexpr off_t kFirstRecordAt = 32;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::vector<std::string> ReadList(const char* path) {
  std::ifstream in(path);
  if (!in) Die(path);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

// The name with its extension replaced, as the programs derive ".tie" and
// ".bak" names.
std::string WithExtension(const std::string& name, std::string_view extension) {
  std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + std::string(extension);
}

// Opens `name`, reads it with one call into `buffer`, returns the open file
// and the number of bytes read.
int OpenAndRead(const std::string& name, int flags, std::vector<char>& buffer, ssize_t& length) {
  int fd = open(name.c_str(), flags);
  if (fd < 0) Die(name);
  length = read(fd, buffer.data(), buffer.size());
  if (length < 0) Die(name);
  return fd;
}

void Close(int fd, const std::string& name) {
  if (close(fd) != 0) Die(name);
}

void ReadSheet(const std::string& name, std::vector<char>& buffer, ssize_t& length) {
  Close(OpenAndRead(name, O_RDONLY, buffer, length), name);
}

void WriteAll(int fd, const char* data, std::size_t length, const std::string& name) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written <= 0) Die(name);
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

void FloorKalvo(const std::vector<std::string>& sheets) {
  std::vector<char> buffer(kSheetBufferSize);
  ssize_t length = 0;
  for (const std::string& sheet : sheets) ReadSheet(sheet, buffer, length);
  for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
    ReadSheet(*it, buffer, length);
    std::string tie = WithExtension(*it, ".tie");
    int fd = open(tie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) Die(tie);
    WriteAll(fd, buffer.data(), static_cast<std::size_t>(length), tie);
    Close(fd, tie);
  }
  int design = open(".", O_RDONLY | O_DIRECTORY);
  if (design < 0 || syncfs(design) != 0) Die(".");
  Close(design, ".");
  for (const std::string& sheet : sheets) {
    std::string bak = WithExtension(sheet, ".bak");
    unlink(bak.c_str());
    if (rename(sheet.c_str(), bak.c_str()) != 0) Die(sheet);
    std::string tie = WithExtension(sheet, ".tie");
    if (rename(tie.c_str(), sheet.c_str()) != 0) Die(tie);
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) Die(".");
  Close(dir, ".");
}

void FloorTamek(const std::vector<std::string>& sheets) {
  std::vector<char> buffer(kSheetBufferSize);
  ssize_t length = 0;
  for (const std::string& sheet : sheets) {
    int fd = OpenAndRead(sheet, O_RDWR, buffer, length);
    if (length >= kFirstRecordAt + static_cast<ssize_t>(kTitleBlockSize) &&
        pwrite(fd, buffer.data() + kFirstRecordAt, kTitleBlockSize, kFirstRecordAt) !=
            static_cast<ssize_t>(kTitleBlockSize)) {
      Die(sheet);
    }
    Close(fd, sheet);
  }
}

void FloorWux(const std::vector<std::string>& sheets) {
  std::vector<char> buffer(kSheetBufferSize);
  ssize_t length = 0;
  for (const std::string& sheet : sheets) ReadSheet(sheet, buffer, length);
}

void FloorDruv(const std::string& in_name, const std::string& out_name, unsigned long long bytes) {
  std::vector<char> buffer(kTextBufferSize);
  int in = open(in_name.c_str(), O_RDONLY);
  if (in < 0) Die(in_name);
  int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) Die(out_name);
  for (;;) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0) Die(in_name);
    if (got == 0) break;
  }
  while (bytes > 0) {
    std::size_t chunk = bytes < buffer.size() ? static_cast<std::size_t>(bytes) : buffer.size();
    WriteAll(out, buffer.data(), chunk, out_name);
    bytes -= chunk;
  }
  Close(in, in_name);
  Close(out, out_name);
}

// A console line of the length of DRUV's average header echo.
constexpr std::string_view kEchoLine = "DEVICE P123 2 5\r\n";

void LeastDruv(const std::string& in_name, const std::string& out_name, unsigned long long bytes,
               unsigned long long writes) {
  std::vector<char> in_block(kTextBufferSize);
  std::vector<char> out_block(kTextBufferSize);
  int in = open(in_name.c_str(), O_RDONLY);
  if (in < 0) Die(in_name);
  struct stat status;
  if (fstat(in, &status) != 0) Die(in_name);
  const auto in_size = static_cast<unsigned long long>(status.st_size);
  int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) Die(out_name);
  unsigned long long read_so_far = 0, made = 0, written_to_console = 0;
  std::size_t out_used = 0;
  for (;;) {
    ssize_t got = read(in, in_block.data(), in_block.size());
    if (got < 0) Die(in_name);
    if (got == 0) break;
    read_so_far += static_cast<unsigned long long>(got);
    // Byte-wide, so that the compiler takes 16 bytes at a time.
    for (ssize_t i = 0; i < got; ++i) {
      auto c = static_cast<unsigned char>(in_block[i]);
      in_block[i] = static_cast<char>(static_cast<unsigned char>(c - 'a') < 26 ? c - ('a' - 'A') : c);
    }
    // The output and the console writes due once this much has been read.
    const unsigned long long made_due = bytes * read_so_far / in_size;
    const unsigned long long writes_due = writes * read_so_far / in_size;
    for (std::size_t from = 0; made < made_due;) {
      std::size_t chunk = std::min({static_cast<std::size_t>(made_due - made), static_cast<std::size_t>(got) - from,
                                    out_block.size() - out_used});
      std::memcpy(out_block.data() + out_used, in_block.data() + from, chunk);
      out_used += chunk;
      made += chunk;
      from = (from + chunk) % static_cast<std::size_t>(got);
      if (out_used == out_block.size()) {
        WriteAll(out, out_block.data(), out_used, out_name);
        out_used = 0;
      }
    }
    for (; written_to_console < writes_due; ++written_to_console) {
      WriteAll(STDOUT_FILENO, kEchoLine.data(), kEchoLine.size(), "standard output");
    }
  }
  if (out_used > 0) WriteAll(out, out_block.data(), out_used, out_name);
  Close(in, in_name);
  Close(out, out_name);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && mode == "kalvo") {
    FloorKalvo(ReadList(argv[2]));
  } else if (argc == 3 && mode == "tamek") {
    FloorTamek(ReadList(argv[2]));
  } else if (argc == 3 && mode == "wux") {
    FloorWux(ReadList(argv[2]));
  } else if (argc == 5 && mode == "druv") {
    FloorDruv(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  } else if (argc == 6 && mode == "druv-least") {
    LeastDruv(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), std::strtoull(argv[5], nullptr, 10));
  } else {
    std::fputs(
        "usage: floor kalvo|tamek|wux <list> | floor druv <in> <out> <bytes>"
        " | floor druv-least <in> <out> <bytes> <writes>\n",
        stderr);
    return 2;
  }
  return 0;
}

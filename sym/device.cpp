#include "device.h"

#include <array>
#include <cstring>
#include <vector>

#include "helpwords.h"
#include "writer.h"

namespace sheetkit::sym {

namespace {

constexpr std::string_view kPinKinds = "ABHIO";

struct SideKeyword {
  std::string_view keyword;
  Side side;
};
// Each is told by its first letter, and is a prefix of the line.
constexpr SideKeyword kSideKeywords[] = {
    {"LEFT", kLeft}, {"RIGHT", kRight}, {"TOP", kTop}, {"BOTTOM", kBottom}};

// The line and its line end go to the console in one write: the line end is
// put after the line in its own array, which has room for it, and the NUL
// that ends the line is put back afterwards.
void Echo(Reader& reader) {
  char* end = reader.chars.data() + reader.length;
  std::memcpy(end, kLineEnd.data(), kLineEnd.size());
  WriteConsole(reader.files.console, std::string_view(reader.chars.data(), reader.length + kLineEnd.size()));
  *end = '\0';
}

// What the first character of a line in a side section may make it: a pin
// line (with a blank after it), the side line whose keyword starts with it,
// both (B: "B " or "BOTTOM"), or the power line.
enum FirstCharacter : std::uint8_t {
  kStartsNothing = 0,
  kStartsPinLine = 1,
  kStartsSideLine = 2,  // the upper half of the entry: which of kSideKeywords
  kStartsPowerLine = 4,
};
constexpr std::array<std::uint8_t, 256> kFirstCharacters = [] {
  std::array<std::uint8_t, 256> table{};
  for (char kind : kPinKinds) table[static_cast<unsigned char>(kind)] = kStartsPinLine;
  for (std::uint8_t i = 0; i < std::size(kSideKeywords); ++i) {
    table[static_cast<unsigned char>(kSideKeywords[i].keyword.front())] |= kStartsSideLine | (i << 4);
  }
  table[static_cast<unsigned char>(kPowerKeyword.front())] |= kStartsPowerLine;
  return table;
}();
static_assert(kPowerKeyword.front() == kPowerKind);

// The first two characters of the current line. The second is read only
// after a first that is no NUL, so that it lies within the line or is the
// NUL after it.
inline bool SecondIsBlank(const Reader& reader) { return reader.chars[1] == ' '; }

// MatchKeyword for the side keyword `side` of kSideKeywords, each with its
// own keyword, so that each compare is inlined with its length.
bool MatchSideKeyword(Reader& reader, std::size_t side) {
  static_assert(std::size(kSideKeywords) == 4);
  switch (side) {
    case 0:
      return MatchKeyword(reader, kSideKeywords[0].keyword);
    case 1:
      return MatchKeyword(reader, kSideKeywords[1].keyword);
    case 2:
      return MatchKeyword(reader, kSideKeywords[2].keyword);
    default:
      return MatchKeyword(reader, kSideKeywords[3].keyword);
  }
}

// A line of the form "P ...", a power pin line.
bool IsPowerPinLine(const Reader& reader) { return reader.chars[0] == kPowerKind && SecondIsBlank(reader); }

// Looks for the block's header from the current line on, echoing every line it
// looks at and passing over blank ones. False at the end of the input.
bool FindHeader(Reader& reader, DeviceState& device) {
  for (;;) {
    Echo(reader);
    if (AtEndOfInput(reader)) return false;
    if (MatchKeyword(reader, kDeviceKeyword)) {
      device.grid_array = false;
      return true;
    }
    if (MatchKeyword(reader, kPgaKeyword) || MatchKeyword(reader, kBgaKeyword)) {
      device.grid_array = true;
      return true;
    }
    if (!IsBlank(reader)) ReportError(reader, kNoMessage);
    ReadLine(reader);
  }
}

std::uint16_t ReadSize(Reader& reader, std::string_view bad_size) {
  std::uint16_t size = ReadNumber(reader);
  if (size < 1 || size > kMaxSymbolSize) ReportError(reader, bad_size);
  return size;
}

// Pin lines, side lines and blank lines. True when the power line ends the
// section and opens the power section. Which of them a line can be is told by
// its first character (the NUL after the line for a blank one); the end of
// the input, a line of one Ctrl-Z, is none of them and ends the section as
// any other line does. A side line selects its side; the rest of it is
// ignored, so LEFTSIDE selects the left.
bool ReadSideSection(Reader& reader, Layout& layout) {
  for (;;) {
    char first = reader.chars[0];
    if (first == '\0') {
      SkipPosition(layout, reader);
      ReadLine(reader);
      continue;
    }
    std::uint8_t starts = kFirstCharacters[static_cast<unsigned char>(first)];
    if ((starts & kStartsPinLine) != 0 && SecondIsBlank(reader)) {
      reader.cursor = 3;
      PlacePins(layout, reader, first, false);
      continue;
    }
    if ((starts & kStartsSideLine) != 0) {
      std::size_t side = starts >> 4;
      if (!MatchSideKeyword(reader, side)) return false;
      SelectSide(layout, kSideKeywords[side].side);
      ReadLine(reader);
      continue;
    }
    if ((starts & kStartsPowerLine) == 0 || !MatchKeyword(reader, kPowerKeyword)) return false;
    StartPowerSection(layout);
    ReadLine(reader);
    return true;
  }
}

// Power pin lines and blank lines; blank lines leave no position free here.
void ReadPowerSection(Reader& reader, Layout& layout) {
  for (;;) {
    if (reader.chars[0] == '\0') {
      ReadLine(reader);
    } else if (IsPowerPinLine(reader)) {
      reader.cursor = 3;
      PlacePins(layout, reader, kPowerKind, true);
    } else {
      return;
    }
  }
}

}  // namespace

void DeviceLoop(Reader& reader, Layout& layout, DeviceState& device) {
  if (!FindHeader(reader, device)) return;
  device.symbol_name = NextToken<kNameCapacity>(reader, false);
  ExpectSpace(reader);
  std::uint16_t width = ReadSize(reader, kBadXSize);
  ExpectSpace(reader);
  std::uint16_t height = ReadSize(reader, kBadYSize);
  ExpectEndOfLine(reader);
  ReadLine(reader);

  WriteSymbolHeader(reader.files, device.symbol_name, width, height, device.grid_array);
  StartSymbol(layout, width, height);
  if (ReadSideSection(reader, layout)) ReadPowerSection(reader, layout);
  WritePins(reader.files, layout, device.grid_array);
}

void ConvertDescription(TextFiles& files) {
  Reader reader(files);
  Layout layout;
  DeviceState device;
  WritePrefix(files);
  ReadLine(reader);
  do {
    DeviceLoop(reader, layout, device);
  } while (!AtEndOfInput(reader));
  CloseFiles(files);
}

void ConvertBytes(TextFiles& files, std::string_view bytes, const std::string& output_path) {
  OpenInputBytes(files.input, bytes, "description");
  if (!CreateOutput(files.output, output_path)) {
    EndRun(files, std::string(kCouldntCreate) + output_path, 1);
  }
  ConvertDescription(files);
}

int RunDruv(TextFiles& files, int argc, const char* const* argv) {
  PrepareConsole();
  // Answered before any file is opened; as everywhere in DRUV, a console
  // that fails does not change the exit code.
  switch (AskedQuestion(std::vector<std::string>(argv + 1, argv + argc))) {
    case Question::kHelp:
      WriteConsole(files.console, kHelpText);
      return 0;
    case Question::kVersion:
      WriteConsole(files.console, VersionLine(kProgramName, kLineEnd));
      return 0;
    case Question::kNone:
      break;
  }
  WriteConsole(files.console, kBanner);
  WriteConsole(files.console, kCopyright);
  if (argc != 2) EndRun(files, kUsage, 1);
  std::string name = argv[1];
  if (!OpenInput(files.input, name)) EndRun(files, std::string(kCouldntOpen) + name, 1);
  std::string output_name = name + std::string(kOutputExtension);
  if (!CreateOutput(files.output, output_name)) {
    EndRun(files, std::string(kCouldntCreate) + output_name, 1);
  }
  ConvertDescription(files);
  return 0;
}

}  // namespace sheetkit::sym

#include "device.h"

#include <array>
#include <cstring>

#include "writer.h"

namespace sheetkit::sym {

namespace {

constexpr std::string_view kPinKinds = "ABHIO";

struct SideKeyword {
  std::string_view keyword;
  Side side;
};
// Tried in this order; each is a prefix of the line, so LEFTSIDE selects the left.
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

// For each byte, whether it is one of the pin kinds of a side section.
constexpr std::array<bool, 256> kIsPinKind = [] {
  std::array<bool, 256> table{};
  for (char kind : kPinKinds) table[static_cast<unsigned char>(kind)] = true;
  return table;
}();

// A line of the form "<kind> ...", kind one of the pin kinds.
bool IsPinLine(const Reader& reader) {
  return At(reader, 2) == ' ' && kIsPinKind[static_cast<unsigned char>(At(reader, 1))];
}
// The same for power pin lines.
bool IsPowerPinLine(const Reader& reader) { return At(reader, 2) == ' ' && At(reader, 1) == kPowerKind; }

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

// A side line selects its side; the rest of the line is ignored. False when
// the line is none. The first letter tells which keyword it can be.
bool SelectSideLine(Reader& reader, Layout& layout) {
  char first = At(reader, 1);
  for (const SideKeyword& side : kSideKeywords) {
    if (first == side.keyword.front()) {
      if (!MatchKeyword(reader, side.keyword)) return false;
      SelectSide(layout, side.side);
      return true;
    }
  }
  return false;
}

std::uint16_t ReadSize(Reader& reader, std::string_view bad_size) {
  std::uint16_t size = ReadNumber(reader);
  if (size < 1 || size > kMaxSymbolSize) ReportError(reader, bad_size);
  return size;
}

// Pin lines, side lines and blank lines. True when the power line ends the
// section and opens the power section.
bool ReadSideSection(Reader& reader, Layout& layout) {
  for (;;) {
    if (IsBlank(reader)) {
      SkipPosition(layout, reader);
      ReadLine(reader);
      continue;
    }
    if (AtEndOfInput(reader)) return false;
    if (IsPinLine(reader)) {
      reader.cursor = 3;
      PlacePins(layout, reader, At(reader, 1), false);
      continue;
    }
    if (SelectSideLine(reader, layout)) {
      ReadLine(reader);
      continue;
    }
    if (!MatchKeyword(reader, kPowerKeyword)) return false;
    StartPowerSection(layout);
    ReadLine(reader);
    return true;
  }
}

// Power pin lines and blank lines; blank lines leave no position free here.
void ReadPowerSection(Reader& reader, Layout& layout) {
  for (;;) {
    if (IsBlank(reader)) {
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

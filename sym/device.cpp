#include "device.h"

#include <array>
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
constexpr SideKeyword kSideKeywords[] = {
    {"LEFT", kLeft}, {"RIGHT", kRight}, {"TOP", kTop}, {"BOTTOM", kBottom}};

// The line and its line end go to the console in one write.
void Echo(const Reader& reader) {
  std::array<char, kLineCapacity + kLineEnd.size()> text;
  std::string_view line = CurrentLine(reader);
  line.copy(text.data(), line.size());
  kLineEnd.copy(text.data() + line.size(), kLineEnd.size());
  const IoState& io = reader.Files.Io;
  if (ConsoleIsTerminal(io)) {
    ConsoleWrite(reader.Files.Io, ConsoleName(io, line) + std::string(kLineEnd));
    return;
  }
  ConsoleWrite(reader.Files.Io, std::string_view(text.data(), line.size() + kLineEnd.size()));
}

// A line whose first character is one of `kinds` and whose second is a blank.
bool IsPinLine(const Reader& reader, std::string_view kinds) {
  return kinds.find(At(reader, 1)) != std::string_view::npos && At(reader, 2) == ' ';
}

// Looks for the block's header from the current line on, echoing every line it
// looks at and passing over blank ones. False at the end of the input.
bool FindHeader(Reader& reader, DeviceState& device) {
  for (;;) {
    Echo(reader);
    if (AtEndOfInput(reader)) return false;
    if (MatchKeyword(reader, kDeviceKeyword)) {
      device.GridArray = false;
      return true;
    }
    if (MatchKeyword(reader, kPgaKeyword) || MatchKeyword(reader, kBgaKeyword)) {
      device.GridArray = true;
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

// A side line selects its side; the rest of the line is ignored, so LEFTSIDE
// selects the left. False when the line is none.
bool SelectSideLine(Reader& reader, Layout& layout) {
  for (const SideKeyword& side : kSideKeywords) {
    if (MatchKeyword(reader, side.keyword)) {
      SelectSide(layout, side.side);
      return true;
    }
  }
  return false;
}

// Pin lines, side lines and blank lines. True when the power line ends the
// section and opens the power section. The end of the input, a line of one
// Ctrl-Z, is none of them and ends the section as any other line does.
bool ReadSideSection(Reader& reader, Layout& layout) {
  for (;;) {
    if (IsBlank(reader)) {
      SkipPosition(layout, reader);
      ReadLine(reader);
    } else if (IsPinLine(reader, kPinKinds)) {
      reader.Cursor = 3;
      PlacePins(layout, reader, At(reader, 1), false);
    } else if (SelectSideLine(reader, layout)) {
      ReadLine(reader);
    } else if (MatchKeyword(reader, kPowerKeyword)) {
      StartPowerSection(layout);
      ReadLine(reader);
      return true;
    } else {
      return false;
    }
  }
}

// Power pin lines and blank lines; blank lines leave no position free here.
void ReadPowerSection(Reader& reader, Layout& layout) {
  for (;;) {
    if (IsBlank(reader)) {
      ReadLine(reader);
    } else if (IsPinLine(reader, std::string_view(&kPowerKind, 1))) {
      reader.Cursor = 3;
      PlacePins(layout, reader, kPowerKind, true);
    } else {
      return;
    }
  }
}

}  // namespace

void DeviceLoop(Reader& reader, Layout& layout, DeviceState& device) {
  if (!FindHeader(reader, device)) return;
  device.SymbolName = NextToken<kNameCapacity>(reader, false);
  ExpectSpace(reader);
  std::uint16_t width = ReadSize(reader, kBadXSize);
  ExpectSpace(reader);
  std::uint16_t height = ReadSize(reader, kBadYSize);
  ExpectEndOfLine(reader);
  // The header lines go out before the next line is read: a fault that
  // reading finds (a NUL byte) leaves them in the output like any fault
  // further on in the block.
  WriteSymbolHeader(reader.Files, device.SymbolName, width, height, device.GridArray);
  ReadLine(reader);

  StartSymbol(layout, width, height);
  if (ReadSideSection(reader, layout)) ReadPowerSection(reader, layout);
  WritePins(reader.Files, layout, device.GridArray);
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
  OpenInputBytes(files.Input, bytes, "description");
  if (CreateOutput(files, output_path) != Created::kYes) {
    FailRun(files, std::string(kCouldntCreate) + ConsoleName(files.Io, output_path), 1);
  }
  ConvertDescription(files);
}

int RunDruv(TextFiles& files, int argc, const char* const* argv) {
  // As everywhere in DRUV, a console that fails does not change the exit
  // code, from the answers to the questions on.
  BeginFileWork(files.Io);
  switch (AskedQuestion(std::vector<std::string>(argv + 1, argv + argc))) {
    case Question::kHelp:
      ConsoleWrite(files.Io, kHelpText);
      return 0;
    case Question::kVersion:
      ConsoleWrite(files.Io, VersionLine(kProgramName, kLineEnd));
      return 0;
    case Question::kNone:
      break;
  }
  ConsoleWrite(files.Io, kBanner);
  ConsoleWrite(files.Io, kCopyright);
  if (argc != 2) FailRun(files, kUsage, 1);
  std::string name = argv[1];
  files.Io.InHand = name.substr(0, kReportNameLength);
  if (!OpenInput(files.Input, name)) FailRun(files, std::string(kCouldntOpen) + ConsoleName(files.Io, name), 1);
  std::string output_name = name + std::string(kOutputExtension);
  switch (CreateOutput(files, output_name)) {
    case Created::kYes:
      break;
    case Created::kNot:
      FailRun(files, std::string(kCouldntCreate) + ConsoleName(files.Io, output_name), 1);
    case Created::kIsTheInput:
      FailRun(files, std::string(kCouldntCreate) + ConsoleName(files.Io, output_name) +
                         std::string(kIsTheDescription) + ConsoleName(files.Io, name), 1);
  }
  ConvertDescription(files);
  return 0;
}

}  // namespace sheetkit::sym

// Writes random component descriptions for comparing two builds of DRUV:
//
//   random_descriptions <count> <dir> [seed]
//
// makes <dir>/d00000 ... and prints one line per file, its name and "nul"
// when a NUL byte stands before its first Ctrl-Z (a fault of the description
// wherever it stands), else "plain". The files mix the language's every line
// form in any letter case, with blanks and tabs anywhere, comments, every
// line end, continued pin lists, apostrophes, sizes and numbers out of range,
// names and pin numbers past their capacities, lines past 255 bytes, Ctrl-Z,
// NUL bytes and random bytes; some run past several blocks of the reader.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace {

std::mt19937_64 random_source;

std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_source); }
bool OneIn(std::size_t n) { return Pick(n) == 0; }
template <std::size_t N>
std::string_view OneOf(const std::string_view (&choices)[N]) {
  return choices[Pick(N)];
}

std::string Blank() {
  static constexpr std::string_view kBlanks[] = {" ", " ", " ", "  ", "\t", " \t ", "   "};
  return std::string(OneOf(kBlanks));
}

// Letters in random case.
std::string AnyCase(std::string_view word) {
  std::string text(word);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z' && OneIn(3)) c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Token(std::size_t longest, std::string_view letters) {
  std::string text;
  for (std::size_t n = Pick(longest + 1); n > 0; --n) text += letters[Pick(letters.size())];
  return text;
}

std::string Name() {
  switch (Pick(8)) {
    case 0: return Token(40, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+'_-");
    case 1: return AnyCase("D") + std::to_string(Pick(1200));
    case 2: return AnyCase(Token(4, "ABQX")) + std::string(Pick(4), '0') + std::to_string(Pick(70000));
    case 3: return std::to_string(Pick(100000));
    case 4: return Token(23, "ABCDEFGHIJ") + std::to_string(Pick(100000));
    default: return AnyCase(Token(8, "ABCDEFGHIKLMNOPQRSTUVXYZ0123456789"));
  }
}

std::string Size() {
  static constexpr std::string_view kSizes[] = {"0", "1", "2", "3", "4", "8", "12", "255", "256", "65535",
                                                "65536", "99999", "", "X", "007", "-3", "4X"};
  if (OneIn(2)) return std::to_string(1 + Pick(12));
  return std::string(OneOf(kSizes));
}

std::string Header() {
  static constexpr std::string_view kKeywords[] = {"DEVICE ", "DEVICE ", "PGA ", "BGA ", "DEVICE",
                                                   "DEVICEX ", "PG ", "device\t"};
  std::string line = OneIn(5) ? Blank() : "";
  line += AnyCase(OneOf(kKeywords)) + Name();
  line += OneIn(20) ? "" : Blank() + Size();
  line += OneIn(20) ? "" : Blank() + Size();
  if (OneIn(15)) line += Blank() + Token(3, "X1 ");
  if (OneIn(4)) line += Blank();
  return line;
}

std::string PinNumber() {
  if (OneIn(8)) return Token(7, "0123456789ABCD';#");
  return (OneIn(3) ? AnyCase(Token(1, "ABCDEFGH")) : "") + std::to_string(1 + Pick(OneIn(5) ? 99999 : 40));
}

std::string PinList() {
  std::string list = PinNumber();
  for (std::size_t n = Pick(OneIn(10) ? 90 : 8); n > 0; --n) {
    static constexpr std::string_view kSeparators[] = {" ", " ", " ", "+", "  ", "\t", " +", "+ "};
    list += std::string(OneOf(kSeparators)) + PinNumber();
  }
  return list;
}

std::string PinLine(bool power) {
  static constexpr std::string_view kKinds[] = {"A", "B", "H", "I", "O", "i", "o", "P", "X", "b"};
  std::string line = OneIn(6) ? Blank() : "";
  line += power && !OneIn(5) ? std::string(AnyCase("P")) : std::string(OneOf(kKinds));
  line += OneIn(25) ? "" : Blank();
  line += Name();
  if (!OneIn(25)) line += Blank() + PinList();
  return line;
}

std::string Line(bool& power) {
  static constexpr std::string_view kSides[] = {"LEFT", "RIGHT", "TOP", "BOTTOM", "LEFTSIDE", "top side",
                                                "Righ", "POWER", "POWER PINS", "power"};
  switch (Pick(24)) {
    case 0: return "";
    case 1: return Blank();
    case 2: return Blank() + std::string(OneIn(2) ? ";" : "#") + Token(30, "abc ;#\t'");
    case 3: return Header();
    case 4:
    case 5: {
      std::string side(OneOf(kSides));
      if (side.rfind("POWER", 0) == 0 || side == "power") power = true;
      return (OneIn(5) ? Blank() : "") + AnyCase(side);
    }
    case 6: return PinList();  // a continuation without "+", or a stray line
    case 7:
      if (OneIn(4)) {
        std::string bytes;
        for (std::size_t n = Pick(40); n > 0; --n) {
          char c = static_cast<char>(Pick(256));
          if (c != '\n' && c != '\r' && c != '\x1A' && c != '\0') bytes += c;
        }
        return bytes;
      }
      return Token(300, "abcXYZ 019+'\t;");
    default: {
      std::string line = PinLine(power);
      // A list continued on the next line, a comment between them at times.
      if (OneIn(6)) line += "+" + std::string(OneIn(3) ? "\n;note" : "") + "\n" + PinList();
      if (OneIn(40)) line += std::string(260, OneIn(2) ? ' ' : '9');
      return line;
    }
  }
}

std::string LineEnd() {
  static constexpr std::string_view kEnds[] = {"\n", "\n", "\r\n", "\r\n", "\r"};
  return std::string(OneOf(kEnds));
}

// A block that the language takes, as a description mostly holds them: sizes
// in range, pins within their sides, a power section that fits; written with
// every freedom of blanks, case, comments, line ends and continued lists,
// and now and then one pin too many.
std::string CleanBlock() {
  static constexpr std::string_view kKeywords[] = {"DEVICE ", "DEVICE ", "DEVICE ", "PGA ", "BGA ", "device "};
  static constexpr std::string_view kSides[] = {"LEFT", "RIGHT", "TOP", "BOTTOM"};
  std::size_t width = 1 + Pick(OneIn(10) ? 255 : 12);
  std::size_t height = 1 + Pick(OneIn(10) ? 255 : 12);
  std::string text = AnyCase(OneOf(kKeywords)) + Name() + Blank() + std::to_string(width) + Blank() +
                     std::to_string(height) + (OneIn(4) ? Blank() : "") + LineEnd();
  std::size_t free = 2 * (width + height);
  for (std::size_t side = 0; side < 4; ++side) {
    std::size_t room = side < 2 ? height : width;
    if (side > 0 || OneIn(3)) text += AnyCase(kSides[side]) + LineEnd();
    while (room > 0 && !OneIn(3)) {
      if (OneIn(6)) {
        text += (OneIn(2) ? "" : Blank()) + LineEnd();  // a position left free
        --room;
        --free;
        continue;
      }
      std::size_t pins = 1 + Pick(std::min<std::size_t>(room, 20));
      if (OneIn(60)) ++pins;
      room -= std::min(pins, room);
      free -= std::min(pins, free);
      std::string line = std::string(1, "ABHIOabhio"[Pick(10)]) + Blank() + Name() + Blank() + PinNumber();
      for (std::size_t p = 1; p < pins; ++p) {
        bool carry = OneIn(12);
        line += carry ? std::string("+") + (OneIn(3) ? LineEnd() + ";x" : "") + LineEnd() : (OneIn(5) ? "+" : Blank());
        line += PinNumber();
      }
      if (OneIn(10)) text += Blank() + "; pins" + LineEnd();
      text += line + LineEnd();
    }
  }
  if (free > 0 && !OneIn(3)) {
    text += AnyCase(OneIn(4) ? "POWER PINS" : "POWER") + LineEnd();
    while (free > 0 && !OneIn(3)) {
      std::size_t pins = 1 + Pick(std::min<std::size_t>(free, 6));
      if (OneIn(60)) ++pins;
      free -= std::min(pins, free);
      text += AnyCase("P") + Blank() + Name() + Blank() + PinNumber();
      for (std::size_t p = 1; p < pins; ++p) text += Blank() + PinNumber();
      text += (OneIn(5) ? LineEnd() : "") + LineEnd();
    }
  }
  return text;
}

std::string Description(std::size_t index) {
  if (index % 2 == 0) {
    std::string text;
    for (std::size_t b = index % 40 == 0 ? 300 : 1 + Pick(6); b > 0; --b) text += CleanBlock();
    if (OneIn(30)) text.insert(Pick(text.size() + 1), "\x1A");
    if (OneIn(10)) text.insert(Pick(text.size() + 1), std::string(1, '\0'));
    return text;
  }
  std::string text;
  std::size_t blocks = index % 20 == 0 ? 200 + Pick(600) : 1 + Pick(8);
  for (std::size_t b = 0; b < blocks; ++b) {
    bool power = false;
    text += Header() + LineEnd();
    for (std::size_t n = Pick(14); n > 0; --n) text += Line(power) + LineEnd();
  }
  // Some end without a line end.
  if (OneIn(3)) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  if (OneIn(12)) text.insert(Pick(text.size() + 1), "\x1A");
  if (OneIn(8)) {
    for (std::size_t n = 1 + Pick(2); n > 0; --n) text.insert(Pick(text.size() + 1), std::string(1, '\0'));
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: random_descriptions <count> <dir> [seed]\n");
    return 2;
  }
  long count = std::strtol(argv[1], nullptr, 10);
  std::string dir = argv[2];
  random_source.seed(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 19);
  for (long i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "d%05ld", i);
    std::string text = Description(static_cast<std::size_t>(i));
    std::ofstream(dir + "/" + name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    std::string_view before_end = std::string_view(text).substr(0, text.find('\x1A'));
    std::printf("%s %s\n", name, before_end.find('\0') != std::string_view::npos ? "nul" : "plain");
  }
  return 0;
}

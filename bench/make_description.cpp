// make_description: writes a large, valid DRUV component description.
//
//   make_description <devices> <file>
//
// The description uses every line form the symbol generator reads: DEVICE,
// PGA and BGA headers, side lines (LEFT, RIGHT, TOP, BOTTOM, also with words
// after them), pin lines of the five kinds with numbered and plain names, pin
// lists separated by blanks and "+", lists continued over further lines,
// blank lines that skip a position, a POWER line with its power pin lines,
// comment lines of both kinds, tabs, runs of blanks and mixed letter case.
// Every block fits its symbol, so DRUV reads the whole file without an error.
// The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_gen.h"

namespace {

using sheetkit::bench::Cat;
using sheetkit::bench::Random;

const char* const kStems[] = {"D", "A", "Q", "AD", "PA", "PB", "DQ", "IO", "SEG", "IRQ"};
const char* const kPlainNames[] = {"CLK", "RESET", "WR", "RD", "CS", "OE", "ALE", "NC", "INT",
                                   "HOLD", "READY", "TXD", "RXD", "CE+", "SCL", "SDA"};
const char* const kPowerNames[] = {"VCC", "GND", "VDD", "VSS", "AGND", "VREF"};
const char kKinds[] = {'A', 'B', 'H', 'I', 'O'};

struct Writer {
  std::FILE* file;
  void Line(const std::string& text) {
    std::fputs(text.c_str(), file);
    std::fputs("\r\n", file);
  }
};

// A blank, or now and then a tab or a run of blanks, which the reader folds
// into one blank.
std::string Gap(Random& random) {
  switch (random.Below(12)) {
    case 0: return "\t";
    case 1: return "  ";
    case 2: return " \t ";
    default: return " ";
  }
}

// Upper case mostly; some lines in lower case, as users type them.
std::string Cased(Random& random, std::string text) {
  if (random.Below(6) == 0) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::string PinNumber(Random& random, bool grid, unsigned& next_number) {
  if (!grid) return Cat(next_number++);
  char row = static_cast<char>('A' + random.Below(20));
  return Cat(row, 1 + random.Below(30));
}

void MaybeComment(Writer& out, Random& random) {
  switch (random.Below(16)) {
    case 0: out.Line("; pins as in the data sheet"); break;
    case 1: out.Line("  # checked against rev B"); break;
    default: break;
  }
}

// Writes one pin line (and its continuation lines) holding `count` pins.
void PinLine(Writer& out, Random& random, char kind, bool grid, unsigned count,
             unsigned& next_number) {
  std::string name;
  if (kind == 'P') {
    name = kPowerNames[random.Below(6)];
  } else if (random.Below(3) == 0) {
    name = kPlainNames[random.Below(16)];
  } else {
    name = kStems[random.Below(10)];
    name += Cat(random.Below(3) == 0 ? 0 : random.Below(20));
  }
  std::string line(1, kind);
  line += Gap(random);
  line += name;
  line += Gap(random);
  for (unsigned i = 0; i < count; ++i) {
    line += PinNumber(random, grid, next_number);
    if (i + 1 == count) break;
    unsigned pick = random.Below(10);
    if (pick == 0 && i + 2 < count) {
      // The list goes on in the next line; a comment may stand between.
      out.Line(Cased(random, Cat(line, "+")));
      if (random.Below(3) == 0) out.Line("; continued");
      line.clear();
    } else if (pick < 3) {
      line += "+";
    } else {
      line += Gap(random);
    }
  }
  if (random.Below(8) == 0) line += "  ";
  out.Line(Cased(random, line));
}

// Places pins along one side of `size` positions, leaving some positions
// free (by blank lines, or at the end) for the power pins.
unsigned FillSide(Writer& out, Random& random, bool grid, unsigned size, unsigned& next_number) {
  unsigned position = 1;  // the next position on this side
  unsigned placed = 0;
  unsigned stop = size - random.Below(size / 4 + 1);
  while (position <= stop) {
    MaybeComment(out, random);
    if (random.Below(7) == 0) {
      out.Line(random.Below(2) == 0 ? "" : " \t");
      ++position;
      continue;
    }
    unsigned room = stop - position + 1;
    unsigned count = 1 + random.Below(room < 8 ? room : 8);
    PinLine(out, random, kKinds[random.Below(5)], grid, count, next_number);
    position += count;
    placed += count;
  }
  return placed;
}

void Device(Writer& out, Random& random, unsigned index) {
  unsigned pick = random.Below(20);
  bool grid = pick < 4;
  // Most parts are small; now and then a large one.
  unsigned height = grid ? 8 + random.Below(12) : (pick < 17 ? 4 + random.Below(12) : 16 + random.Below(40));
  unsigned width = grid ? 8 + random.Below(12) : 2 + random.Below(6);
  std::string keyword = !grid ? "DEVICE" : (pick < 2 ? "PGA" : "BGA");
  // One draw a statement, so that the order of the draws is fixed.
  std::string header = keyword;
  header += Gap(random);
  header += Cat("P", index, random.Below(5) == 0 ? "+X" : "");
  header += Gap(random);
  header += Cat(width);
  header += Gap(random);
  header += Cat(height);
  if (random.Below(10) == 0) header = Cat(" ", header, " ");
  out.Line(Cased(random, header));

  unsigned next_number = 1;
  unsigned total = 2 * height + 2 * width;
  unsigned placed = FillSide(out, random, grid, height, next_number);
  const char* const kSides[] = {"RIGHT", "TOP", "BOTTOM"};
  const unsigned sizes[] = {height, width, width};
  for (unsigned side = 0; side < 3; ++side) {
    if (side > 0 && random.Below(3) == 0) continue;
    MaybeComment(out, random);
    out.Line(Cased(random, Cat(kSides[side], random.Below(6) == 0 ? " SIDE" : "")));
    placed += FillSide(out, random, grid, sizes[side], next_number);
  }
  if (random.Below(8) == 0) out.Line("LEFT");  // a side line with no pins after it

  unsigned free_positions = total - placed;
  if (free_positions > 0 && random.Below(5) != 0) {
    out.Line(Cased(random, random.Below(4) == 0 ? "POWER PINS" : "POWER"));
    unsigned power = 1 + random.Below(free_positions < 6 ? free_positions : 6);
    while (power > 0) {
      unsigned count = 1 + random.Below(power < 3 ? power : 3);
      PinLine(out, random, 'P', grid, count, next_number);
      if (random.Below(5) == 0) out.Line("");
      power -= count;
    }
  }
  if (random.Below(3) == 0) out.Line("");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_description <devices> <file>\n", stderr);
    return 2;
  }
  unsigned long devices = std::strtoul(argv[1], nullptr, 10);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  Writer out{file};
  Random random(7);
  out.Line("; parts of the bench board");
  for (unsigned long i = 0; i < devices; ++i) Device(out, random, static_cast<unsigned>(i));
  if (std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}

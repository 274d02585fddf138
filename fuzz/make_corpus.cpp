// Writes the seed corpus of the fuzz harnesses, made with the tests' sheet
// builder: sheets with every record type, designs with links and page ties,
// damaged sheets, descriptions with every line form, link list programs, and
// designs with a symbol library for the net builder.
//
//   sheetkit_make_corpus DIR      (from the top of the tree: fuzz/corpus)
//
// Each harness gets DIR/<harness>/<seed>; the files are small and are
// committed. Run it again when the builder or an input layout changes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "formats.h"
#include "support/sheet_builder.h"

namespace {

namespace fs = std::filesystem;
using sheetkit::test::Sheet;
using sheetkit::test::TitleBlockFields;

// Writes one seed as dir/harness/seed and replaces a file of that name. Nothing is ever deleted
// here, so after renaming a seed the old file stays in the corpus until it is removed by hand. Two
// seeds of one harness must not share a name, or the later one overwrites the earlier.
void Put(const fs::path& dir, const std::string& harness, const std::string& seed,
         const std::string& bytes) {
  fs::create_directories(dir / harness);
  // Binary mode matters because the seeds hold zero bytes and bare LF, CR and CR LF line ends,
  // which a text stream may translate on some platforms.
  std::ofstream f(dir / harness / seed, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Title block values shared by the sheets here. Callers overwrite what differs: RealisticSheet
// sets both number and count, while BusSheet sets only the number, so the count of 3 left here
// matches the three sheets of BusDesign.
TitleBlockFields Fields(const char* title) {
  TitleBlockFields f;
  f.sheet_number = 1;
  f.sheet_count = 3;
  f.document_number = "DOC-0042";
  f.revision = "B";
  f.title = title;
  f.organization = "sheetkit works";
  f.address1 = "1 Long Road";
  f.address2 = "Springfield";
  return f;
}

// A library source as DRUV writes it, with the symbols of the seeds' parts.
constexpr std::string_view kViewLibrary =
    "'74HC00'\r\nREFERENCE 'U'\r\n2 3 1\r\nL1\t1\tIN\t'A1'\r\nR2\t3\tOUT\t'Y1'\r\n"
    "T1\t14\tPWR\t'VCC'\r\nB2\t7\tPWR\t'GND'\r\n\r\n";

// One sheet of every record type the tools act on, and some they step over.
std::string EveryRecordSheet() {
  // The raw record's type 0x1B has 11 in its low four bits, the part a reader takes as the type,
  // and a set bit above them. Its payload needs the explicit count of 9: built from the bare
  // literal, the string would stop at the first zero byte, after one character. The trailing text
  // comes after the end record, where a walk of the records has already stopped.
  return Sheet()
      .TitleBlock(Fields("EVERY RECORD"))
      .Part("U1", "74HC00")
      .Part("r12", "10k")
      .Wire(100, 50, 160, 50)
      .Wire(160, 50, 160, 90, 4)
      .Port(100, 50, 30, 0x10, "CLK")
      .Port(200, 80, 40, 0x30, "D[0..7]")
      .NamedObject("N$1")
      .Text(10, 10, "a plain text")
      .PageTie(134, 50, "2,3")
      .DashedLine(10, 20, 300, 20)
      .Raw(0x1B, std::string("\x05\x00\x06\x00\x01\x00\x02hi", 9))
      .End()
      .Trailing("after the end")
      .Bytes();
}

// Sheets as the editor writes them: parts with their symbols in the name
// table, every record type, ports on the grid with a wire at some of them.
std::string RealisticSheet(std::uint16_t page, std::uint16_t pages,
                           const std::vector<std::string>& links) {
  Sheet s;
  TitleBlockFields f = Fields("REALISTIC");
  f.sheet_number = page;
  f.sheet_count = pages;
  f.sheet_size = 2;
  f.date = "02-JAN-1994";
  s.TitleBlock(f);
  // Only a sheet given links gets a link column; in the three-page design that is page 1 alone.
  if (!links.empty()) s.LinkColumn(1300, 60, links, 20);
  // The page number goes into the references, U1 and R1 on page 1, U2 and R2 on page 2, so no two
  // pages of a design repeat a part.
  sheetkit::test::PartFields part{.reference = "U" + std::to_string(page), .value = "74HC04", .symbol = "74HC04_DIP14"};
  part.x = 500;
  part.y = 300;
  part.orientation = 0x21;
  s.Part(part);
  sheetkit::test::PartFields resistor{.reference = "R" + std::to_string(page), .value = "10K", .symbol = "RESISTOR"};
  // Seven attributes with empty text come first, so that AXIAL400 lands in the eighth place.
  resistor.attributes = std::vector<sheetkit::test::AttributeField>(7, {0, 20, ""});
  resistor.attributes.push_back({0, 30, "AXIAL400"});
  s.Part(resistor).Graphics(600, 500).Text(100, 60, "NOTES", 2);
  // The wire ends at (400, 200), exactly where the port is placed, so the two touch.
  s.Wire(300, 200, 400, 200).Port(400, 200, 40, 0x20, "CLK");
  // The bus starts at x 260, the port's 200 plus its 60. Page 1 names the whole bus D[0..7] and
  // the other pages only D3, one of its members, so a signal has to be matched with a bus across
  // pages.
  s.Port(200, 300, 60, 0x10, page == 1 ? "D[0..7]" : "D3").Bus(260, 300, 400, 300);
  s.PageTie(168, 305, "2");
  return s.End().Bytes();
}

// Page ports of a bus design: every sheet carries some of the same signals.
Sheet BusSheet(int page, const std::vector<std::string>& ports) {
  // The sheet is returned without its end record, so that the caller can still add records, as
  // BusDesign does with the link column. Every caller must call End itself; what is added after it
  // is not reached by a reader that stops there.
  Sheet s;
  TitleBlockFields f = Fields("BUS");
  f.sheet_number = static_cast<std::uint16_t>(page);
  s.TitleBlock(f);
  std::uint16_t y = 40;
  for (const std::string& name : ports) {
    s.Wire(60, y, 100, y);
    // The low two bits of the page number go to bits 4 and 5, giving 0x10, 0x20 and 0x30 for pages
    // 1 to 3, so each sheet has a different port style.
    s.Port(100, y, 24, static_cast<std::uint8_t>((page & 3) << 4), name);
    s.PageTie(130, y, "9");
    y = static_cast<std::uint16_t>(y + 20);
  }
  s.Part(std::string("U").append(std::to_string(page)), "74HC244");
  return s;
}

// The names are chosen to meet or just miss each other. CLK and RESET recur across sheets, D3 is
// inside D[0..7] while D8 is one past its end, A[15:0] counts down with a colon, A1[0..3] has a
// digit before its range, and RESET stands twice on sheet 3.
std::vector<std::string> BusDesign() {
  std::vector<std::string> sheets;
  sheets.push_back(BusSheet(1, {"CLK", "RESET", "D[0..7]"})
                       .LinkColumn(400, 10, {"2.sch", "3.sch"})
                       .End()
                       .Bytes());
  sheets.push_back(BusSheet(2, {"CLK", "A[15:0]", "D3", "clk2"}).End().Bytes());
  sheets.push_back(BusSheet(3, {"RESET", "A1[0..3]", "D8", "RESET"}).End().Bytes());
  return sheets;
}

// Pairs of seed name and sheet bytes. The name becomes a file name, and main adds suffixes such as
// _all and _revision to it, so a new name must not collide with one of those.
std::vector<std::pair<std::string, std::string>> Sheets() {
  std::vector<std::pair<std::string, std::string>> s;
  s.emplace_back("every_record", EveryRecordSheet());
  s.emplace_back("header_only", Sheet().Bytes());
  s.emplace_back("end_only", Sheet().End().Bytes());
  s.emplace_back("no_end_record", Sheet().TitleBlock().Part("U2", "LM358").Port(5, 5, 8, 0, "VIN").Bytes());
  // Every type byte has bits set above the low four: 0x50, 0x12, 0xA6 and 0x2F stand for types 0,
  // 2, 6 and 15. The substr(35) drops the 32-byte file header and the 3-byte record frame, leaving
  // the title block's payload. The part named HIDDEN follows the end record and should not show
  // up.
  s.emplace_back("high_type_bits", Sheet()
                                       .Raw(0x50, Sheet().TitleBlock().Bytes().substr(35))
                                       .Raw(0x12, std::string(28, ' ') + "\x02U7\x04" "7400")
                                       .Raw(0xA6, std::string("\x01\x00\x02\x00\x08\x00\x03" "CLK", 10))
                                       .End({}, 0x2F)
                                       .Part("HIDDEN", "X")
                                       .Bytes());
  // The appended bytes are a record frame of type 2 with length 0xFFFF, 65535, but only 40 bytes
  // follow, so the record is cut off by the end of the data.
  s.emplace_back("damaged_lengths", Sheet()
                                        .TitleBlock()
                                        .Part("U1", "X")
                                        .Append(std::string("\x02\xFF\xFF", 3) + std::string(40, 'p'))
                                        .Bytes());
  // The frames are intact, but the contents are too short for their type. The title block has 97
  // bytes of payload, 100 with its frame, against the full 338. In the others a name's length byte
  // promises more than is there, such as 9 with only U1 behind it, so a reader must stop at the
  // record's end.
  s.emplace_back("short_records", Sheet()
                                      .Raw(0, std::string(97, '\0'))
                                      .Raw(2, std::string(28, 'f') + "\x09U1")
                                      .Raw(6, std::string("\x01\x00\x02\x00\x05\x00\x20" "AB", 9))
                                      .Raw(7, std::string(6, 'n') + "\x05N")
                                      .Raw(11, std::string("\x00\x00\x00\x00\x00\x00\x30|L", 9))
                                      .End()
                                      .Bytes());
  return s;
}

// Rows of seed name and text. Both are plain C strings, so a zero byte would end the text early.
// The rows mix CR LF, LF and lone CR line ends, pin numbers carried over with a plus sign across a
// comment line, numbers at and above 65535, and text after a 0x1A byte. That byte's literal is
// split because the D and E of DEVICE would otherwise be read as hex digits.
const char* const kDescriptions[][2] = {
    {"counter", "; an 8-bit counter\r\nDEVICE COUNTER8 4 10\r\nLEFT\r\nI CLK 1\r\nI D0 2 3 4 5 6 7 8 9\r\n\r\n"
                "RIGHT\r\nO Q0 12+\r\n13 14 15 16 17 18 19\r\nTOP\r\nB NC 20\r\nPOWER\r\nP VCC 10 11\r\nP GND 21 22\r\n"},
    {"quad_nand", "DEVICE 7400 3 4\nleft\ni 1a 1\ni 1b 2\nright\no 1y 3\n\n\nh hz 9\na pas 8\npower\np vcc 14\np gnd 7\n"},
    {"grid", "PGA CPU 2 2\n\tLEFT\nI  A1  A1 B2\nBOTTOM\nO X C3\nBGA MEM 1 1\nI A D4\n\x1a" "DEVICE IGNORED 1 1\n"},
    {"faults", "# header faults\rDEVICE BAD 0 3\rDEVICE WIDE 65537 10\r"},
    {"continuation", "DEVICE BUS 2 20\nLEFT\nB D0 1+\n# comment inside\n2+3 4 5\nRIGHT\nO Q8 9999 65535\n"},
    {"power_first", "DEVICE P 2 2\nP VCC 14\nDEVICE X 255 255\nTOP\n"},
};

// A link list program (links_fuzz.cpp): opcodes and their operands.
std::string LinkText(std::uint16_t x, std::uint16_t y, const std::string& text) {
  // Opcode 0, then x and y with the low byte first, then the text. For x 100 and y 50 the bytes
  // begin 0, 100, 0, 50, 0.
  std::string op(1, '\0');
  op += sheetkit::test::Le16(x) + sheetkit::test::Le16(y) + sheetkit::test::Str(text);
  return op;
}

std::vector<std::pair<std::string, std::string>> LinkPrograms() {
  // One-byte strings holding an opcode. The parentheses are needed: with braces, {1, 2} would make
  // a string of the two bytes 1 and 2.
  const std::string next(1, 2), prev(1, 3), restart(1, 4), count(1, 5);
  std::vector<std::pair<std::string, std::string>> p;
  // Two entries share the heading's x of 100 and the third stands apart at 200. Three steps each
  // way are one more than those two entries, so the walk is also tried past its ends.
  p.emplace_back("column_walk", LinkText(100, 50, "|LINK") + LinkText(100, 60, "|A.SCH") +
                                    LinkText(100, 70, "|   B.SCH") + LinkText(200, 60, "|C.SCH") +
                                    count + next + next + next + prev + prev + prev + restart + next);
  p.emplace_back("blank_entry", LinkText(5, 0, "|link") + LinkText(5, 1, "|x") + LinkText(5, 2, "|   ") +
                                    LinkText(5, 3, "|y") + next + next + next + prev + prev + count);
  // All three texts have the same place, with x at the 16-bit maximum, so only their order in the
  // program tells them apart.
  p.emplace_back("equal_places", LinkText(65535, 9, "|LINK") + LinkText(65535, 9, "|first") +
                                     LinkText(65535, 9, "|second") + next + next + next + restart + next);
  std::string raw(1, 1);
  raw += static_cast<char>(11);
  raw += std::string("\x0B\x09\x00\x01\x00\x02\x00\x00\x00\x05|LINKextra", 19);
  // Only this seed uses opcodes 6, 7 and 8. Its strings probe letter case: /d against /D, and a
  // brace, the character right after z in ASCII.
  p.emplace_back("raw_record", raw + std::string(1, 6) + sheetkit::test::Str("sub.d/P2") + "\x02" +
                                   std::string(1, 7) + sheetkit::test::Str("/d") + sheetkit::test::Str("/D") + "\x01" +
                                   std::string(1, 8) + sheetkit::test::Str("mixed Case z{"));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sheetkit_make_corpus DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  using sheetkit::fuzz::JoinDesign;

  // Each sheet is written eight times, with the prefix each harness expects. For tamek, bit 0 of
  // the first byte chooses between typed answers and an argument, and a zero byte ends that text
  // before the sheet.
  for (const auto& [name, bytes] : Sheets()) {
    // The first byte is the number of argument characters after it: 2 for U1, 1 for the star
    // below.
    Put(dir, "wux", name, std::string("\x02U1", 3) + bytes);
    Put(dir, "wux", name + "_all", std::string("\x01*", 2) + bytes);
    Put(dir, "tamek", name, std::string(1, '\0') + "Org\nA1\nA2\nA3\nA4\nTitle\nR2\nD1\ny\n" + '\0' + bytes);
    // The literal is split after \x01 because C and 1 are hex digits and would be taken into the
    // escape.
    Put(dir, "tamek", name + "_revision", std::string("\x01" "C1", 3) + '\0' + bytes);
    Put(dir, "kalvo", name, std::string(1, '\0') + bytes);
    // The library's length has to fit in the single byte before it. It is 96 now; above 255 the
    // cast would wrap, 300 becoming 44, and the split between library and sheet would move.
    Put(dir, "view", name, std::string(1, static_cast<char>(kViewLibrary.size())) +
                               std::string(kViewLibrary) + bytes);
    Put(dir, "nets", name, std::string(1, static_cast<char>(kViewLibrary.size())) +
                               std::string(kViewLibrary) + bytes);
    Put(dir, "sheetdump", name, bytes);
  }
  const std::string bus = JoinDesign(BusDesign());
  Put(dir, "wux", "bus_design", std::string("\x01*", 2) + bus);
  Put(dir, "tamek", "bus_design", std::string("\x01" "C", 2) + '\0' + bus);
  // Nine answer lines, as in the ordinary answers above, but with stars, empty lines and a last
  // line that ends in CR LF.
  Put(dir, "tamek", "bus_design_clear", std::string(1, '\0') + "*\n\n\n\n\n*\n*\n*\nYES\r\n" + '\0' + bus);
  Put(dir, "kalvo", "bus_design", std::string(1, '\0') + bus);
  Put(dir, "kalvo", "bus_design_delete", std::string(1, '\1') + bus);
  const std::string realistic = RealisticSheet(1, 1, {});
  const std::string design = JoinDesign({RealisticSheet(1, 3, {"2.sch", "3.sch"}), RealisticSheet(2, 3, {}),
                                         RealisticSheet(3, 3, {})});
  // The net builder over whole designs, with the seeds' symbols.
  const std::string library = std::string(1, static_cast<char>(kViewLibrary.size())) + std::string(kViewLibrary);
  Put(dir, "nets", "bus_design", library + bus);
  Put(dir, "nets", "realistic_design", library + design);
  Put(dir, "kalvo", "realistic_sheet", std::string(1, '\0') + realistic);
  // This harness decodes its whole input as one sheet, so it gets the single page and not the
  // joined design.
  Put(dir, "sheetdump", "realistic_sheet", realistic);
  Put(dir, "kalvo", "realistic_design", std::string(1, '\0') + design);
  Put(dir, "kalvo", "realistic_design_delete", std::string(1, '\1') + design);
  Put(dir, "wux", "realistic_design", std::string("\x01*", 2) + design);
  Put(dir, "wux", "realistic_design_u", std::string("\x02U*", 3) + design);
  Put(dir, "tamek", "realistic_design", std::string("\x01" "C", 2) + '\0' + design);
  Put(dir, "tamek", "realistic_design_answers", std::string(1, '\0') + "Org\nA1\nA2\nA3\nA4\nTitle\nR2\nD1\ny\n" + '\0' + design);

  for (const auto& d : kDescriptions) {
    Put(dir, "druv", d[0], d[1]);
  }
  for (const auto& [name, bytes] : LinkPrograms()) Put(dir, "links", name, bytes);
  // Sheets as the editor writes them, every record type and orientation.
  std::string editor = Sheet()
                           .TitleBlock(Fields("EDITOR"))
                           .Graphics(300, 300)
                           .Part({.reference = "U9", .value = "74HC00", .x = 500, .y = 200, .orientation = 0xA0})
                           .Part({.reference = "U8", .value = "74HC00", .x = 600, .y = 200, .orientation = 0x40,
                                  .flags = 0x02})
                           .Label(100, 100, "<script>", -1)
                           .Text(50, 50, "\x82\xb3\x1b<&>")
                           .End()
                           .Bytes();
  Put(dir, "view", "editor", std::string(1, static_cast<char>(kViewLibrary.size())) +
                                 std::string(kViewLibrary) + editor);
  Put(dir, "nets", "editor", std::string(1, static_cast<char>(kViewLibrary.size())) +
                                 std::string(kViewLibrary) + editor);
  return 0;
}

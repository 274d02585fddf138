// sheetview, a helper of sheetkit: draws the sheets of a design so that a
// person can look at them.
//
//   sheetview SHEET.sch      one sheet as SVG on standard output
//   sheetview -o DIR         run in a design directory: every sheet of the
//                            design as DIR/pageN.svg, and DIR/index.html,
//                            which shows them all with their page ties and
//                            module ports as links and a search
//
// The design is found as WUX finds it: the root sheet named after the
// directory, the sheets of its "|LINK" column after it, with the library's
// letter-case lookup; pages are numbered in that order. Nothing in the
// design is written.
//
// Each sheet is decoded whole (records.h) and drawn record by record
// (drawing.h). A damaged sheet is drawn as far as its records can be read,
// with a note on the page of what was wrong; a file that is no sheet, or
// that cannot be read, gets a page saying so. Either makes the exit code 1;
// the other sheets are drawn all the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drawing.h"
#include "pfile.h"
#include "portname.h"
#include "records.h"
#include "symbols.h"

namespace sheetkit::view {

inline constexpr std::string_view kUsage =
    "Usage: sheetview [--library FILE.L]... SHEET.sch\n"
    "       sheetview [--library FILE.L]... -o DIR\n";
inline constexpr std::string_view kHelp =
    "Draws schematic sheets.\n"
    "  sheetview SHEET.sch   writes the sheet as SVG to standard output\n"
    "  sheetview -o DIR      in a design directory: writes DIR/index.html and one\n"
    "                        SVG per page (making DIR and the folders above it),\n"
    "                        then prints the index's path\n"
    "  --library FILE.L      a library source written by DRUV: parts whose symbol it\n"
    "                        holds are drawn as that symbol (may be given again);\n"
    "                        without it, every *.L file of the design's directory\n"
    "  -h, --help, /?, --version\n"
    "Errors go to standard error. Exit code 1 when a sheet is damaged, missing or\n"
    "no sheet at all, or the link column ends early at an empty entry.\n";
// What becomes of the parts when no --library is given and the design's
// directory holds no library source, said on standard error.
inline constexpr std::string_view kPartsWithoutLibrary = "parts are drawn as boxes";
inline constexpr std::string_view kIndexName = "index.html";
inline constexpr std::string_view kNotADirectoryText = "Not a directory: ";

// The pages of one signal across the design, as Kalvo would list them in a
// port's tie: every page on which another port carries the same signal (the
// port's own page too when a second port there carries it), the 63 highest,
// in ascending order.
//
// The ports stand sorted by base name, then by page, then by range. Over the
// pages of each base name stands a tree: a node covers a run of its pages
// (a leaf one page, the top all of them) and keeps their ports' ranges
// sorted by lo, each with the highest hi up to it. A node holds a port
// whose range overlaps lo..hi when, of its ranges whose lo is not above hi,
// the highest hi is not below lo: one search. A port's list walks the tree
// from its highest pages down, passing every node that holds no such port,
// and stops at the 64th page found: a port so costs at most 64 paths from
// the top to a leaf, however many ports share its base name, how their
// ranges nest, and on how many pages they stand.
class SignalIndex {
 public:
  void Add(unsigned page, std::string_view port_name);
  std::vector<unsigned> PagesOf(unsigned page, std::string_view port_name) const;

 private:
  struct Port {
    std::string base;
    std::uint16_t lo, hi;
    unsigned page;
  };
  struct Range {
    std::uint16_t lo, hi;
  };
  // The ports of one base name on one page: [first, end) of ranges_.
  struct Page {
    unsigned page;
    std::uint32_t first, end;
  };
  struct Base {
    std::string name;
    std::uint32_t first_page, end_page;  // its Pages, ascending by page
    std::uint32_t first_port, end_port;  // its ports in ranges_
    // Its tree in tree_lo_ and tree_max_hi_: level l (0 the leaves, whose
    // ranges stand as in ranges_) of its n ports at tree_first + l * n; node
    // j of level l covers its pages j * 2^l up to (j + 1) * 2^l.
    std::size_t tree_first;
    unsigned levels;
  };
  void Build() const;

  // Filled by Add; turned into the index on the first question.
  mutable std::vector<Port> added_;
  mutable bool built_ = false;
  mutable std::vector<Base> bases_;
  mutable std::vector<Page> pages_;
  mutable std::vector<Range> ranges_;  // of a page: by lo, then hi
  mutable std::vector<std::uint16_t> tree_lo_, tree_max_hi_;
};

// An object the search can find: a part by either name, a module port, a
// label or a power object by its name, a sheet symbol by its file name or
// its text, a part's attribute field by its text.
struct Findable {
  std::string kind;    // "part", "port", "label", "power", "sheet", "attribute"
  std::string name;    // sheet bytes
  std::string second;  // a part's value, a sheet symbol's text, an attribute's part; else empty
  Bounds box;          // what it covers on the page
  std::size_t record = 0;  // its record's index in the sheet
};

enum class SheetState { kGood, kDamaged, kNotASheet, kUnreadable };

struct DrawnSheet {
  SheetState state = SheetState::kGood;
  std::vector<std::string> notes;  // what was wrong, in our words: the first kNotesShown
  std::size_t note_count = 0;      // all that was wrong, the notes not kept too
  std::string title;               // the title block's title (sheet bytes)
  std::vector<Findable> findable;
  Canvas canvas;
};

// What a sheet is drawn with: its page number (0 for a sheet on its own),
// the symbols, the design's signals (none for a sheet on its own) and where
// a page number leads.
struct SheetContext {
  unsigned page = 0;
  const SymbolLibrary* library = nullptr;
  const SignalIndex* signals = nullptr;
  PageHref href;
  // The page of the design whose sheet a file name names (letters a to z
  // in either case); 0 for none. A sheet symbol, and a link text of the
  // root sheet, lead to it.
  std::function<unsigned(std::string_view file_name)> page_of_file;
};

// A page shows at most this many notes, then how many more there are.
constexpr std::size_t kNotesShown = 8;

// What a look at a sheet's records tells, before any drawing: whether it is
// a sheet, whether it is whole, what is wrong (the first kNotesShown notes
// kept, all counted), and its title.
struct SheetFacts {
  SheetState state = SheetState::kGood;
  std::vector<std::string> notes;
  std::size_t note_count = 0;
  std::string title;
};
// Looks at the `size` bytes at `data`, the file `name`, one record at a
// time (none is kept), handing each record of a sheet (a file with the
// signature) to `also` when it is given.
SheetFacts ExamineSheet(std::uint8_t* data, std::size_t size, std::string_view name,
                        const std::function<void(const records::Record&)>& also = {});

// Draws the `size` bytes at `data`, the file `name`.
DrawnSheet DrawSheet(std::uint8_t* data, std::size_t size, std::string_view name,
                     const SheetContext& context);

// The page of a file that could not be read; `message` is the library's.
DrawnSheet UnreadableSheet(std::string_view name, std::string_view message);

// The SVG document of a drawn sheet.
std::string SheetSvg(const DrawnSheet& sheet, std::string_view name);

// The module ports of a decoded sheet, into the index as page `page`; the
// port of one record.
void AddSignals(SignalIndex& signals, unsigned page, const records::Sheet& sheet);
void AddSignal(SignalIndex& signals, unsigned page, const records::Record& record);

// One page of the design as the index lists it.
struct IndexPage {
  unsigned number = 0;
  std::string file;   // the sheet's file name
  std::string title;  // sheet bytes
  SheetState state = SheetState::kGood;
  std::string names;  // what the search finds on it (SearchNames), once drawn
};

// The viewer is index.html, which holds the page list and the script; each
// page comes as pageN.svg, its drawing, and pageN.js, the places on it that
// the viewer marks or links; search.js holds the names the search looks at.
// The scripts are loaded by script elements, which work from a file://
// address as well as from a server.
inline constexpr std::string_view kSearchName = "search.js";

std::string IndexHtml(std::string_view design_name, const std::vector<IndexPage>& pages);

// pageN.js: sheetviewPage(N, {v: the drawing's view box, o: the box of each
// findable object in order, s: each spot as its box, page and title}).
//
// With the nets of the design it also holds, as "n", each net on the page
// by its key ("n" and its index among the design's nets, "b" and its index
// among its buses): its name, the pages it is on ("2, 4-9"), its wires as
// path data and its pins' points (an unnamed net of one stroke is left
// out) and, when it has pins, their strokes as path data; as "on", each
// findable object's net key ("" for none); as "y", the
// symbols' names; as "p", each part's symbol (an index into "y"), footprint,
// attribute fields and pins (number, name, net key), by the index of its
// findable object, or the symbol's index alone when it has none of those;
// and as the seventh field of each spot, the key of what it leads to on its
// page: a page tie's number and a module port lead to the nets and buses
// that page's module ports of the port's signal are on (keys separated by
// ","), with an eighth field, the port's name, when those are not the
// port's own net (a port's spot has it always, empty when they are). A
// port's spot also holds, as its ninth field, the index of its findable
// object and, as its tenth, the other pages of its signal on which it leads
// elsewhere than to its own net, as [page, keys].
struct NetOnPage {
  std::string name;
  std::vector<int> pages;
  std::string path;
  std::vector<Point> pins;
  std::string pin_path;  // the pins' strokes, from the body out
};
struct PinOnPage {
  std::string number, name, net;
};
struct PartOnPage {
  std::string symbol, footprint;
  std::vector<std::string> attributes;
  std::vector<PinOnPage> pins;
};
struct PageNets {
  std::map<std::string, NetOnPage> nets;           // by key
  std::map<std::size_t, std::string> net_of_record;  // record index to key
  std::map<std::size_t, PartOnPage> parts;         // by record index
  // A page tie's record to the record of the module port it belongs to.
  std::map<std::size_t, std::size_t> tie_port;
  // For the module port of a record, the keys ("," between them) of the
  // nets and buses that page `page`'s ports of its signal are on; empty for
  // none.
  std::function<std::string(std::size_t port_record, unsigned page)> keys_on;
};

// The module port each page tie of a sheet belongs to, by record index: the
// port beside which Kalvo puts it (its y 5 below the port's; it begins just
// right of a connected port's far end, or ends at the port's point), else
// the port nearest to the whole tie.
std::map<std::size_t, std::size_t> TiePorts(const records::Sheet& sheet);
std::string PageScript(unsigned number, const DrawnSheet& drawn, const PageNets* nets = nullptr);

// The findable objects of a page, each as "kind name [TAB second]", the
// objects separated by byte 30, the kind a letter (p part, o port, l label,
// w power, s sheet symbol, a attribute field), escaped for a script string.
std::string SearchNames(const std::vector<Findable>& findable);

// search.js: sheetviewSearch([the names of page 1, of page 2, ...]), given
// to `write` piece by piece.
void WriteSearchScript(const std::vector<IndexPage>& pages,
                       const std::function<void(std::string_view)>& write);

// The program; `args` are the arguments after the program's name. Returns
// the exit code, or ends through the failure path.
int RunSheetview(IoState& io, const std::vector<std::string>& args);

}  // namespace sheetkit::view

// The design as a circuit: which pins, wires, buses, ports, power objects
// and labels of a design's pages are joined into one net.
//
// One reading of connections for every tool (sheetnet, sheet2kicad,
// sheetview):
//
// Connection points are both ends of every wire and bus, a pin's outer end
// (symbols.h), a module port's reference point, a power object's point, a
// junction's point and a no-connect's point.
// - Two wires join where an end of one meets an end of the other, and where
//   an end of one lies on the other between its ends (a T, with or without a
//   junction dot). Two wires that only cross join only where a junction dot
//   stands. A junction joins every wire that ends at its point or passes
//   through it, and the pin, port or power object whose point it is.
// - A pin, a module port or a power object joins each wire (a port: each
//   wire or bus) that has an end on its point; a wire that only passes over
//   the point does not. Two pins whose connection points coincide join.
// - Buses join buses by the same rules; a bus never joins a wire (a bus
//   entry is drawing only).
// - Names. `D[0..7]` or `A[15:0]` names a bus: it holds the members D0 to D7,
//   each a net of its own. A name without a range is exactly one net. Names
//   are compared with a to z folded. A label names the wire (or, when no
//   wire is there, the bus) on which its point lies, ends included: the
//   first such in record order. On one page, nets that carry the same name
//   are one net. Module port names, power object names and the pin names of
//   PWR pins are design-wide. A bus carries the members named by a label or
//   port on it; a wire named D3 is that member.
// - A PWR pin joins the design-wide net of its pin name whether or not a
//   wire meets it. A no-connect on a pin's point leaves it open on purpose.
//
// Two levels. ConnectPage joins the objects of one decoded page into local
// nets and says, per record and per pin, which local net it belongs to, and
// every point where a join happens. DesignBuilder takes the pages one by one
// (each page may be dropped once added, so a design costs the largest page
// plus its nets) and joins the local nets by name into the design's nets;
// `net_of_local` then maps every page's local nets to design nets, so a tool
// that needs a page's records (to draw or to export it) calls ConnectPage on
// that page again and maps its local ids. ReadDesign finds the pages as WUX
// finds them (the root sheet, then its link column, with the letter-case
// lookup), read-only, and builds the design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pfile.h"
#include "records.h"
#include "symbols.h"

namespace sheetkit::nets {

constexpr int kNoNet = -1;

// --- One page ---------------------------------------------------------------

// Where a join happens and how.
enum class JoinKind {
  kEnds,            // ends of two or more wires (buses) on one point
  kTee,             // an end on another wire's middle, no junction dot
  kTeeWithDot,      // the same with a dot
  kCrossingWithDot, // two wires passing through one point, joined by a dot
  kPinOnWireEnd,    // a pin's connection point on a wire end
  kPinOnPin,        // two pins' connection points on one point
  kDotOnPoint,      // a dot joins a pin, port or power object to a wire through its point
  kPortPoint,       // a module port's point on a wire or bus end
  kPowerPoint,      // a power object's point on a wire end
  kLabelPoint,      // a label's point on the wire or bus it names
};
std::string_view JoinKindWords(JoinKind kind);  // "ends", "tee", "tee with dot", ...

struct JoinPoint {
  SheetPoint at;
  JoinKind kind = JoinKind::kEnds;
  bool bus = false;   // the join is among buses
  int net = kNoNet;   // local net (ConnectPage) or design net (Net::joins)
  int page = 0;       // in Net::joins
  friend bool operator==(const JoinPoint&, const JoinPoint&) = default;
};

// Where a name comes from, in the order of precedence when a net's name is
// chosen: a power object or PWR pin first, then a module port, then a label.
enum class NameSource { kPower, kPowerPin, kPort, kLabel };

// A name placed on a local net.
struct PlacedName {
  std::string text;       // as written
  NameSource source = NameSource::kLabel;
  SheetPoint at;
  int net = kNoNet;       // local net it names
  std::size_t record = 0; // the record that gives it (for a PWR pin: the part record)
};

// A part record of the page.
struct PagePart {
  std::size_t record = 0;   // index in Sheet::records
  std::string reference;    // the first name
  std::string value;        // the second name
  std::string symbol;       // its name table entry; empty when it has none
  bool has_table_entry = false;
  std::string footprint;    // the last attribute field; empty without attributes
  SheetPoint origin;
  std::uint8_t orientation = 0;
  const Symbol* found = nullptr;  // its symbol in the library, or none (pins unknown)
};

// A pin of a part whose symbol was found.
struct PagePin {
  std::size_t part = 0;  // index in PageConnections::parts
  std::size_t pin = 0;   // index in the symbol's pins
  SheetPoint at;         // its connection point
  bool no_connect = false;
  int net = kNoNet;      // local net
};

// A problem a designer wants told. Kinds: "unconnected-wire-end",
// "wire-end-on-bus", "label-on-nothing", "tee-without-dot", "no-symbol",
// "no-table-entry", "single-pin", "two-names", "letter-case",
// "unreadable-sheet", "damaged-sheet".
struct Problem {
  int page = 0;
  std::int32_t x = 0, y = 0;
  std::string kind;
  std::string text;
  friend bool operator==(const Problem&, const Problem&) = default;
};

struct PageConnections {
  int page = 0;
  // Per record of the sheet (same index): the local net of a wire, bus,
  // module port, power object, label or junction; kNoNet for every other
  // record and for a label or junction that stands on nothing.
  std::vector<int> record_net;
  std::vector<PagePart> parts;   // in record order
  std::vector<PagePin> pins;     // by part, then in the symbol's pin order
  std::vector<JoinPoint> joins;  // in the order of their points (y, then x), then kind
  std::vector<PlacedName> names; // in record order
  // Local nets are 0 .. is_bus.size() - 1, numbered in order of their first
  // record, pins after all records; a local net is of wires or of buses.
  std::vector<bool> is_bus;
  std::vector<Problem> problems;
};

// Joins the objects of one decoded page. Pins are those of parts whose
// symbol `library` holds. Never reads outside `sheet`.
PageConnections ConnectPage(const records::Sheet& sheet, const SymbolLibrary& library, int page);

// --- The design ------------------------------------------------------------

struct Page {
  int page = 0;       // 1 for the root sheet
  std::string file;   // its real file name
  std::string title;  // of its first title block
  bool read = false;     // the file could be read
  bool damaged = false;  // not a sheet, or a record cut off or unknown
};

struct Part {
  std::string ref, value, symbol, footprint;
  int page = 0;
  std::int32_t x = 0, y = 0;
  bool has_symbol = false;
};

struct Node {
  std::string ref;
  std::string pin;       // its number
  std::string pin_name;
  std::string type;      // IN, OUT, I/O, HiZ, PAS, PWR
  int page = 0;
  SheetPoint at;         // its connection point on the page
  bool no_connect = false;
  friend bool operator==(const Node&, const Node&) = default;
};

struct Net {
  // The name it is given: of the names it carries, those from power objects
  // and PWR pins first, then ports, then labels; among them the least with a
  // to z folded. Empty for an unnamed net.
  std::string name;
  // Every name it carries, one spelling per name (the first met, in page
  // and record order), sorted with a to z folded.
  std::vector<std::string> names;
  std::vector<int> pages;   // ascending: pages that hold a pin, wire or name of it
  std::vector<Node> nodes;  // by page, then part record, then pin order
  std::vector<JoinPoint> joins;  // by page, then as ConnectPage gives them
};

// A bus: local bus nets joined by a name they share.
struct Bus {
  std::vector<std::string> names;
  std::vector<int> pages;
};

struct Design {
  std::string name;  // the design directory's last component
  std::vector<Page> pages;
  std::vector<Part> parts;     // by page, then record order
  // Named nets sorted by name (a to z folded, then as written), unnamed
  // nets after them in the order of their first node (or first page).
  std::vector<Net> nets;
  std::vector<Bus> buses;
  // Per page (index page - 1): for every local net of its PageConnections,
  // the design net (index in `nets`) it belongs to; for a local bus net the
  // bus (index in `buses`).
  std::vector<std::vector<int>> net_of_local;
  std::vector<Problem> problems;  // by page, then as found
  bool all_read = true;  // every page read and none damaged
  std::size_t parts_without_symbol = 0;
};

// What a page's sheet alone tells: its title, what damage it shows and its
// connections. It needs no builder, so that pages can be examined side by
// side and then added in their order.
struct ExaminedPage {
  std::string title;   // of its first title block
  std::string damage;  // why it is damaged; empty for a whole sheet
  PageConnections connections;
  // Each name the page places, and after a bus name each member its range
  // names, in the order of connections.names: what the design joins by.
  struct NameUse {
    std::string text;     // as written
    std::string folded;   // with a to z folded
    std::size_t hash = 0; // of `folded`
    int net = kNoNet;     // the local net it names; kNoNet for a bus member
    bool bus = false;     // the name of a bus (its net is a bus)
    bool global = false;  // design-wide
    int rank = 2;         // of its source: power 0, port 1, label 2
    SheetPoint at;
  };
  std::vector<NameUse> names;
  // What a design with parts and problems keeps of the page (`keep`), made
  // with it so that adding the page costs little: its parts as the design
  // lists them, its pins (by local net and part of the page), its join
  // points (by local net) and a copy of its problems.
  struct KeptPin {
    int net = kNoNet;
    std::size_t part = 0;
    const SymbolPin* pin = nullptr;
    SheetPoint at;
    bool no_connect = false;
  };
  std::vector<Part> parts;
  std::vector<KeptPin> pins;
  std::vector<JoinPoint> joins;
  std::vector<Problem> problems;
};
ExaminedPage ExaminePage(const records::Sheet& sheet, const SymbolLibrary& library, int page, bool keep = true);

// Builds a design page by page.
class DesignBuilder {
 public:
  // `nets_only`: the design holds its nets' and buses' names and pages and
  // `net_of_local` (numbered as in the whole design), without nodes, joins,
  // parts or problems, for a tool that needs no more.
  explicit DesignBuilder(const SymbolLibrary& library, bool nets_only = false);
  ~DesignBuilder();
  DesignBuilder(const DesignBuilder&) = delete;
  DesignBuilder& operator=(const DesignBuilder&) = delete;

  // Adds the next page (pages come in order 1, 2, ...); `sheet` may go once
  // this returns. Gives the page's connections.
  const PageConnections& AddPage(const std::string& file, const records::Sheet& sheet);
  // The same for a page ExaminePage has read, with the number of the page
  // that comes next (the number of pages added so far, plus 1).
  const PageConnections& AddExamined(const std::string& file, ExaminedPage examined);
  // The number the next page added gets.
  int NextPage() const;
  // A page whose file could not be read: `message` says why.
  void AddUnreadablePage(const std::string& file, std::string_view message);
  // The page added last (its number, file, title, and whether it was read
  // and is whole), until the next page is added.
  const Page& LastPage() const;
  // Joins the pages' nets by name and gives the design; the builder is done.
  Design Finish(std::string design_name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Called with each page as ReadDesign reads it (the sheet and what
// ConnectPage gave), before the page's file is let go.
using PageVisitor = std::function<void(const Page&, const records::Sheet&, const PageConnections&)>;

// A page of a design whose sheet is decoded already: `sheet` is null for a
// page that could not be read, and `failure` says why.
struct DecodedPage {
  std::string file;
  const records::Sheet* sheet = nullptr;
  std::string failure;
};
// The design of those pages (page i + 1 is pages[i]), examined side by side
// a few at a time, as DesignBuilder makes it page by page.
Design BuildDesign(const SymbolLibrary& library, const std::vector<DecodedPage>& pages, std::string design_name);

// Reads the design in the current directory: the root sheet, then the pages
// of its link column, each read-only with the letter-case lookup. A sheet
// that cannot be read is a page marked unreadable (a problem), and the run
// goes on. `io` takes only a failure to find the root sheet's name. The
// pages are read one by one and examined side by side, a few at a time, on
// the machine's processors; `visit` is called in page order.
Design ReadDesign(IoState& io, const SymbolLibrary& library, const PageVisitor& visit = {});

// --- Names -----------------------------------------------------------------
// The name with a to z in capitals.
std::string FoldName(std::string_view name);

// A bus name taken apart: `D[0..7]`, `A[15:0]` give base D (A) and members
// lo to hi (either order written). A range of more than kMaxBusMembers
// members, or a name without one, is no bus name.
constexpr unsigned kMaxBusMembers = 256;
struct BusName {
  std::string_view base;
  unsigned lo = 0, hi = 0;
};
bool SplitBusName(std::string_view name, BusName& out);

// "C2" before "C10": runs of digits compare by value, the rest with a to z
// folded, then as written.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace sheetkit::nets

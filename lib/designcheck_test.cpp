#include "designcheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "run_program.h"
#include "support/in_process.h"

namespace sheetkit {
namespace {

namespace fs = std::filesystem;
using test::CapturedIo;
using test::Ended;
using test::TempDir;
using test::WriteBytes;

class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path old_;
};

// A design directory D beside a directory "outside": D/sub a directory of
// the design, D/out a link to the outside one, sheets linked to a file
// inside and to one outside, and a link to the design's own parent.
struct Layout {
  TempDir temp;
  fs::path design = temp.Subdir("D");
  Layout() {
    fs::create_directories(design / "sub");
    fs::create_directories(temp.Root() / "outside");
    WriteBytes(design / "sub" / "x.sch", "x");
    WriteBytes(temp.Root() / "outside" / "v.sch", "v");
    WriteBytes(design / "p.sch", "p");
    fs::create_directory_symlink("../outside", design / "out");
    fs::create_directory_symlink("sub", design / "also");
    fs::create_directory_symlink("..", design / "up");
    fs::create_symlink("sub/x.sch", design / "inlink.sch");
    fs::create_symlink("../outside/v.sch", design / "outlink.sch");
    fs::create_symlink("../outside/none.sch", design / "dangling.sch");
  }
};

TEST(DesignCheck, AFileLiesInTheDesignByItsRealPath) {
  struct Case {
    const char* name;
    Reach reach;
    bool inside;
  };
  const Case kCases[] = {
      {"p.sch", Reach::kThrough, true},
      {"sub/x.sch", Reach::kThrough, true},
      {"sub/../p.sch", Reach::kThrough, true},
      {"also/x.sch", Reach::kThrough, true},            // a link to a directory of the design
      {"inlink.sch", Reach::kThrough, true},            // a sheet linked to another of the design
      {"new.tie", Reach::kEntry, true},                 // not there yet
      {"sub/new.tie", Reach::kEntry, true},
      {"missing/x.sch", Reach::kThrough, true},         // leads nowhere
      {"outlink.sch", Reach::kEntry, true},             // the link itself is renamed, never followed
      {"outlink.sch", Reach::kThrough, false},          // a sheet that is a link leading out
      {"out/v.sch", Reach::kThrough, false},            // through a linked directory
      {"out/v.tie", Reach::kEntry, false},
      {"out/../v.sch", Reach::kThrough, false},         // ".." after a link climbs from where it leads
      {"out/../D/p.sch", Reach::kThrough, true},        // and may come back
      {"up/outside/v.sch", Reach::kThrough, false},
      {"up/D/p.sch", Reach::kThrough, true},            // back in by another way
      {"../outside/v.sch", Reach::kThrough, false},
      {"../outside/new.tie", Reach::kEntry, false},
      {"../D/p.sch", Reach::kThrough, true},
  };
  Layout layout;
  InDirectory here(layout.design);
  CapturedIo captured;
  DesignPlace place;
  FindDesignPlace(captured.io, place);
  EXPECT_EQ(fs::path(place.RealRoot), fs::canonical(layout.design));
  for (const Case& c : kCases) {
    EXPECT_EQ(LiesInDesign(place, c.name, c.reach), c.inside)
        << c.name << (c.reach == Reach::kThrough ? " (through)" : " (entry)");
  }
}

TEST(DesignCheck, TheJournalEntryIsNoneAReadableFileOrRefused) {
  const std::string refused = std::string(kJournalUnreadableText) + "kalvo.journal";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    JournalEntry entry;  // when not refused
    bool refused;
  };
  const Case kCases[] = {
      {"no journal", nullptr, JournalEntry::kNone, false},
      {"a journal", [](const fs::path& d) { WriteBytes(d / "kalvo.journal", "bytes"); }, JournalEntry::kWaiting,
       false},
      {"an empty journal", [](const fs::path& d) { WriteBytes(d / "kalvo.journal", ""); }, JournalEntry::kWaiting,
       false},
      {"a dangling link", [](const fs::path& d) { fs::create_symlink("gone", d / "kalvo.journal"); },
       JournalEntry::kNone, true},
      {"a link to a file",
       [](const fs::path& d) {
         WriteBytes(d / "other", "bytes");
         fs::create_symlink("other", d / "kalvo.journal");
       },
       JournalEntry::kNone, true},
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "kalvo.journal"); }, JournalEntry::kNone,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    if (c.make) c.make(temp.Root());
    InDirectory here(temp.Root());
    CapturedIo captured;
    try {
      EXPECT_EQ(CheckJournalEntry(captured.io), c.entry);
      EXPECT_FALSE(c.refused);
    } catch (const Ended& ended) {
      EXPECT_TRUE(c.refused);
      EXPECT_EQ(ended.code, 1);
      EXPECT_EQ(captured.out, refused);
    }
  }
}

}  // namespace
}  // namespace sheetkit

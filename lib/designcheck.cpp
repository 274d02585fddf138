/*
 * Settles two things before a design is written to: what stands under the journal's name, and
 * whether a name leads out of the design. FindDesignPlace has to fill RealRoot first, since the
 * containment checks compare resolved paths with it as text. FindSheetOutside puts the root and
 * then the sheets that NextSheet yields through that check, using the walk state in LinkState.
 */
#include "designcheck.h"

#include <filesystem>

namespace sheetkit {

namespace {

// True when `path` is `root` or lies below it; both are real paths.
bool Below(const std::string& path, const std::string& root) {
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) return true;
  // The prefix has to end at a component boundary: with the root /a/D, /a/D/p lies below it but
  // /a/Dx does not. A root such as / already ends in its separator.
  return platform::IsPathSeparator(root.back()) || platform::IsPathSeparator(path[root.size()]);
}

std::string DirectoryOf(const std::string& name) {
  std::string directory = std::filesystem::path(name).parent_path().string();
  return directory.empty() ? "." : directory;
}

}  // namespace

JournalEntry CheckJournalEntry(IoState& io) {
  const std::string journal(kJournalName);
  platform::EntryType type = platform::EntryType::kMissing;
  if (int error = platform::EntryTypeOf(journal, &type); error != 0) Fail(io, error, journal);
  if (type == platform::EntryType::kMissing) return JournalEntry::kNone;
  if (type == platform::EntryType::kFile) {
    platform::FileHandle handle = platform::kNoHandle;
    // Opened only to learn whether it can be read; the handle is closed at once.
    if (platform::OpenRegularFile(journal, &handle) == 0) {
      platform::CloseFileHandle(handle);
      return JournalEntry::kWaiting;
    }
  }
  FailNaming(io, kJournalUnreadableText, journal);
}

void FindDesignPlace(IoState& io, DesignPlace& place, const std::string& directory) {
  if (int error = platform::RealPath(directory, &place.RealRoot); error != 0) {
    Fail(io, error, directory);
  }
}

bool LiesInDesign(const DesignPlace& place, const std::string& name, Reach reach) {
  std::string real;
  if (reach == Reach::kThrough) {
    int error = platform::RealPath(name, &real);
    // A file is never the design directory itself.
    if (error == 0) return Below(real, place.RealRoot) && real.size() != place.RealRoot.size();
  }
  // Reached for kEntry, and for kThrough when the name itself does not resolve.
  if (platform::RealPath(DirectoryOf(name), &real) != 0) return true;
  return Below(real, place.RealRoot);
}

std::string FindSheetOutside(const DesignPlace& place, LinkState& links) {
  if (!LiesInDesign(place, links.RootName, Reach::kThrough)) return links.RootName;
  const std::string current = links.SheetName;
  std::string outside;
  // The walk may stand anywhere on entry, so it is restarted before and after; SheetName, which
  // NextSheet overwrites, is put back.
  RestartSheets(links);
  for (NextSheet(links); !links.SheetName.empty() && outside.empty(); NextSheet(links)) {
    if (!LiesInDesign(place, FindSheetFile(links.SheetName), Reach::kThrough)) outside = links.SheetName;
  }
  RestartSheets(links);
  links.SheetName = current;
  return outside;
}

}  // namespace sheetkit

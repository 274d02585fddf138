/*
 * Finds a design's root sheet, gathers the link texts placed on it, and walks the column of sheet
 * names under the link heading. AddLinkText keeps the entries sorted by position in LinkState;
 * NextSheet and PrevSheet move a cursor through them and hand over each name in SheetName, empty
 * when there is none. OpenSheet and TryOpenSheet open that name, falling back to a file in another
 * letter case and remembering it in FoundNames. ForEachPage joins these steps: the root is read
 * first, because its links decide which sheets follow.
 */
#include "linkfile.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ioreport.h"
#include "platform.h"

namespace sheetkit {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Where the last component of `name` begins.
std::size_t LastComponentStart(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (platform::IsPathSeparator(name[i - 1])) return i;
  }
  return 0;
}

// The sheet name an entry of the column gives: the whole text after the "|"
// and any blanks.
std::string EntryName(const SheetLink& entry) {
  // Starts past the leading bar, so the text must hold at least one character. A bar followed only
  // by blanks gives an empty name, which ends the column for its readers.
  std::size_t begin = 1;
  while (begin < entry.text.size() && entry.text[begin] == ' ') ++begin;
  return entry.text.substr(begin);
}

// A path component that climbs to the parent directory.
bool ClimbsUp(std::string_view component) {
  // Blanks are ignored and two or more dots count, so "..", ".. " and "..." all climb, while a
  // single dot does not.
  std::size_t dots = 0;
  for (char c : component) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The sheet name an entry gives, as the file of that name is really called
// when OpenSheet has had to look for it.
std::string EntrySheetName(const LinkState& links, const SheetLink& entry) {
  std::string name = EntryName(entry);
  auto found = links.FoundNames.find(name);
  return found == links.FoundNames.end() ? name : found->second;
}

bool IsLinkHeading(const SheetLink& entry) { return MatchText(entry.text, kLinkHeading, true); }

// The list is sorted by x and then y, so with several headings the leftmost one wins, and the
// topmost within its column.
SheetLink* FindLinkHeading(SheetLink* entry) {
  while (entry != nullptr && !IsLinkHeading(*entry)) entry = entry->next;
  return entry;
}

// Why the file `name` could not be opened with the system's error `error`,
// the access asked for having included writing when `writes`.
std::string WhyNotOpened(const std::string& name, int error, bool writes) {
  switch (platform::KindOf(name)) {
    case platform::EntryKind::kMissing:
      return std::string(kMissingText);
    case platform::EntryKind::kDirectory:
      return std::string(kDirectoryText);
    case platform::EntryKind::kFile:
      break;
  }
  // An access error on a read-write open does not tell which right is missing. Opening again for
  // reading alone does: if that works, only writing is refused.
  if (platform::IsAccessError(error)) {
    platform::FileHandle handle = platform::kNoHandle;
    bool readable = writes && platform::OpenExisting(name, false, &handle) == 0;
    if (readable) platform::CloseFileHandle(handle);
    return std::string(readable ? kNotWritableText : kNotReadableText);
  }
  std::string why(kOpenFailedText);
  why += ErrorCodeDigits(error);
  return why;
}

}  // namespace

bool MatchText(std::string_view text, std::string_view pattern, bool exact) {
  if (exact ? text.size() != pattern.size() : text.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only the text is folded, so the pattern must be given in upper case. Without exact the
    // pattern need only be a prefix: "abc" matches "AB".
    if (Upcase(text[i]) != pattern[i]) return false;
  }
  return true;
}

void AddLinkText(LinkState& links, const RecordView& record) {
  std::optional<std::uint16_t> x = record.Word(kTextXAt);
  std::optional<std::uint16_t> y = record.Word(kTextYAt);
  std::optional<std::string_view> text = record.String(kTextAt);
  if (!x || !y || !text || !IsLinkText(*text)) return;
  // The new entry goes before every entry of its place or beyond: just
  // before the first of them, so that among equals the one added last
  // comes first.
  const std::uint32_t place = (std::uint32_t{*x} << 16) | *y;
  // The key holds x in the high 16 bits and y in the low ones, so x 2, y 5 gives 131077. Ordering
  // by it puts entries of one column side by side, from small y to large.
  auto& entries = links.Entries;
  auto at = entries.emplace_hint(entries.lower_bound(place), place, SheetLink{});
  SheetLink& entry = at->second;
  entry.x = *x;
  entry.y = *y;
  entry.text = std::string(*text);
  auto after = std::next(at);
  // The list runs through the map's own nodes, which stay in place when others are inserted, so
  // the pointers remain valid. Only next is kept up here; prev is set by NextSheet as it walks.
  entry.next = after == entries.end() ? nullptr : &after->second;
  if (at == entries.begin()) {
    links.LinkList = &entry;
  } else {
    std::prev(at)->second.next = &entry;
  }
}

// The first call after a restart finds the heading and steps to the entry below it. At the end of
// the column the cursor stays on the last entry, so further calls keep giving an empty name and
// PrevSheet can still turn back.
void NextSheet(LinkState& links) {
  links.SheetName.clear();
  if (!links.InColumn) {
    links.LinkCursor = FindLinkHeading(links.LinkList);
    if (links.LinkCursor == nullptr) return;
    links.LinkColumn = links.LinkCursor->x;
    links.InColumn = true;
    // The heading has no predecessor, which is what stops PrevSheet there.
    links.LinkCursor->prev = nullptr;
  }
  SheetLink* at = links.LinkCursor;
  // Entries are sorted by x, so the first one with another x ends the column.
  if (at == nullptr || at->next == nullptr || at->next->x != links.LinkColumn) return;
  at->next->prev = at;
  links.LinkCursor = at->next;
  links.SheetName = EntrySheetName(links, *links.LinkCursor);
}

// Gives the entry under the cursor and then steps back. After NextSheet has given A and B, two
// calls give B and then A, and a third gives an empty name because the cursor has reached the
// heading.
void PrevSheet(LinkState& links) {
  links.SheetName.clear();
  SheetLink* at = links.LinkCursor;
  if (at == nullptr || !links.InColumn || at->prev == nullptr) return;
  links.SheetName = EntrySheetName(links, *at);
  links.LinkCursor = at->prev;
}

void RestartSheets(LinkState& links) {
  // The cursor is left as it is: with InColumn false, NextSheet looks for the heading anew and
  // PrevSheet gives nothing.
  links.InColumn = false;
  links.LinkColumn = kNoLinkColumn;
}

std::string DerivedName(std::string_view sheet, std::string_view extension) {
  std::string name(sheet);
  std::size_t dot = name.rfind('.');
  // Only a dot in the last component starts an extension: "dir.x/top" keeps its directory whole,
  // while "top.old" loses ".old" before the new extension is added.
  if (dot != std::string::npos && dot >= LastComponentStart(name)) name.erase(dot);
  name += extension;
  return name;
}

void FindRootSheet(LinkState& links, IoState& io, RootProbe probe,
                   std::string_view file_error_text) {
  std::string path;
  if (platform::CurrentDirectoryName(&path) != 0) path.clear();
  // SheetName holds the bare directory name from here on, not the root sheet's file. A caller sets
  // it to RootName before opening, as ForEachPage does.
  links.SheetName = path.substr(LastComponentStart(path));
  std::string candidate = DerivedName(links.SheetName, kSheetExtension);
  if (TakeStatus(io) != 0) {
    std::string message(file_error_text);
    message += kLineEnd;
    ConsoleWrite(io, message);
  }
  // The directory is searched for another letter case only when the name as
  // derived names nothing.
  const bool write_access = probe == RootProbe::kReadWrite;
  platform::FileHandle handle = platform::kNoHandle;
  links.RootProbeWrites = write_access;
  // This open is only a probe, closed again below. Its error is kept so that ExplainRootSheet can
  // later say why the first choice was passed over.
  links.RootCandidateError = platform::OpenExisting(candidate, write_access, &handle);
  if (platform::IsMissingError(links.RootCandidateError)) {
    std::string other = FindSheetFile(candidate, &links.Listings);
    if (other != candidate) {
      candidate = other;
      links.RootCandidateError = platform::OpenExisting(candidate, write_access, &handle);
    }
  }
  if (links.RootCandidateError == 0) {
    platform::CloseFileHandle(handle);
    links.RootName = candidate;
  } else {
    // The fallback is not opened here, so a failure on it shows only when the root is opened.
    links.RootName = FindSheetFile(std::string(kFallbackRootName), &links.Listings);
  }
  links.RootCandidate = std::move(candidate);
}

// The error passed in belongs to opening RootName. When the candidate had failed its probe,
// RootName is the fallback, and the line gives a reason for each of the two names.
std::string ExplainRootSheet(const IoState& io, const LinkState& links, int error) {
  std::string line(kNoRootText);
  line += ConsoleName(io, links.RootCandidate);
  line += kNamedAfterDirectoryText;
  if (links.RootCandidateError != 0) {
    line += WhyNotOpened(links.RootCandidate, links.RootCandidateError, links.RootProbeWrites);
    line += kNextNameText;
    line += ConsoleName(io, links.RootName);
  }
  line += WhyNotOpened(links.RootName, error, links.RootProbeWrites);
  return line;
}

void OpenRootSheet(IoState& io, const LinkState& links, BufferedFile& file, OpenMode mode,
                   Oversize oversize, std::string_view program) {
  int error = TryOpenFile(io, file, kSheetBufferSize, mode, links.SheetName, oversize);
  if (error == 0) return;
  // The explanation fits the root sheet alone. CheckIO must not return for any other sheet, or the
  // text below would be printed for it too.
  if (links.RootName.empty() || links.SheetName != links.RootName) CheckIO(io, file);
  std::string line(program);
  line += ExplainRootSheet(io, links, error);
  line += '\n';
  ErrorWrite(io, line);
  CheckIO(io, file);
}

// Entries after the blank one are not reached by CountSheets or FindOutsideLink, which stop there.
const SheetLink* FindEmptyLinkEntry(const LinkState& links) {
  const SheetLink* heading = FindLinkHeading(links.LinkList);
  if (heading == nullptr) return nullptr;
  for (const SheetLink* entry = heading->next; entry != nullptr && entry->x == heading->x;
       entry = entry->next) {
    if (EntryName(*entry).empty()) return entry;
  }
  return nullptr;
}

// Judges the text alone, without looking at the disk, so links are not followed; LiesInDesign does
// that by real paths.
bool NamesOutsideDesign(std::string_view name) {
  if (name.empty()) return false;
  if (platform::IsPathSeparator(name[0])) return true;
  if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':') return true;
  long depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !platform::IsPathSeparator(name[end])) ++end;
    std::string_view component = name.substr(start, end - start);
    if (ClimbsUp(component)) {
      // Depth counts the directories entered so far. "sub/../x" goes 1, 0, 1 and stays inside;
      // "sub/../../x" goes 1, 0, -1 and is outside, even if later components would lead back in.
      if (--depth < 0) return true;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

std::string FindOutsideLink(const LinkState& links) {
  const SheetLink* heading = FindLinkHeading(links.LinkList);
  if (heading == nullptr) return {};
  for (const SheetLink* entry = heading->next; entry != nullptr && entry->x == heading->x;
       entry = entry->next) {
    std::string name = EntryName(*entry);
    if (name.empty()) break;
    // The name is returned as written on the sheet, not as found under another letter case.
    if (NamesOutsideDesign(name)) return name;
  }
  return {};
}

void CountSheets(LinkState& links) {
  // The root counts as one. Two named entries, a blank one and a third name give 3, since the
  // blank ends the count; a sheet named twice counts twice.
  links.SheetTotal = 1;
  SheetLink* heading = FindLinkHeading(links.LinkList);
  if (heading == nullptr) return;
  for (SheetLink* entry = heading->next; entry != nullptr && entry->x == heading->x;
       entry = entry->next) {
    if (EntryName(*entry).empty()) break;
    ++links.SheetTotal;
  }
}

namespace {

// Looks for the sheet under another letter case when no file has its name.
void FindOtherCase(LinkState& links) {
  std::string written = links.SheetName;
  std::string found = FindSheetFile(written, &links.Listings);
  if (found != written) {
    links.SheetName = found;
    // Keyed by the name as written, so that EntrySheetName gives the real file name when the walk
    // comes to this entry again.
    links.FoundNames.insert_or_assign(written, found);
  }
}

}  // namespace

void OpenSheet(LinkState& links, IoState& io, BufferedFile& file, std::size_t capacity,
               OpenMode mode, Oversize oversize) {
  if (OpenFileIfPresent(io, file, capacity, mode, links.SheetName, oversize)) return;
  // If no other spelling is found, SheetName is unchanged and the second open meets the same
  // failure, this time through OpenFile.
  FindOtherCase(links);
  OpenFile(io, file, capacity, mode, links.SheetName, oversize);
}

int TryOpenSheet(LinkState& links, IoState& io, BufferedFile& file, std::size_t capacity,
                 OpenMode mode, Oversize oversize) {
  int error = TryReadFile(io, file, capacity, mode, links.SheetName, oversize);
  if (!platform::IsMissingError(error)) return error;
  FindOtherCase(links);
  return TryReadFile(io, file, capacity, mode, links.SheetName, oversize);
}

std::string FindSheetFile(const std::string& name, DirectoryListings* listings) {
  // The name comes back unchanged when it is empty, already exists, has no match or has more than
  // one, so a caller can compare the result with what it passed.
  if (name.empty() || platform::KindOf(name) != platform::EntryKind::kMissing) return name;
  std::size_t start = LastComponentStart(name);
  std::string directory = name.substr(0, start);
  std::string wanted = name.substr(start);
  if (wanted.empty()) return name;
  UpcaseText(wanted);
  DirectoryListings own;
  // Without a caller's cache the listing lives for this call only. A kept listing is not
  // refreshed, so files created after it was taken are not found through it.
  DirectoryListings& kept = listings != nullptr ? *listings : own;
  auto listed = kept.find(directory);
  if (listed == kept.end()) {
    std::vector<std::string> entries;
    if (platform::ListDirectory(directory.empty() ? "." : directory, &entries) != 0) return name;
    std::multimap<std::string, std::string, std::less<>> by_folded;
    for (std::string& entry : entries) {
      std::string folded = entry;
      UpcaseText(folded);
      by_folded.emplace(std::move(folded), std::move(entry));
    }
    listed = kept.emplace(directory, std::move(by_folded)).first;
  }
  std::string found;
  int matches = 0;
  auto [first, last] = listed->second.equal_range(wanted);
  for (auto it = first; it != last; ++it) {
    // Each match is looked at on the disk again, which drops directories and files gone since the
    // listing.
    if (platform::KindOf(directory + it->second) != platform::EntryKind::kFile) continue;
    found = directory + it->second;
    ++matches;
  }
  // With both Amp.sch and AMP.SCH present, a search for amp.sch is ambiguous and neither is
  // chosen.
  return matches == 1 ? found : name;
}

std::optional<std::string> ReadLinkedSheet(IoState& io, LinkState& links, BufferedFile& file) {
  int error = TryOpenSheet(links, io, file, kSheetBufferSize, OpenMode::kReadOnly);
  if (error == 0) return std::nullopt;
  // SheetName may by now be the spelling found on disk, and that is the one reported. On success
  // the file is left open for the caller to close.
  return IoErrorReport(IoErrorCode(error), links.SheetName);
}

void TakeLinks(LinkState& links, BufferedFile& file) {
  if (file.DataSize() < kSignature.size() ||
      std::memcmp(file.Buffer, kSignature.data(), kSignature.size()) != 0) {
    return;
  }
  // Sets the position itself, so it does not matter where an earlier reader left it. The minimum
  // keeps it within the data when the file is shorter than the header.
  file.Pos = file.Buffer + std::min(file.DataSize(), kHeaderSize);
  WalkRecords(file, [&](const RecordView& record) {
    if (record.Type() == kTextRecord) AddLinkText(links, record);
  });
}

void ForEachPage(IoState& io, LinkState& links, const PageVisit& visit) {
  // The sheet walk is not restarted here, so links should come in fresh or restarted.
  FindRootSheet(links, io, RootProbe::kReadOnly, kFileErrorText);
  links.SheetName = links.RootName;
  BufferedFile file;
  bool root = true;
  do {
    const std::optional<std::string> failure = ReadLinkedSheet(io, links, file);
    visit(links.SheetName, file, failure);
    if (!failure) {
      // Must come before NextSheet, which finds no heading until the root's links are in. If the
      // root cannot be read, no links are added; a later sheet that fails is passed to visit and
      // the walk goes on.
      if (root) TakeLinks(links, file);
      CloseFile(io, file);
    }
    root = false;
    NextSheet(links);
  } while (!links.SheetName.empty());
}

}  // namespace sheetkit

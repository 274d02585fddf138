/*
 * Finds library source files in a directory, words the line that lists them, and reads named
 * sources into one SymbolLibrary. The names LibrarySourcesIn returns carry the directory prefix,
 * so they can go straight to ReadLibrarySources.
 */
#include "libraries.h"

#include <algorithm>

#include "ioreport.h"
#include "platform.h"
#include "schfile.h"

namespace sheetkit {

namespace {

bool IsLibrarySourceName(const std::string& name) {
  // A bare .L is refused: at least one character has to stand before the dot.
  return name.size() > 2 && name[name.size() - 2] == '.' && (name.back() == 'L' || name.back() == 'l');
}

}  // namespace

std::vector<std::string> LibrarySourcesIn(const std::string& dir) {
  std::vector<std::string> entries;
  // An empty dir is listed as the current directory but stays empty as the prefix, so names come
  // out as A.L and not ./A.L.
  if (platform::ListDirectory(dir.empty() ? "." : dir, &entries) != 0) return {};
  // Sorting also settles which source wins when two define the same symbol, since
  // ReadLibrarySources takes them in the order given.
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> sources;
  for (const std::string& entry : entries) {
    if (IsLibrarySourceName(entry) && platform::KindOf(dir + entry) == platform::EntryKind::kFile) {
      sources.push_back(dir + entry);
    }
  }
  return sources;
}

std::string LibrariesLine(std::string_view program, const std::vector<std::string>& names,
                          std::string_view without) {
  std::string line(program);
  if (names.empty()) {
    line += ": no *.L file in the design directory: ";
    line += without;
  } else {
    line += ": libraries:";
    for (const std::string& name : names) {
      line += ' ';
      line += ConsoleShown(name, true);
    }
  }
  line += '\n';
  return line;
}

SymbolLibrary ReadLibrarySources(IoState& io, const std::vector<std::string>& names) {
  SymbolLibrary library;
  for (const std::string& name : names) {
    BufferedFile file;
    OpenFile(io, file, kSheetBufferSize, OpenMode::kReadOnly, name);
    // All sources go into the same library, each parsed from its buffer while the file is still
    // open.
    ReadSymbols(std::string_view(reinterpret_cast<const char*>(file.Buffer), file.DataSize()), library);
    CloseFile(io, file);
  }
  return library;
}

}  // namespace sheetkit

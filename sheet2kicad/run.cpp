#include "run.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>

#include "connections.h"
#include "helpwords.h"
#include "libraries.h"
#include "kicad.h"
#include "linkfile.h"
#include "parallel.h"
#include "platform.h"
#include "records.h"
#include "schfile.h"

namespace sheetkit::kicad {

namespace {

// The message without the line ends the console form puts around it.
std::string OneLine(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

struct Options {
  std::vector<std::string> libraries;
  std::string output_dir;
};

Options ParseArguments(IoState& io, const std::vector<std::string>& args) {
  Options options;
  bool have_dir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == "--library" || arg == "-o") && i + 1 < args.size() && !args[i + 1].empty()) {
      const std::string& value = args[++i];
      if (arg == "--library") {
        options.libraries.push_back(value);
      } else if (have_dir) {
        Fail(io, kUsage);
      } else {
        options.output_dir = value;
        have_dir = true;
      }
    } else {
      Fail(io, kUsage);
    }
  }
  if (!have_dir) Fail(io, kUsage);
  return options;
}

SymbolLibrary ReadLibraries(IoState& io, std::vector<std::string> names) {
  if (names.empty()) {
    names = LibrarySourcesIn("");
    ErrorWrite(io, LibrariesLine(kProgram, names, kPartsWithoutLibrary));
  }
  return ReadLibrarySources(io, names);
}

// The pages as the tools find them: the root sheet, then the link column,
// decoded side by side once all are read. Problems of a sheet that cannot
// be read go to `unreadable`, in page order.
std::vector<Page> ReadPages(IoState& io, std::vector<std::string>& unreadable) {
  LinkState links;
  std::vector<Page> pages;
  std::vector<std::optional<std::string>> failures;
  ForEachPage(io, links, [&](const std::string& name, BufferedFile& file, const std::optional<std::string>& failure) {
    Page& page = pages.emplace_back();
    page.number = static_cast<unsigned>(pages.size());
    page.file = name;
    failures.push_back(failure);
    if (!failure) page.bytes.assign(reinterpret_cast<const char*>(file.Buffer), file.DataSize());
  });
  ForEachIndex(pages.size(), Workers(), [&](std::size_t i) {
    if (failures[i]) return;
    Page& page = pages[i];
    page.sheet = records::DecodeSheet(reinterpret_cast<std::uint8_t*>(page.bytes.data()), page.bytes.size());
  });
  for (std::size_t i = 0; i < pages.size(); ++i) {
    Page& page = pages[i];
    if (failures[i]) {
      unreadable.push_back(page.file + ": cannot be read: " + OneLine(*failures[i]));
    } else if (!page.sheet.header.signature_ok) {
      unreadable.push_back(page.file + ": is no sheet: it does not begin as a sheet does");
      page.sheet = records::Sheet{};
    }
  }
  return pages;
}

void MakeOutputDirectory(IoState& io, const std::string& dir) {
  platform::EntryKind kind = platform::KindOf(dir);
  if (kind == platform::EntryKind::kFile) Fail(io, std::string(kNotADirectoryText) + ConsoleName(io, dir) + "\n");
  if (kind == platform::EntryKind::kMissing) {
    if (int error = platform::MakeDirectory(dir); error != 0) Fail(io, error, dir);
  }
  platform::FileIdentity here, there;
  if (platform::IdentityOf(".", &here) == 0 && platform::IdentityOf(dir, &there) == 0 && here == there) {
    Fail(io, std::string(kIntoDesignText) + ConsoleName(io, dir) + "\n");
  }
}

// Writes `bytes` whole under a temporary name in `dir`, then gives it its
// name, in place of the file of that name an earlier run wrote.
void WriteWhole(IoState& io, const std::string& dir, const OutputFile& out) {
  const std::string name = dir + "/" + out.name;
  const std::string temporary = dir + "/" + out.name + ".sheet2kicad-new";
  // The bytes go out as they stand, through no buffer of the file's size.
  BufferedFile file;
  OpenFile(io, file, 1, OpenMode::kWriteNew, temporary);
  FlushRuns(io, file, {{reinterpret_cast<const std::uint8_t*>(out.bytes.data()), out.bytes.size()}});
  CloseFile(io, file);
  if (platform::KindOf(name) != platform::EntryKind::kMissing) RemoveFileEntry(io, file, name);
  RenameFile(io, file, temporary, name);
}

}  // namespace

int RunSheet2kicad(IoState& io, const std::vector<std::string>& args) {
  if (std::optional<int> answer = AnswerQuestion(io, args, kProgram, kHelp, "\n")) return *answer;
  Options options = ParseArguments(io, args);
  Design design;
  design.library = ReadLibraries(io, options.libraries);
  std::vector<std::string> unreadable;
  design.pages = ReadPages(io, unreadable);
  // Without its root the design has no pages to convert.
  if (design.pages.size() == 1 && !unreadable.empty()) Fail(io, std::string(kProblemText) + ConsoleName(io, unreadable.front()) + "\n");
  const std::string& root = design.pages.front().file;
  design.name = SchematicName(root);
  design.name.resize(design.name.size() - std::string_view(".kicad_sch").size());
  // What the design holds that a designer wants told, as sheetnet tells it;
  // parts without a symbol and sheets that cannot be read are told below,
  // with what the project makes of them. Found beside the conversion, which
  // reads the same pages.
  auto tell = [&design] {
    std::vector<nets::DecodedPage> decoded;
    for (const Page& page : design.pages) {
      decoded.push_back({page.file, page.sheet.header.signature_ok ? &page.sheet : nullptr, "no sheet"});
    }
    const nets::Design nets = nets::BuildDesign(design.library, decoded, design.name);
    std::vector<std::string> told;
    for (const nets::Problem& problem : nets.problems) {
      if (problem.kind == "no-symbol" || problem.kind == "unreadable-sheet") continue;
      const Page& page = design.pages.at(static_cast<std::size_t>(problem.page - 1));
      told.push_back(page.file + " (" + std::to_string(problem.x) + ", " + std::to_string(problem.y) + ") " +
                     problem.kind + ": " + problem.text);
    }
    return told;
  };
  std::future<std::vector<std::string>> telling;
  try {
    telling = std::async(std::launch::async, tell);
  } catch (const std::system_error&) {
    telling = std::async(std::launch::deferred, tell);
  }
  const Conversion conversion = Convert(design);
  const std::vector<std::string> circuit = telling.get();
  MakeOutputDirectory(io, options.output_dir);
  BeginFileWork(io);
  std::string said;
  for (const OutputFile& file : conversion.files) {
    WriteWhole(io, options.output_dir, file);
    said += ConsoleName(io, options.output_dir + "/" + file.name) + "\n";
  }
  // A problem's own words are plain; the names in it are the sheet's bytes.
  for (const std::string& problem : unreadable) said += std::string(kProblemText) + ConsoleName(io, problem) + "\n";
  for (const std::string& problem : circuit) said += std::string(kProblemText) + ConsoleName(io, problem) + "\n";
  for (const std::string& problem : conversion.problems) {
    said += std::string(kProblemText) + ConsoleName(io, problem) + "\n";
  }
  ConsoleWrite(io, said);
  return unreadable.empty() ? 0 : 1;
}

}  // namespace sheetkit::kicad

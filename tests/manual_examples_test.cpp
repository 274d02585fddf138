// The EXAMPLES of every manual page, run as the page shows them: each
// command of a page ("$ " in front of it) runs in the shell, in the
// directory of examples/ that the section names, in one scratch copy of
// examples/ per page and in the page's order, and its standard output is
// compared with the lines the page shows after it.
//
// A page cannot show a CR, so CR LF counts as a line end, and the line end
// after the last line of an output is not told apart from none. A line
// "..." stands for one or more lines left out, a line that ends in " ..."
// for a line that begins with what stands before it; a roff comment line that
// says "goes on" between two output lines makes them one line, broken in
// the page to fit it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/scoped_env.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const char* const kPages[] = {"kalvo", "druv", "tamek", "wux", "sheetdump", "sheetnet", "sheet2kicad", "sheetview"};

struct Example {
  std::string command;
  std::vector<std::string> output;  // the lines the page shows
};

struct Section {
  std::string directory;  // under examples/
  std::vector<Example> examples;
};

// The text a line of roff source shows: the escapes the pages use turned
// into their characters. An escape the test does not know fails the test,
// so that no page shows what the test cannot read.
std::string Shown(const std::string& source) {
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"}, {"\\&", ""},
      {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\(rs", "\\"},
  };
  std::string shown;
  for (std::size_t i = 0; i < source.size();) {
    if (source[i] != '\\') {
      shown += source[i++];
      continue;
    }
    bool known = false;
    for (const auto& [escape, text] : kEscapes) {
      if (source.compare(i, std::strlen(escape), escape) == 0) {
        shown += text;
        i += std::strlen(escape);
        known = true;
        break;
      }
    }
    if (!known) {
      ADD_FAILURE() << "an escape the test cannot read: " << source.substr(i);
      shown += source[i++];
    }
  }
  return shown;
}

// The EXAMPLES (or EXAMPLE) section of a page: its commands with their
// output, from the no-fill blocks, and the directory it names.
Section ReadSection(const fs::path& page) {
  std::ifstream in(page);
  Section section;
  bool in_section = false, in_block = false, join = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) {
      in_section = line == ".SH EXAMPLES" || line == ".SH EXAMPLE";
      continue;
    }
    if (!in_section) continue;
    if (std::size_t at = line.find("examples/"); section.directory.empty() && at != std::string::npos) {
      std::size_t begin = at + std::strlen("examples/"), end = begin;
      while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
      section.directory = line.substr(begin, end - begin);
    }
    if (line == ".nf") {
      in_block = true;
    } else if (line == ".fi") {
      in_block = false;
    } else if (in_block && line.rfind(".\\\"", 0) == 0) {
      join = line.find("goes on") != std::string::npos;
    } else if (in_block && line.rfind(".", 0) == 0) {
      // .ft, .ta: how the block is set, not what it shows
    } else if (in_block && line.rfind("$ ", 0) == 0) {
      section.examples.push_back({Shown(line.substr(2)), {}});
    } else if (in_block && !section.examples.empty()) {
      std::vector<std::string>& output = section.examples.back().output;
      if (join && !output.empty()) {
        output.back() += Shown(line);
      } else {
        output.push_back(Shown(line));
      }
      join = false;
    }
  }
  return section;
}

// The lines of a program's output, CR LF and LF both ending a line, the
// line end after the last line dropped.
std::vector<std::string> Lines(std::string out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) text += out[i];
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> lines;
  if (out.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// True when the line `got` is the line `shown`, or begins as it does before
// its " ...".
bool LineMatches(const std::string& shown, const std::string& got) {
  const std::string cut = " ...";
  if (shown.size() > cut.size() && shown.compare(shown.size() - cut.size(), cut.size(), cut) == 0) {
    return got.rfind(shown.substr(0, shown.size() - cut.size() + 1), 0) == 0;
  }
  return shown == got;
}

// True when `got` is what the page shows, a "..." standing for one or more
// lines.
bool Matches(const std::vector<std::string>& shown, std::size_t s, const std::vector<std::string>& got,
             std::size_t g) {
  if (s == shown.size()) return g == got.size();
  if (shown[s] == "...") {
    for (std::size_t next = g + 1; next <= got.size(); ++next) {
      if (Matches(shown, s + 1, got, next)) return true;
    }
    return false;
  }
  return g < got.size() && LineMatches(shown[s], got[g]) && Matches(shown, s + 1, got, g + 1);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(ManualExamples, EveryExampleGivesWhatItsPageShows) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "the pages' commands are shell commands of this system";
  const fs::path source = SHEETKIT_SOURCE_DIR;
  const std::string bin = ProgramPath("kalvo").parent_path().string();
  const char* path = std::getenv("PATH");
  // The shell finds the programs of this build first, and runs them itself.
  ScopedEnv programs("PATH", bin + ":" + (path == nullptr ? "/usr/bin:/bin" : path));
  ScopedEnv shell_dir("SHEETKIT_BIN_DIR", "/bin");
  ScopedEnv no_suffix("SHEETKIT_EXE_SUFFIX", "");
  ScopedEnv no_wrapper("SHEETKIT_EXE_WRAPPER", "");
  for (const char* name : kPages) {
    SCOPED_TRACE(std::string(name) + ".1");
    Section section = ReadSection(source / "man" / (std::string(name) + ".1"));
    ASSERT_FALSE(section.examples.empty()) << "no command in the EXAMPLES section";
    ASSERT_FALSE(section.directory.empty()) << "the EXAMPLES section names no directory of examples/";
    TempDir temp;
    fs::copy(source / "examples", temp.Root() / "examples", fs::copy_options::recursive);
    fs::path dir = temp.Root() / "examples" / section.directory;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const Example& example : section.examples) {
      RunResult r = RunProgram("sh", dir, {"-c", example.command});
      std::vector<std::string> got = Lines(r.out);
      EXPECT_TRUE(Matches(example.output, 0, got, 0))
          << "$ " << example.command << "\nthe page shows:\n" << Joined(example.output) << "the run gives:\n"
          << Joined(got) << "(standard error: " << r.err << ")";
    }
  }
}

}  // namespace
}  // namespace sheetkit::test

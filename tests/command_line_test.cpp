// The command lines of the five programs, end to end: the questions every
// program answers without touching a file (--help, -h, /? and --version as
// the one argument), the command lines Kalvo and TAMEK refuse, and the words
// that WUX and DRUV still take as a search word or a file name. Every run
// happens in a design directory; its exit code, standard output and standard
// error are compared byte for byte, and the directory must be left exactly
// as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n";
const std::string kKalvoStart = "Kalvo V1.3 Page tie generator\r\n" + kCopyright;
const std::string kTamekStart = "Schematic title block update v2.0\r\n" + kCopyright;
const std::string kWuxStart = "WUX refdes/component search\r\n" + kCopyright + "\n";
const std::string kDruvStart = "DRUV symbol generator\r\n" + kCopyright + "\n";

const std::string kKalvoUsage = "\r\nUsage: KALVO [/D]\r\n/D: only remove the page ties.";
const std::string kTamekUsage = "\nUsage: TAMEK [new_revision_number]\r\nInteractive mode if no parameters given.";

const char* const kPrograms[] = {"kalvo", "druv", "tamek", "wux", "sheetdump"};
const char* const kHelpWords[] = {"--help", "-h", "/?"};

// A design "CPU" of two sheets, a module port named "-5V" on the second, and
// beside the sheets a description and files named like the questions, which
// a program that took a question for a file name would read or write.
fs::path MakeDesign(const TempDir& temp) {
  fs::path dir = temp.Subdir("CPU");
  Sheet root;
  root.TitleBlock({.revision = "A"}).Part("U1", "Z80").LinkColumn(400, 10, {"MEM.SCH"}).End();
  Sheet mem;
  mem.TitleBlock({.revision = "A"}).Port(100, 50, 30, 0, "-5V").Part("U2", "62256").End();
  WriteDesign(dir, {{"CPU.sch", root.Bytes()}, {"MEM.SCH", mem.Bytes()}});
  WriteBytes(dir / "PARTS", "DEVICE N 1 1\r\n");
  for (const char* word : {"--help", "-h", "--version"}) WriteBytes(dir / word, "DEVICE Q 1 1\r\n");
  return dir;
}

// The line end of a program's answers: sheetdump's own convention is LF.
std::string LineEnd(const std::string& program) { return program == "sheetdump" ? "\n" : "\r\n"; }

// Runs `program` in a fresh design and checks that nothing in it changed
// and that standard error holds `err` (nothing, but for sheetdump's
// failures).
RunResult RunInDesign(const std::string& program, const std::vector<std::string>& args,
                      const std::string& err = "") {
  TempDir temp;
  fs::path dir = MakeDesign(temp);
  auto before = Snapshot(dir);
  RunResult r = RunProgram(program, dir, args);
  EXPECT_EQ(Snapshot(dir), before) << program << " changed a file";
  EXPECT_EQ(r.err, err) << program;
  return r;
}

TEST(CommandLine, HelpWordsGiveTheUsageAloneAndChangeNothing) {
  for (std::string program : kPrograms) {
    SCOPED_TRACE(program);
    std::string answer;
    for (const char* word : kHelpWords) {
      RunResult r = RunInDesign(program, {word});
      EXPECT_EQ(r.exit_code, 0) << word;
      if (answer.empty()) answer = r.out;
      EXPECT_EQ(r.out, answer) << word << " answers otherwise than " << kHelpWords[0];
    }
    // The usage first, with no banner before it; the manual last.
    const std::string end = LineEnd(program);
    EXPECT_EQ(answer.rfind("Usage: " + program + " ", 0), 0u) << answer;
    const std::string manual = "Manual: man " + program + end;
    ASSERT_GE(answer.size(), manual.size());
    EXPECT_EQ(answer.substr(answer.size() - manual.size()), manual);
    if (end == "\r\n") {
      for (std::size_t lf = answer.find('\n'); lf != std::string::npos; lf = answer.find('\n', lf + 1)) {
        EXPECT_TRUE(lf > 0 && answer[lf - 1] == '\r') << "a line without CR at " << lf;
      }
    }
  }
}

TEST(CommandLine, VersionGivesTheNameAndTheBuildsVersion) {
  for (std::string program : kPrograms) {
    RunResult r = RunInDesign(program, {"--version"});
    EXPECT_EQ(r.out, program + " (sheetkit) " SHEETKIT_VERSION + LineEnd(program));
    EXPECT_EQ(r.exit_code, 0) << program;
  }
}

// An answer that cannot be written is a failed run, but for DRUV, whose
// console never changes its exit code.
TEST(CommandLine, AnswerToAConsoleThatFails) {
  for (std::string program : kPrograms) {
    for (const char* word : {"--help", "--version"}) {
      TempDir temp;
      fs::path dir = MakeDesign(temp);
      auto before = Snapshot(dir);
      RunOptions options;
      options.args = {word};
      options.output_unread = true;
      RunResult r = RunProgram(program, dir, options);
      EXPECT_EQ(r.exit_code, program == "druv" ? 0 : 1) << program << " " << word;
      EXPECT_EQ(Snapshot(dir), before) << program << " " << word;
    }
  }
}

// Command lines that are no question: refused with the program's usage, or
// taken as the program always took them.
TEST(CommandLine, OtherWordsAreRefusedOrTakenAsBefore) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string out;
    int exit_code;
    std::string err = "";
  };
  const Case kCases[] = {
      // Kalvo takes nothing but "/D" in either case.
      {"kalvo", {"/D", "extra"}, kKalvoStart + kKalvoUsage, 1},
      {"kalvo", {"-D"}, kKalvoStart + kKalvoUsage, 1},
      {"kalvo", {"/Dx"}, kKalvoStart + kKalvoUsage, 1},
      {"kalvo", {"D"}, kKalvoStart + kKalvoUsage, 1},
      {"kalvo", {"/"}, kKalvoStart + kKalvoUsage, 1},
      {"kalvo", {"--HELP"}, kKalvoStart + kKalvoUsage, 1},
      {"kalvo", {"-h", "/D"}, kKalvoStart + kKalvoUsage, 1},
      {"kalvo", {""}, kKalvoStart + kKalvoUsage, 1},
      // TAMEK: a revision number never begins with "-".
      {"tamek", {"-x"}, kTamekStart + kTamekUsage, 1},
      {"tamek", {"-"}, kTamekStart + kTamekUsage, 1},
      {"tamek", {"--Version"}, kTamekStart + kTamekUsage, 1},
      {"tamek", {"--help", "B"}, kTamekStart + kTamekUsage, 1},
      {"tamek", {"B", "-h"}, kTamekStart + kTamekUsage, 1},
      // WUX searches for any other word, one beginning with "-" too.
      {"wux", {"-5v"}, kWuxStart + "Page 2 -5V\r\n", 0},
      {"wux", {"-H"}, kWuxStart, 0},
      {"wux", {"-h", "x"}, kWuxStart + "Usage: WUX search_word\r\n", 1},
      // DRUV takes any other word for the description's name.
      {"druv", {"-x"}, kDruvStart + "Couldn't open -x", 1},
      {"druv", {"--help", "x"}, kDruvStart + "Usage: DRUV infile (no extension !)", 1},
      // sheetdump shows every file it is given; its failures go to standard
      // error.
      {"sheetdump", {}, "", 1, "Usage: sheetdump [--json] sheet...\n"},
      {"sheetdump", {"-h", "--help"}, "-h: 14 bytes\n", 1, "Not a schematic file: -h\n"},
  };
  for (const Case& c : kCases) {
    std::string shown = std::string(c.program) + " with " + std::to_string(c.args.size()) + " arguments" +
                        (c.args.empty() ? "" : ", the first \"" + c.args[0] + "\"");
    RunResult r = RunInDesign(c.program, c.args, c.err);
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.exit_code, c.exit_code) << shown;
  }
}

// DRUV given a description's whole name still reads it, and writes the name
// with ".L" added; a description named like a question is given with a
// directory in front.
TEST(CommandLine, DruvTakesTheWholeNameAndAddsDotL) {
  TempDir temp;
  fs::path dir = MakeDesign(temp);
  RunResult r = RunProgram("druv", dir, {"./--help"});
  EXPECT_EQ(r.out, kDruvStart + "DEVICE Q 1 1\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir / "--help.L"), "PREFIX\r\nEND\r\n\r\n'Q'\r\nREFERENCE 'U'\r\n1 1 1\r\n\r\n");
}

// The texts between double quotes in a line of strace's log.
std::vector<std::string> QuotedTexts(const std::string& line) {
  std::vector<std::string> texts;
  for (std::size_t open = line.find('"'); open != std::string::npos;) {
    std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    texts.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('"', close + 1);
  }
  return texts;
}

// The file of `name` in a directory of PATH, or "".
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "" : path);
  for (std::string d; std::getline(dirs, d, ':');) {
    if (!d.empty() && fs::exists(fs::path(d) / name)) return (fs::path(d) / name).string();
  }
  return "";
}

class ScopedWrapper {
 public:
  explicit ScopedWrapper(const std::string& wrapper) {
    if (const char* old = std::getenv("SHEETKIT_EXE_WRAPPER"); old != nullptr) old_ = old;
    setenv("SHEETKIT_EXE_WRAPPER", wrapper.c_str(), 1);
  }
  ~ScopedWrapper() {
    if (old_.empty()) {
      unsetenv("SHEETKIT_EXE_WRAPPER");
    } else {
      setenv("SHEETKIT_EXE_WRAPPER", old_.c_str(), 1);
    }
  }
  ScopedWrapper(const ScopedWrapper&) = delete;
  ScopedWrapper& operator=(const ScopedWrapper&) = delete;

 private:
  std::string old_;
};

// Where a program looks first when it starts: with strace, every file a
// question or a refused command line makes the program name, and whether it
// asks for the current directory (the first step of looking for the root
// sheet). The loader and the C library open files by absolute names of their
// own, outside the design; nothing may be named relative to the design or
// within it.
TEST(CommandLine, QuestionsAndRefusalsOpenNoFileAndLookForNoDesign) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine the system calls would be wine's own";
  std::string strace = FindInPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  TempDir temp;
  fs::path dir = MakeDesign(temp);
  fs::path log = temp.Root() / "calls";
  fs::path wrapper = temp.Root() / "traced";
  // LeakSanitizer cannot run under a tracer; the sanitizer build's programs
  // run without it here.
  WriteBytes(wrapper, "#!/bin/sh\nASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec " + strace +
                          " -f -qq -e trace=%file,getcwd -o " + log.string() + " \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  ScopedWrapper traced(wrapper.string());
  // A run that does look for the design shows that the trace sees it.
  RunResult search = RunProgram("wux", dir, {"u1"});
  if (search.exit_code != 0 || !fs::exists(log)) GTEST_SKIP() << "strace cannot trace here: " << search.err;
  ASSERT_NE(ReadBytes(log).find("\"CPU.sch\""), std::string::npos) << ReadBytes(log);

  struct Run {
    std::string program;
    std::vector<std::string> args;
    int exit_code;
  };
  std::vector<Run> runs;
  for (std::string program : kPrograms) {
    for (const char* word : {"--help", "-h", "/?", "--version"}) runs.push_back({program, {word}, 0});
  }
  // Refused command lines open nothing either.
  runs.push_back({"kalvo", {"-D"}, 1});
  runs.push_back({"kalvo", {"/D", "x"}, 1});
  runs.push_back({"tamek", {"-x"}, 1});
  runs.push_back({"tamek", {"A", "B"}, 1});
  for (const Run& run : runs) {
    SCOPED_TRACE(run.program + " " + run.args[0]);
    fs::remove(log);
    RunResult r = RunProgram(run.program, dir, run.args);
    EXPECT_EQ(r.exit_code, run.exit_code);
    std::string calls = ReadBytes(log);
    ASSERT_NE(calls.find("execve("), std::string::npos) << calls;
    EXPECT_EQ(calls.find("getcwd("), std::string::npos) << calls;
    std::istringstream lines(calls);
    for (std::string line; std::getline(lines, line);) {
      // The arguments of the program's own execve are no file names.
      if (line.find("execve(") != std::string::npos) continue;
      for (const std::string& name : QuotedTexts(line)) {
        EXPECT_TRUE(name.empty() || (name[0] == '/' && name.rfind(dir.string(), 0) != 0))
            << "names a file of the design: " << line;
      }
    }
  }
}

}  // namespace
}  // namespace sheetkit::test

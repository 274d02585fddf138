// The words by which a user asks one of our programs what it is, answered
// before the program looks for a design or opens any file: "--help", "-h"
// or "/?" for a short usage, "--version" for the program's name and
// version. Each counts only as the one argument of the command line; beside
// others it is an ordinary argument. Header-only, so that DRUV, which links
// nothing of the schematic library, shares it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#ifndef SHEETKIT_VERSION
#error "SHEETKIT_VERSION (the project's version) must be defined by the build"
#endif

namespace sheetkit {

inline constexpr std::string_view kHelpWords[] = {"--help", "-h", "/?"};
inline constexpr std::string_view kVersionWord = "--version";
inline constexpr std::string_view kSheetkitVersion = SHEETKIT_VERSION;

enum class Question { kNone, kHelp, kVersion };

// What the command line (the arguments after the program's name) asks.
inline Question AskedQuestion(std::span<const std::string> args) {
  if (args.size() != 1) return Question::kNone;
  for (std::string_view word : kHelpWords) {
    if (args[0] == word) return Question::kHelp;
  }
  return args[0] == kVersionWord ? Question::kVersion : Question::kNone;
}

// The answer to "--version": the program's name, "(sheetkit)", the version,
// and `line_end`.
inline std::string VersionLine(std::string_view program, std::string_view line_end) {
  std::string line(program);
  line += " (sheetkit) ";
  line += kSheetkitVersion;
  line += line_end;
  return line;
}

}  // namespace sheetkit

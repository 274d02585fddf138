// For the fault tests that take rights away: the modes they give files and
// directories, and the options that run a program as a user other than root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace sheetkit::test {

inline constexpr std::filesystem::perms kAllReadWrite =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read |
    std::filesystem::perms::group_write | std::filesystem::perms::others_read | std::filesystem::perms::others_write;
inline constexpr std::filesystem::perms kAllReadOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;
// A directory whose entries may be read and opened but not added or removed.
inline constexpr std::filesystem::perms kDirectoryReadOnly =
    kAllReadOnly | std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
    std::filesystem::perms::others_exec;

// Gives every file of `dir` named in `names` read and write rights for all,
// then takes the write right away from `read_only`: a file, or "." for the
// directory itself.
template <typename Files>
void TakeWriteRight(const std::filesystem::path& dir, const Files& names, const std::string& read_only) {
  for (const auto& [name, bytes] : names) std::filesystem::permissions(dir / name, kAllReadWrite);
  std::filesystem::permissions(dir / read_only, read_only == "." ? kDirectoryReadOnly : kAllReadOnly);
}

// Options that run a program with `args` as `user` (UnprivilegedUser()),
// or as the tests themselves when that is empty.
inline RunOptions AsUser(const std::optional<std::pair<uid_t, gid_t>>& user, std::vector<std::string> args = {}) {
  RunOptions options;
  options.args = std::move(args);
  if (user) {
    options.uid = user->first;
    options.gid = user->second;
  }
  return options;
}

}  // namespace sheetkit::test

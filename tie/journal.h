// The journal of Kalvo's Rename pass: a file in the design directory that
// names the sheets to put in place, and what each of them was when its new
// version was made, so that a run stopped half-way through the pass (killed,
// a power failure, a failing disk) can be completed by the next one, and an
// edit made meanwhile is never put aside for a new version made from the
// sheet as it was before.
//
// The pass writes the journal under kJournalDraftName, flushes it to stable
// storage and only then gives it its name kJournalName (linkfile.h, where
// TAMEK sees it too): a journal of that name is always whole. The renames
// follow; once they are on stable storage the journal is removed. A run that
// finds a journal does nothing but complete the renames it names and remove
// it.
//
// The bytes: kJournalSignature; for each sheet in rename order its name, a
// NUL byte (no file name holds one), then the sheet's identity as the Scan
// pass read it, its size and its hash (IdentityOfBytes), each in 16
// lower-case hexadecimal digits, a blank between them, CR LF after; then
// kJournalEnd. A journal is at most kMaxJournalBytes long: 999 sheets with
// names of kMaxJournalName bytes fit.
//
// Each sheet X steps through: X and X.tie (the new version) present, maybe
// an older X.bak; X.bak removed; X renamed to X.bak; X.tie renamed to X. The
// ".tie" file is gone only after the last step, so it alone tells a sheet
// done (no X.tie) from one still to do (X.tie, and X present or already
// renamed to X.bak). A sheet still in place is replaced only when it is
// still the sheet of the journal's identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkfile.h"

namespace sheetkit::kalvo {

constexpr std::string_view kJournalDraftName = "kalvo.journal.new";
constexpr std::string_view kJournalSignature = "Kalvo rename journal 2\r\n";
constexpr std::string_view kJournalEnd = "end\r\n";
// The longest sheet name a journal holds: no system here opens a longer
// path.
constexpr std::size_t kMaxJournalName = 4096;
// The most bytes a journal has; a larger file is refused unread.
constexpr std::size_t kMaxJournalBytes = 4 * 1024 * 1024;

// What a sheet was: its size and a 64-bit hash of its bytes.
struct SheetIdentity {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const SheetIdentity&, const SheetIdentity&) = default;
};

// The identity of the bytes of a sheet. The hash is FNV-1a 64 taken over
// the bytes eight at a time as little-endian 64-bit words (a short last word
// filled up with zero bytes, none for no bytes), then the finalizer of
// SplitMix64. It tells a changed sheet from the one the journal names, not
// a forgery.
SheetIdentity IdentityOfBytes(std::span<const std::uint8_t> bytes);

// One sheet of the journal.
struct JournalSheet {
  std::string name;
  SheetIdentity identity;  // the sheet its ".tie" was made from
  friend bool operator==(const JournalSheet&, const JournalSheet&) = default;
};

// The journal's bytes for `sheets`, in rename order.
std::string JournalBytes(const std::vector<JournalSheet>& sheets);

// The sheets a journal names; none when the bytes are not a whole journal
// (another signature, no end, an empty name or one longer than
// kMaxJournalName, a name without its NUL, an identity not in its form).
std::optional<std::vector<JournalSheet>> ParseJournal(std::string_view bytes);

}  // namespace sheetkit::kalvo

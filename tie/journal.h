// The journal of Kalvo's Rename pass: a file in the design directory that
// names the sheets to put in place, so that a run stopped half-way through
// the pass (killed, a power failure, a failing disk) can be completed by the
// next one.
//
// The pass writes the journal under kJournalDraftName, flushes it to stable
// storage and only then gives it its name kJournalName (linkfile.h, where
// TAMEK sees it too): a journal of that name is always whole. The renames
// follow; once they are on stable storage the journal is removed. A run that
// finds a journal does nothing but complete the renames it names and remove
// it.
//
// The bytes: kJournalSignature; the sheet names in rename order, each
// followed by a NUL byte (no file name holds one); kJournalEnd.
//
// Each sheet X steps through: X and X.tie (the new version) present, maybe
// an older X.bak; X.bak removed; X renamed to X.bak; X.tie renamed to X. The
// ".tie" file is gone only after the last step, so it alone tells a sheet
// done (no X.tie) from one still to do (X.tie, and X present or already
// renamed to X.bak).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linkfile.h"

namespace sheetkit::kalvo {

constexpr std::string_view kJournalDraftName = "kalvo.journal.new";
constexpr std::string_view kJournalSignature = "Kalvo rename journal\r\n";
constexpr std::string_view kJournalEnd = "end\r\n";

// The journal's bytes for `sheets`, in rename order.
std::string JournalBytes(const std::vector<std::string>& sheets);

// The sheets a journal names; none when the bytes are not a whole journal
// (another signature, no end, an empty name, a name without its NUL).
std::optional<std::vector<std::string>> ParseJournal(std::string_view bytes);

}  // namespace sheetkit::kalvo

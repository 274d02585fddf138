// The eight title block texts a user can set, in the order TAMEK asks for
// them, and the reading of the answers.
//
// A field's value is kept as the length-prefixed string it becomes in the
// sheet: one length byte, then up to 44 characters. Once `FitField` has run,
// every position after the value's last character holds 0, so copying the
// length byte and `longest` characters into a sheet writes the value and
// clears what an older, longer value left behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>

#include "schfile.h"

namespace sheetkit::tamek {

constexpr std::size_t kValueCapacity = 44;    // most characters an answer keeps
constexpr std::size_t kPromptWidth = 17;      // every prompt is padded to this

struct TitleField {
  std::uint8_t longest = 0;      // the most characters the field takes in a sheet
  bool changed = false;     // the value is written on every sheet
  std::string_view prompt;  // kPromptWidth characters; the colon follows it
  std::size_t offset = 0;        // the field's length byte in the title block record
  // Length byte, then the characters; zero after the length once fitted.
  std::array<std::uint8_t, 1 + kValueCapacity> value{};
};

constexpr std::size_t kFieldCount = 8;
using TitleFieldTable = std::array<TitleField, kFieldCount>;

// Index of the revision number in the table, the field the one-argument mode
// sets.
constexpr std::size_t kRevisionField = 6;

// The table in prompt order, nothing changed, every value empty.
TitleFieldTable MakeTitleFieldTable();

// Makes `text` (its first kValueCapacity characters) the field's value;
// neither fits it nor touches the changed flag.
void SetFieldValue(TitleField& field, std::string_view text);

// The value's characters as a string (its length byte's worth).
std::string FieldValue(const TitleField& field);

// Cuts the value to the field's longest value and zero-fills every position
// after it.
void FitField(TitleField& field);

// Records one answer as the user typed it: empty leaves the field as it is
// on every sheet, "*" clears it, anything else replaces it.
void TakeAnswer(TitleField& field, std::string_view answer);

// Reads one answer line from `in`: at most kValueCapacity characters, the
// rest of the line skipped. A CR that ends the line (answers written on DOS)
// is no part of the answer. At the end of the input the answer is what the
// unfinished line held, or empty.
std::string ReadAnswer(std::istream& in);

// Reads the renumbering answer: the first character of the line, the rest of
// the line skipped; true for "y" or "Y". The end of the input is no.
bool ReadRenumberAnswer(std::istream& in);

// Copies every changed field into `record`, the first kTitleBlockSize bytes
// of a title block record: the length byte and `longest` characters, no
// further byte of the field.
void ApplyTitleFields(const TitleFieldTable& table, std::span<std::uint8_t, kTitleBlockSize> record);

}  // namespace sheetkit::tamek

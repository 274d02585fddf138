/*
 * Turns typed answers into length-prefixed, zero-padded values and copies the changed ones into
 * title block records. ReadAnswer yields a line, TakeAnswer stores and fits it, and
 * ApplyTitleFields writes the flagged fields. A value must be fitted before it is applied, because
 * the copy takes the field's full width.
 */
#include "titlefield.h"

#include <algorithm>

namespace sheetkit::tamek {

namespace {

constexpr std::string_view kPromptOrganization = "Organization name";
constexpr std::string_view kPromptAddressLine1 = "Address line 1   ";
constexpr std::string_view kPromptAddressLine2 = "Address line 2   ";
constexpr std::string_view kPromptAddressLine3 = "Address line 3   ";
constexpr std::string_view kPromptAddressLine4 = "Address line 4   ";
constexpr std::string_view kPromptTitle = "Title            ";
constexpr std::string_view kPromptRevision = "Revision number  ";
constexpr std::string_view kPromptDocument = "Document number  ";

// The answer that empties a field.
constexpr std::string_view kClearAnswer = "*";

constexpr int kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

TitleField Field(std::string_view prompt, std::uint8_t longest, std::size_t offset) {
  TitleField field;
  field.prompt = prompt;
  field.longest = longest;
  field.offset = offset;
  return field;
}

}  // namespace

// The order matters: kRevisionField (6) indexes the revision entry.
TitleFieldTable MakeTitleFieldTable() {
  return {
      Field(kPromptOrganization, 36, kOrganizationAt),
      Field(kPromptAddressLine1, 44, kAddressLine1At),
      Field(kPromptAddressLine2, 44, kAddressLine2At),
      Field(kPromptAddressLine3, 44, kAddressLine3At),
      Field(kPromptAddressLine4, 44, kAddressLine4At),
      Field(kPromptTitle, 44, kTitleAt),
      Field(kPromptRevision, 3, kRevisionAt),
      Field(kPromptDocument, 36, kDocumentNumberAt),
  };
}

void SetFieldValue(TitleField& field, std::string_view text) {
  std::size_t n = std::min(text.size(), kValueCapacity);
  field.value[0] = static_cast<std::uint8_t>(n);
  std::copy_n(text.begin(), n, field.value.begin() + 1);
}

std::string FieldValue(const TitleField& field) {
  return std::string(field.value.begin() + 1, field.value.begin() + 1 + field.value[0]);
}

// With longest 3, "12345" becomes length 3 and "123"; the bytes of '4' and '5' are zeroed too.
void FitField(TitleField& field) {
  if (field.value[0] > field.longest) field.value[0] = field.longest;
  std::fill(field.value.begin() + 1 + field.value[0], field.value.end(), 0);
}

void TakeAnswer(TitleField& field, std::string_view answer) {
  field.changed = !answer.empty();
  // "*" stores length 0 with changed set, so zeros reach the sheet; an empty answer also empties
  // the value, but nothing is written.
  SetFieldValue(field, answer == kClearAnswer ? std::string_view() : answer);
  FitField(field);
}

std::string ReadAnswer(std::istream& in) {
  // One character more than an answer keeps, so that a CR in the position
  // after the 44th can still be told from the line's own text.
  std::string line;
  bool ends_in_cr = false;
  for (int c = in.get(); c != std::istream::traits_type::eof() && c != kLineFeed; c = in.get()) {
    if (line.size() <= kValueCapacity) line.push_back(static_cast<char>(c));
    // Each character overwrites this, so only a CR that comes last counts.
    ends_in_cr = c == kCarriageReturn;
  }
  std::size_t keep = line.size();
  // The line holds at least one character here, so keep cannot wrap below 0. 44 characters and a
  // CR make 45, of which 44 stay.
  if (ends_in_cr && keep <= kValueCapacity + 1) keep -= 1;
  line.resize(std::min(keep, kValueCapacity));
  return line;
}

bool ReadRenumberAnswer(std::istream& in) {
  int first = in.get();
  // On an empty line first is already the line feed, so the next line stays unread.
  for (int c = first; c != std::istream::traits_type::eof() && c != kLineFeed; c = in.get()) {
  }
  return first == 'y' || first == 'Y';
}

void ApplyTitleFields(const TitleFieldTable& table, std::span<std::uint8_t, kTitleBlockSize> record) {
  for (const TitleField& field : table) {
    if (!field.changed) continue;
    // The revision field copies 4 bytes, however short its value.
    std::copy_n(field.value.begin(), 1 + field.longest, record.begin() + field.offset);
  }
}

}  // namespace sheetkit::tamek

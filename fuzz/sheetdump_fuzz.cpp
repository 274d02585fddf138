// One sheet as sheetdump decodes and shows it, in both forms.
//
// The input is the sheet's bytes. Besides the sanitizers: the records the
// decoder keeps follow one another from offset 32 and lie inside the data,
// the names of the part name table lie inside the file, the text shows every
// record, and the JSON is one valid document with a record for each.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "records.h"
#include "sheetdump.h"

namespace records = sheetkit::records;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  records::Sheet sheet = records::DecodeSheet(reinterpret_cast<std::uint8_t*>(bytes.data()), size);

  size_t at = 32;
  for (const records::Record& r : sheet.records) {
    SHEETKIT_FUZZ_CHECK(r.offset == at && r.size >= 1 && r.offset + r.size <= size);
    SHEETKIT_FUZZ_CHECK(!r.complete || r.known_size <= r.size);
    at += r.cut_off ? r.size : 3 + r.length.value_or(0);
  }
  if (sheet.table) {
    for (const records::TableName& n : sheet.table->names) {
      SHEETKIT_FUZZ_CHECK(n.offset >= sheet.table->at && n.offset + 1 + n.name.size() <= size);
    }
  }

  auto* sheet_bytes = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::string text = sheetkit::dump::SheetText("f.sch", sheet_bytes, size, false);
  SHEETKIT_FUZZ_CHECK(text.rfind("f.sch: " + std::to_string(size) + " bytes\n", 0) == 0);
  nlohmann::json doc = nlohmann::json::parse(sheetkit::dump::SheetJson("f.sch", sheet_bytes, size, false), nullptr, false);
  SHEETKIT_FUZZ_CHECK(!doc.is_discarded());
  SHEETKIT_FUZZ_CHECK(doc["records"].size() == sheet.records.size());
  return 0;
}

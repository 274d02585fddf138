#include "ioreport.h"

#include "platform.h"

namespace sheetkit {

int IoErrorCode(int error) { return platform::IsNoSpaceError(error) ? kDiskFullCode : error; }

std::string IoErrorReport(int code, std::string_view name) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string report(kIoErrorText);
  report += kHexDigits[(code >> 4) & 0xF];
  report += kHexDigits[code & 0xF];
  report += ' ';
  report += name.substr(0, kReportNameLength);
  return report;
}

}  // namespace sheetkit

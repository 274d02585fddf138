/*
 * Maps a system error number to the code a report shows, and formats that code with the file's
 * name.
 */
#include "ioreport.h"

#include "platform.h"

namespace sheetkit {

int IoErrorCode(int error) { return platform::IsNoSpaceError(error) ? kDiskFullCode : error; }

std::string ErrorCodeDigits(int code) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  // High digit first: 101 splits into 6 and 5.
  return {kHexDigits[(code >> 4) & 0xF], kHexDigits[code & 0xF]};
}

std::string IoErrorReport(int code, std::string_view name) {
  std::string report(kIoErrorText);
  report += ErrorCodeDigits(code);
  report += ' ';
  report += name.substr(0, kReportNameLength);
  return report;
}

}  // namespace sheetkit

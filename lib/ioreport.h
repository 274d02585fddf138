// The I/O error report that every program gives when a file operation fails,
// and the code it carries. The schematic library (pfile) and DRUV both report
// through it; it holds nothing of the schematic files, so DRUV links it alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sheetkit {

inline constexpr std::string_view kIoErrorText = "\r\nI/O error ";

// A write to a full device: the system's number for it, and a write that
// transferred fewer bytes than it was given, both count as this code.
inline constexpr int kDiskFullCode = 101;

// The code a failure with the system's error number `error` is reported
// with: the number itself, or kDiskFullCode for a full device.
int IoErrorCode(int error);

// The longest file name a report shows; a longer one is cut.
inline constexpr std::size_t kReportNameLength = 79;

// The report: kIoErrorText, the low 8 bits of `code` in two upper-case
// hexadecimal digits, a blank, and `name` cut to kReportNameLength.
std::string IoErrorReport(int code, std::string_view name);

// The two upper-case hexadecimal digits by which a report shows `code`.
std::string ErrorCodeDigits(int code);

// Bytes from a sheet or a file name as they go to the console. For a
// terminal (`terminal` set) every byte that would steer it is shown
// visibly instead: a C0 control other than TAB as a caret and the letter
// ("^[" for ESC, "^M" for CR, "^@" for NUL), DEL as "^?", and a C1 control
// written in UTF-8 (C2 80 to C2 9F) as "<U+0080>" to "<U+009F>". Every other
// byte, and every byte when `terminal` is not set, is passed unchanged, so
// that a file or a pipe gets exactly the bytes of the sheet.
std::string ConsoleShown(std::string_view bytes, bool terminal);

}  // namespace sheetkit

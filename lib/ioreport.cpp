/*
 * Turns error numbers and raw bytes into text for the console. IoErrorReport builds its line from
 * the code's digits and a cut name, and ConsoleShown borrows the same digits for C1 controls.
 */
#include "ioreport.h"

#include "platform.h"

namespace sheetkit {

int IoErrorCode(int error) { return platform::IsNoSpaceError(error) ? kDiskFullCode : error; }

std::string ErrorCodeDigits(int code) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  // Only the low 8 bits show: 101 is 0x65 and gives 65, while 0x1AF gives AF.
  return {kHexDigits[(code >> 4) & 0xF], kHexDigits[code & 0xF]};
}

std::string IoErrorReport(int code, std::string_view name) {
  std::string report(kIoErrorText);
  report += ErrorCodeDigits(code);
  report += ' ';
  report += name.substr(0, kReportNameLength);
  return report;
}

std::string ConsoleShown(std::string_view bytes, bool terminal) {
  if (!terminal) return std::string(bytes);
  constexpr unsigned char kTab = 0x09;
  constexpr unsigned char kFirstPrintable = 0x20;
  constexpr unsigned char kDelete = 0x7F;
  constexpr unsigned char kC1Lead = 0xC2;
  constexpr unsigned char kFirstC1 = 0x80;
  constexpr unsigned char kLastC1 = 0x9F;
  constexpr unsigned char kCaretOffset = 0x40;
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast and pass for C0
    // controls.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < kFirstPrintable && byte != kTab) {
      shown += '^';
      // ESC is 0x1B, and 0x1B + 0x40 is 0x5B, the character [.
      shown += static_cast<char>(byte + kCaretOffset);
    } else if (byte == kDelete) {
      shown += "^?";
    } else if (byte == kC1Lead && i + 1 < bytes.size() &&
               static_cast<unsigned char>(bytes[i + 1]) >= kFirstC1 &&
               static_cast<unsigned char>(bytes[i + 1]) <= kLastC1) {
      // After C2 the second byte equals the code point, so C2 9B shows the digits 9B. The extra
      // step of i keeps that byte from being shown a second time.
      shown += "<U+00";
      shown += ErrorCodeDigits(static_cast<unsigned char>(bytes[i + 1]));
      shown += '>';
      ++i;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace sheetkit

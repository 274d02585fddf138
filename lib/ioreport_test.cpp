/*
 * Pins the report's exact text and the codes given to a full device and to another failure.
 */
#include "ioreport.h"

#include <gtest/gtest.h>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sheetkit {
namespace {

TEST(IoErrorReport, ShowsCodeInTwoHexDigits) {
  EXPECT_EQ(IoErrorReport(2, "A"), "\r\nI/O error 02 A");
  // 101 is 0x65, so the digits shown are hexadecimal, not decimal.
  EXPECT_EQ(IoErrorReport(kDiskFullCode, "COUNTER8.L"), "\r\nI/O error 65 COUNTER8.L");
  EXPECT_EQ(IoErrorReport(0xAF, "x y"), "\r\nI/O error AF x y");
}

TEST(IoErrorCode, AFullDeviceIsTheDiskFullCode) {
#ifdef _WIN32
  const int full[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL};
  // An error unrelated to space must come back unchanged.
  const int other = ERROR_ACCESS_DENIED;
#else
  const int full[] = {ENOSPC};
  const int other = EACCES;
#endif
  for (int error : full) EXPECT_EQ(IoErrorCode(error), kDiskFullCode) << error;
  EXPECT_EQ(IoErrorCode(other), other);
}

}  // namespace
}  // namespace sheetkit

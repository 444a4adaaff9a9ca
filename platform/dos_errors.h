// I/O result codes: what the programs print after "Disk write error: " and
// "Disk error: ". DOS numbers, so messages read as they always have.
#pragma once

namespace platform {

enum IoCode : int {
  kIoOk = 0,
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpen = 4,
  kIoAccessDenied = 5,
  kIoBadHandle = 6,
  kIoNotEnoughMemory = 8,  // a buffer the system would not give
  kIoNoMoreFiles = 18,
  kIoDiskFull = 101,  // a write the disk did not take whole
  kIoWriteProtected = 150,
  kIoDriveNotReady = 152,
  kIoWriteFault = 160,
  kIoReadFault = 161,
  kIoGeneralFailure = 162,
};

enum class IoDirection { Read, Write, Other };

// Maps an errno value to the code a DOS program would have seen.
int IoCodeFromErrno(int err, IoDirection direction);

}  // namespace platform

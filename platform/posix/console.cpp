#include <unistd.h>

#include "../dos.h"
#include "errors.h"
#include "syscalls.h"

bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  if (handle != kDosStandardOutput && handle != 2) return Fail(6);  // invalid handle
  // One write: a short or failed one is the caller's to ignore. A closed
  // pipe makes this fail rather than end the program (SIGPIPE is ignored).
  ssize_t done = posixSyscalls.write(handle, data, count);
  if (done < 0) return FailWithErrno();
  *written = static_cast<uint16_t>(done);
  return true;
}

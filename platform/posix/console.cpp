// SPDX-License-Identifier: MIT
// Console output on file descriptor 1. Written straight through to a
// terminal, so a sysop watching sees each line as it comes; to a pipe or a
// file, gathered into one buffer and written in large blocks, so that a
// report of tens of thousands of lines costs a few system calls rather than
// three per line. The program ignores failed and short writes anyway; a
// block that cannot be written is dropped the same way.
//
// While interrupts are held, a write never waits where an interrupt could
// not end the wait: the handlers restart a write that the signal caught
// before it had written anything, so a pipe nobody reads would keep the run,
// and its outbound lock, for ever. The console waits for room itself then,
// in a wait that an interrupt ends; once one has come, an output that takes
// nothing for a while gets nothing more.
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../dos.h"
#include "console.h"
#include "errors.h"
#include "interrupts.h"
#include "syscalls.h"

namespace {

enum : size_t { kBufferBytes = 64 * 1024 };

char pending[kBufferBytes];
size_t pendingBytes;
enum class Mode { kUnknown, kThrough, kGathered } mode = Mode::kUnknown;

// How a write to an output can wait, as far as the hold must know.
enum class Kind {
  kUnknown,
  // A file or a disk: a write never waits for a reader.
  kNeverWaits,
  // A pipe or a socket: once it takes bytes at all, it takes PIPE_BUF of
  // them without waiting; a longer write may wait midway, unseen by the
  // wait for room.
  kTakesPipeBuf,
  // A terminal or another device: it waits for room while its output is
  // stopped, and is written as it is given.
  kDevice,
};
Kind kinds[3];

Kind KindOf(int fd) {
  if (kinds[fd] != Kind::kUnknown) return kinds[fd];
  struct stat status;
  Kind kind = Kind::kDevice;
  if (posixSyscalls.fstat(fd, &status) == 0) {
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) kind = Kind::kNeverWaits;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) kind = Kind::kTakesPipeBuf;
  }
  kinds[fd] = kind;
  return kind;
}

// One write of up to `count` bytes, or none when interrupts are held, one
// has come, and `fd` would make the write wait: then -1, as for a failed
// write.
ssize_t WriteOnce(int fd, const char* data, size_t count) {
  if (HoldingInterrupts()) {
    Kind kind = KindOf(fd);
    if (kind != Kind::kNeverWaits && !AwaitOutputRoom(fd)) {
      errno = EINTR;
      return -1;
    }
    if (kind == Kind::kTakesPipeBuf && count > PIPE_BUF) count = PIPE_BUF;
  }
  return posixSyscalls.write(fd, data, count);
}

// Written until done; a failed write, or one that writes nothing, ends the
// block, as a DOS write to a full disk would end that text.
void WriteOut(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t done = WriteOnce(fd, data, count);
    if (done <= 0) return;
    data += done;
    count -= static_cast<size_t>(done);
  }
}

}  // namespace

void FlushConsole() {
  if (pendingBytes == 0) return;
  WriteOut(kDosStandardOutput, pending, pendingBytes);
  pendingBytes = 0;
}

bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  if (handle != kDosStandardOutput && handle != 2) return Fail(kDosInvalidHandle);
  if (mode == Mode::kUnknown)
    mode = posixSyscalls.isatty(kDosStandardOutput) ? Mode::kThrough : Mode::kGathered;
  if (handle != kDosStandardOutput || mode == Mode::kThrough) {
    FlushConsole();  // keeps the order of everything written
    // One write: a short or failed one is the caller's to ignore. A closed
    // pipe makes this fail rather than end the program (SIGPIPE is ignored).
    ssize_t done = WriteOnce(handle, static_cast<const char*>(data), count);
    if (done < 0) return FailWithErrno();
    *written = static_cast<uint16_t>(done);
    return true;
  }
  const char* bytes = static_cast<const char*>(data);
  size_t left = count;
  while (left > 0) {
    if (pendingBytes == kBufferBytes) FlushConsole();
    size_t take = kBufferBytes - pendingBytes;
    if (take > left) take = left;
    for (size_t i = 0; i < take; ++i) pending[pendingBytes + i] = bytes[i];
    pendingBytes += take;
    bytes += take;
    left -= take;
  }
  *written = count;
  return true;
}

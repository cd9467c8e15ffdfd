// SPDX-License-Identifier: MIT
// One run per outbound at a time: an exclusive flock on the outbound folder
// until the program ends. It belongs to the folder's inode, so every path to
// the folder takes the same one; the kernel lets it go when the process
// ends, however, and no file is created for it.
#include <errno.h>
#include <sys/file.h>

#include "../dos.h"
#include "../host/no_memory.h"
#include "host_folder.h"
#include "syscalls.h"

static bool LockFolder(const char* folder) {
  HostFolder* host = ResolveFolderPath(folder);
  if (host == nullptr) return true;  // no such folder: nothing to lock
  // Waits while another run holds it. Any refusal but EINTR (ENOLCK, a file
  // system without locks) leaves the run unlocked.
  while (posixSyscalls.flock(host->fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return true;
}

// Too little memory to resolve the folder: the run goes on unlocked, as on a
// file system that refuses locks.
void DosLockFolder(const char* folder) {
  FailingOnNoMemory([&] { return LockFolder(folder); });
}

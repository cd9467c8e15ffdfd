// SPDX-License-Identifier: MIT
// One run per outbound at a time: an exclusive flock on a descriptor of the
// outbound folder, kept until the program ends. The lock belongs to the
// folder's inode, so every path that names the folder (a link, `.`, another
// letter case) takes the same one; the kernel lets it go when the process
// ends, also when it is killed, and no file is ever created for it.
#include <errno.h>
#include <sys/file.h>

#include "../dos.h"
#include "../host/no_memory.h"
#include "host_folder.h"
#include "syscalls.h"

static bool LockFolder(const char* folder) {
  HostFolder* host = ResolveFolderPath(folder);
  if (host == nullptr) return true;  // no such folder: nothing to lock
  // Waits while another run holds it. A signal that interrupts the wait and
  // returns is no reason to run unlocked. Any other refusal (ENOLCK,
  // EOPNOTSUPP on a file system without locks, EINVAL) leaves the run
  // unlocked, as it ran before there was a lock.
  while (posixSyscalls.flock(host->fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return true;
}

// Too little memory to resolve the folder: the run goes on unlocked, as on a
// file system that refuses locks.
void DosLockFolder(const char* folder) { FailingOnNoMemory([&] { return LockFolder(folder); }); }

// SPDX-License-Identifier: MIT
// Delete and rename by full name. DOS itself refuses to delete a read-only
// file and to rename onto an existing name. Both services work on files
// only: DOS would rename a folder too, and a folder renamed to a held name
// is never put back, since the restore's search finds files only. Both
// work on one file named exactly: a name with wildcards is refused.
#include "../dos.h"
#include "errors.h"
#include "plain_names.h"

// 43h, AL = 0: the attributes of `name` in CX.
static bool GetAttributes(const char* name, uint16_t* attributes) {
  uint16_t ax = 0x4300;
  uint16_t cx;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "=c"(cx) : "d"(name) : "memory");
  if (Failed(failed, ax)) return false;
  *attributes = cx;
  return true;
}

// True when `name` is a file: not a folder, nor a name that does not exist
// (which fails as DOS says why).
static bool IsFile(const char* name) {
  uint16_t attributes;
  if (!GetAttributes(name, &attributes)) return false;
  if ((attributes & kDosDirectory) == 0) return true;
  Failed(true, kDosAccessDenied);
  return false;
}

bool DosDelete(const char* name) {
  if (!IsPlainName(name) || !IsFile(name)) return false;
  uint16_t ax = 0x4100;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "d"(name) : "memory");
  return !Failed(failed, ax);
}

bool DosRename(const char* oldName, const char* newName) {
  if (!IsPlainName(oldName) || !IsPlainName(newName) || !IsFile(oldName)) return false;
  uint16_t ax = 0x5600;
  bool failed;
  // The new name is taken from ES:DI; in a .COM program ES is DS.
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "d"(oldName), "D"(newName) : "memory");
  return !Failed(failed, ax);
}

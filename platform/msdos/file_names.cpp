// SPDX-License-Identifier: MIT
// Delete, rename and exclusive create by full name. DOS itself refuses to
// delete a read-only file and to rename onto an existing name. Both
// services work on files only: DOS would rename a folder too, and a folder
// renamed to a held name is never put back, since the restore's search
// finds files only. Both work on one file named exactly: a name with
// wildcards is refused.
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

// 30h: the major version in AL (0 for DOS 1, which has no handles at all).
static uint8_t MajorVersion() {
  uint16_t ax = 0x3000;
  uint16_t bx, cx;
  asm volatile("int $0x21" : "+a"(ax), "=b"(bx), "=c"(cx) : : "memory");
  return ax & 0xFF;
}

// 5Bh, or 3Ch; CX = 0, a normal file. The handle comes back in AX.
static bool Create(uint16_t function, const char* name, DosHandle* handle) {
  uint16_t ax = function << 8;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "c"(0), "d"(name) : "memory");
  if (Failed(failed, ax)) return false;
  *handle = ax;
  return true;
}

// A name DOS has no letter case for: `caseOf` means nothing here.
bool DosCreateNew(const char* name, const char*, DosHandle* handle) {
  if (!IsPlainName(name)) return false;
  uint16_t attributes;
  if (MajorVersion() >= 3) {
    if (Create(0x5B, name, handle)) return true;
    // A folder of that name fails as "access denied": it stands all the same.
    if (GetAttributes(name, &attributes)) Failed(true, kDosFileExists);
    return false;
  }
  // DOS 2 has no create that refuses an existing name: 3Ch would empty it.
  // The attributes tell whether the name stands, without a search, which
  // would take the transfer area of the search that the caller goes on with.
  if (GetAttributes(name, &attributes)) return !Failed(true, kDosFileExists);
  return Create(0x3C, name, handle);
}

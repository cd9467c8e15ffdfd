// Delete and rename by full name. DOS itself refuses to delete a read-only
// file and to rename onto an existing name.
#include "../dos.h"
#include "errors.h"

bool DosDelete(const char* name) {
  uint16_t ax = 0x4100;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "d"(name) : "memory");
  return !Failed(failed, ax);
}

bool DosRename(const char* oldName, const char* newName) {
  uint16_t ax = 0x5600;
  bool failed;
  // The new name is taken from ES:DI; in a .COM program ES is DS.
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(ax)
               : "d"(oldName), "D"(newName)
               : "memory");
  return !Failed(failed, ax);
}

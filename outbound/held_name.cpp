// SPDX-License-Identifier: MIT
// Holding and restoring files by their held names.
#include "held_name.h"

#include "../platform/dos.h"

static bool HoldsNul(Bytes text) {
  for (unsigned i = 0; i < text.length; ++i)
    if (text.data[i] == '\0') return true;
  return false;
}

void StartHeldNames(HeldNames* names, Bytes folder) {
  names->folderLength = folder.length;
  names->folderHoldsNul = HoldsNul(folder);
  names->diskFull = false;
  // A folder that cannot be handed over whole leaves every name in it
  // unusable, so none of them is renamed.
  names->folderFits = FillNameBuffer(&names->name, folder) && FillNameBuffer(&names->renamed, folder);
}

// Makes `copy`, which holds the same folder part, the same name as `name`:
// both buffers are alike and the name has been checked already.
static void CopyOfName(const NameBuffer& name, NameBuffer* copy, unsigned folderLength) {
  CopyBytes(copy->text + folderLength, name.text + folderLength, name.length - folderLength + 1);
  copy->length = name.length;
}

// True when something answers to `name`: a file that can be opened.
static bool NameAnswers(const NameBuffer& name) {
  DosHandle handle;
  if (!DosOpen(name.text, kDosOpenReadOnly, &handle)) return false;
  DosClose(handle);
  return true;
}

bool HoldNamedFile(HeldNames* names, Bytes base) {
  // A name with a NUL byte names no file that could exist; a name too long
  // for the buffer may, and it could not be held.
  if (names->folderHoldsNul || HoldsNul(base)) return true;
  if (!names->folderFits) return false;
  NameBuffer& name = names->name;
  NameBuffer& held = names->renamed;
  unsigned folderLength = names->folderLength;
  if (!ReplaceNameFromBytes(&name, folderLength, base) ||
      !ReplaceNameFromBytes(&name, folderLength + base.length, kWuxExtension))
    return false;
  CopyOfName(name, &held, folderLength);
  held.text[held.length - 1] = kHeldLastByte;

  if (DosRename(name.text, held.text)) return true;
  uint16_t error = DosLastError();
  if (error == kDosFileNotFound || error == kDosPathNotFound) return true;
  // The held name is taken, by a stale held file most likely: the sweep
  // passes over a file whose held name exists. Any other failure (a fault,
  // a refused access, a full disk) leaves the named file under its own name.
  if (NameAnswers(held)) return true;
  if (error == kDosDiskFull) names->diskFull = true;
  return false;
}

bool RestoreHeldFile(HeldNames* names, Bytes heldName) {
  // A name that cannot be handed over fails the same way every time.
  if (!names->folderFits || IsEmpty(heldName)) return true;
  NameBuffer& held = names->name;
  NameBuffer& restored = names->renamed;
  if (!ReplaceNameFromBytes(&held, names->folderLength, heldName)) return true;
  CopyOfName(held, &restored, names->folderLength);
  restored.text[restored.length - 1] = kRestoredLastByte;
  if (DosRename(held.text, restored.text)) return true;
  // Gone since the search found it: nothing is held under that name.
  uint16_t error = DosLastError();
  if (error == kDosFileNotFound || error == kDosPathNotFound) return true;
  // A *.WUX of that name would be replaced: the held file stays held.
  return NameAnswers(restored);
}

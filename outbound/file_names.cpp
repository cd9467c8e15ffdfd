// SPDX-License-Identifier: MIT
// Existence test, wildcard delete and rename. Each search here has a transfer
// area of its own and leaves it set, so the enumerator's search cannot be
// continued afterwards.
#include "../platform/dos.h"
#include "held_name.h"
#include "name_buffer.h"
#include "outbound.h"

static DosFindData killArea;
static DosFindData heldArea;

// True when `file` (directory part + found name) has a held twin: the same
// name with `_` as its last byte. Any entry counts, a folder too, since any
// entry of that name would have made the rename to it fail.
static bool HeldNameExists(NameBuffer* file) {
  if (file->length == 0) return false;
  // The held name is formed in place, in the file's own buffer, and the
  // last byte is given back afterwards: no copy per file the sweep meets.
  char* lastByte = &file->text[file->length - 1];
  const char kept = *lastByte;
  *lastByte = kHeldLastByte;
  DosSetTransferArea(&heldArea);
  bool exists = DosFindFirst(file->text, kDosAnyFile | kDosDirectory);
  DosSetTransferArea(&killArea);
  *lastByte = kept;
  return exists;
}

void LockOutbound(Bytes folder) {
  NameBuffer name;
  // A folder too long to name has no files the run could touch either.
  if (FillNameBuffer(&name, folder)) DosLockFolder(name.text);
}

void FixDeletableFiles(Bytes folder, Bytes pattern) {
  NameBuffer name;
  if (FillFullName(&name, folder, pattern)) DosFixDeletableFiles(name.text);
}

// A delete that failed since the file is no longer there, or since it is not
// one the run may judge (it came after the run began), leaves nothing in
// doubt: the kill goes on. Any other failure ends it.
static bool KillGoesOnAfter(uint16_t error) {
  return error == kDosFileNotFound || error == kDosSharingViolation;
}

bool StartKill(KillWalk* walk, Bytes folder, Bytes pattern, bool spareHeld) {
  walk->spareHeld = spareHeld;
  if (!FillFullName(&walk->name, folder, pattern)) return false;
  walk->namePart = folder.length;
  DosSetTransferArea(&killArea);
  return DosFindFirst(walk->name.text, kDosAnyFile);
}

bool KillNextMatch(KillWalk* walk, bool* deleted) {
  *deleted = false;
  NameBuffer* name = &walk->name;
  // A found name that does not fit behind the directory part cannot be
  // named exactly, so it counts as a file that cannot be deleted.
  if (!ReplaceNameFrom(name, walk->namePart, killArea.name)) return false;
  if (!walk->spareHeld || !HeldNameExists(name)) {
    // An interrupt that came meanwhile ends the deleting.
    if (DosInterruptPending()) return false;
    if (DosDelete(name->text)) {
      *deleted = true;
    } else if (!KillGoesOnAfter(DosLastError())) {
      return false;
    }
  }
  return DosFindNext();
}

void ResumeKill(KillWalk*) { DosSetTransferArea(&killArea); }

void WatchFiles(Bytes folder, Bytes pattern) {
  NameBuffer name;
  // A pattern that cannot be handed over is watched by nothing: every look
  // then finds it may have changed.
  DosWatchFiles(FillFullName(&name, folder, pattern) ? name.text : "");
}

void EndWatch() { DosWatchFiles(""); }

bool WatchedFilesChanged() { return DosWatchedFilesChanged(); }

void RenameFile(Bytes oldName, Bytes newName) {
  NameBuffer from;
  NameBuffer to;
  if (!FillNameBuffer(&from, oldName) || !FillNameBuffer(&to, newName)) return;
  DosRename(from.text, to.text);
}

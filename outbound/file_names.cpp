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

// Where the name part of a pattern starts: right behind its last backslash or
// colon, or at its start.
static unsigned NamePartStart(const NameBuffer& pattern) {
  unsigned at = pattern.length;
  while (at > 0 && pattern.text[at - 1] != '\\' && pattern.text[at - 1] != ':') --at;
  return at;
}

// True when `file` (directory part + found name) has a held twin: the same
// name with `_` as its last byte. Any entry counts, a folder too, since any
// entry of that name would have made the rename to it fail.
static bool HeldNameExists(const NameBuffer& file) {
  if (file.length == 0) return false;
  // Only the name's own bytes: a whole buffer is the host's path limit.
  NameBuffer held;
  CopyBytes(held.text, file.text, file.length + 1);
  held.length = file.length;
  held.text[held.length - 1] = kHeldLastByte;
  DosSetTransferArea(&heldArea);
  bool exists = DosFindFirst(held.text, kDosAnyFile | kDosDirectory);
  DosSetTransferArea(&killArea);
  return exists;
}

void LockOutbound(Bytes folder) {
  NameBuffer name;
  // A folder too long to name has no files the run could touch either.
  if (FillNameBuffer(&name, folder)) DosLockFolder(name.text);
}

void FixDeletableFiles(Bytes folder) {
  NameBuffer name;
  if (FillNameBuffer(&name, folder)) DosFixDeletableFiles(name.text);
}

// A delete that failed since the file is no longer there, or since it is not
// one the run may judge (it came after the run began), leaves nothing in
// doubt: the kill goes on. Any other failure ends it.
static bool KillGoesOnAfter(uint16_t error) {
  return error == kDosFileNotFound || error == kDosSharingViolation;
}

static void KillMatches(Bytes pattern, bool spareHeld) {
  NameBuffer name;
  if (!FillNameBuffer(&name, pattern)) return;
  unsigned namePart = NamePartStart(name);
  DosSetTransferArea(&killArea);
  if (!DosFindFirst(name.text, kDosAnyFile)) return;
  do {
    // A found name that does not fit behind the directory part cannot be
    // named exactly, so it counts as a file that cannot be deleted.
    if (!ReplaceNameFrom(&name, namePart, killArea.name)) return;
    if (spareHeld && HeldNameExists(name)) continue;
    // An interrupt that came meanwhile ends the deleting.
    if (DosInterruptPending()) return;
    if (!DosDelete(name.text) && !KillGoesOnAfter(DosLastError())) return;
  } while (DosFindNext());
}

void KillFiles(Bytes pattern) { KillMatches(pattern, false); }

void KillUnheldFiles(Bytes pattern) { KillMatches(pattern, true); }

void RenameFile(Bytes oldName, Bytes newName) {
  NameBuffer from;
  NameBuffer to;
  if (!FillNameBuffer(&from, oldName) || !FillNameBuffer(&to, newName)) return;
  DosRename(from.text, to.text);
}

static bool HoldsNul(Bytes text) {
  for (unsigned i = 0; IsStored(text) && i < text.length; ++i)
    if (text.data[i] == '\0') return true;
  return false;
}

// True when something answers to `name`: a file that can be opened.
static bool NameAnswers(const NameBuffer& name) {
  DosHandle handle;
  if (!DosOpen(name.text, kDosOpenReadOnly, &handle)) return false;
  DosClose(handle);
  return true;
}

bool HoldFile(Bytes name, Bytes heldName) {
  NameBuffer from;
  NameBuffer to;
  // A name with a NUL byte names no file that could exist; a name too long
  // for the buffer may, and it could not be held.
  if (HoldsNul(name) || HoldsNul(heldName)) return true;
  if (!FillNameBuffer(&from, name) || !FillNameBuffer(&to, heldName)) return false;
  if (DosRename(from.text, to.text)) return true;
  uint16_t error = DosLastError();
  if (error == kDosFileNotFound || error == kDosPathNotFound) return true;
  // The held name is taken, by a stale held file most likely: the sweep
  // passes over a file whose held name exists. Any other failure (a fault,
  // a refused access) leaves the named file under its own name.
  return NameAnswers(to);
}

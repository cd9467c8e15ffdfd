// SPDX-License-Identifier: MIT
// What both host layers keep of DosFixDeletableFiles: one folder at a time,
// which of its names the snapshot judges, and whether it is taken. Each
// layer keeps the files themselves by its own identity record.
#ifndef WUX_PLATFORM_HOST_DELETABLE_SNAPSHOT_H
#define WUX_PLATFORM_HOST_DELETABLE_SNAPSHOT_H

#include <stddef.h>
#include <stdint.h>

#include "dos_names.h"

struct DeletableSnapshot {
  // kPending: fixed, and the layer takes the snapshot with its next read of
  // the folder. kFailed: it could not be taken, so nothing there is deleted.
  enum State : uint8_t { kNone, kPending, kTaken, kFailed };
  State state = kNone;
  bool judgesAll = true;  // every file of the folder, or those that match:
  DosPattern judged = {};
};

// Starts the snapshot of `pattern` (a folder's DOS path ending in a
// backslash, or a full name with wildcards), failed until the layer takes
// it. Returns where the pattern's last component starts.
inline size_t StartSnapshot(DeletableSnapshot* snapshot, const char* pattern) {
  const size_t nameStart = NameStartOf(pattern);
  // A pattern that is no 8.3 name judges every file, which errs on the safe side.
  snapshot->judgesAll =
      pattern[nameStart] == '\0' || !ParseDosPattern(pattern + nameStart, &snapshot->judged);
  snapshot->state = DeletableSnapshot::kFailed;
  return nameStart;
}

// Whether a delete of this name in the snapshot's folder is judged by it.
template <typename Name>
bool Judges(const DeletableSnapshot& snapshot, const Name& name) {
  return snapshot.judgesAll || MatchesDosPattern(snapshot.judged, name);
}

#endif

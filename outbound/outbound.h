// SPDX-License-Identifier: MIT
// The operations on the outbound directory that the run logic calls.
//
// None of them reports a failure: an operation that fails has no effect and
// the caller goes on. Names are byte strings; a name that does not fit a
// name buffer is never cut short, the operation just does nothing.
#ifndef WUX_OUTBOUND_OUTBOUND_H
#define WUX_OUTBOUND_OUTBOUND_H

#include <stdint.h>

#include "../common/bytes.h"
#include "../platform/dos.h"
#include "name_buffer.h"

// What a search tells of a file, enough to see that the file has changed or
// was replaced: what the platform offers, beyond the DOS date and time where
// it can (the file's identity on a host). Stamps are only compared, byte for
// byte: equal stamps of one name mean the same file, unchanged.
typedef DosFileIdentity FileStamp;

// One answer of a directory search.
struct Found {
  // A file name without its directory, or the empty string when nothing
  // (more) matches.
  Bytes name;
  // The empty name came because the search failed, not because no (more)
  // files matched: then it is not known which files the search would have
  // found.
  bool failed;
  // The name is a folder's. Only a search started by DirFindWithFolders
  // gives folders.
  bool isFolder;
  // The file's stamp, when the search was started by DirFindStamped.
  FileStamp stamp;
};

// Directory search, one name per call, one search at a time. `folder`
// (such as `C:\OUT\`) and `pattern` (such as `*.CLO`) together name the
// files, upper-cased here; the search starts anew and returns the first
// match. A found name stays valid until the next call of any of these, as
// a directory read's does. After a kill, a search must be started afresh.
Found DirFind(Bytes folder, Bytes pattern);

// The next match of the current search.
Found DirFindNext();

// The one-argument form: a non-empty pattern (`C:\OUT\*.CLO`) starts a new
// search, the empty pattern returns the next match.
Found DirFind(Bytes pattern);

// As DirFind, but the search also tells the stamp of every file it finds,
// this one and the ones DirFindNext gives.
Found DirFindStamped(Bytes folder, Bytes pattern);

// As DirFind, but the search finds folders too, this match and the ones
// DirFindNext gives.
Found DirFindWithFolders(Bytes folder, Bytes pattern);

// Takes the lock of the outbound `folder` (ending in a backslash) for the
// rest of the run, waiting while another run holds it.
void LockOutbound(Bytes folder);

// From now on the kills of files that match `pattern` (`*.WUX`) in
// `folder` delete only files that stand there now under the name they have
// now.
void FixDeletableFiles(Bytes folder, Bytes pattern);

// The wildcard delete: every file that matches a pattern, in search order,
// one match at a time, so that its caller can look at the flow files again
// between two deletes; it stops at the first file it cannot delete. A match
// that has gone since the search found it, or that is not the run's to judge
// (see FixDeletableFiles), is passed over. One walk at a time; it has a
// search of its own, which other searches between two steps do not disturb.
struct KillWalk {
  NameBuffer name;  // the directory part, and the match behind it
  unsigned namePart;
  // Passes over every match whose held name (its last byte replaced by `_`)
  // exists: that file could not be held, so it may be named.
  bool spareHeld;
};

// Starts the walk over the files of `folder` that match `pattern`; false
// when nothing matches (or the two name nothing).
bool StartKill(KillWalk* walk, Bytes folder, Bytes pattern, bool spareHeld);

// Deletes the match the walk stands on, or passes over it (see KillWalk),
// and moves on to the next. False once the walk is over: no match is left,
// a delete failed, or an interrupt is pending (it stops before the next
// delete then). `*deleted` tells
// whether a file was deleted.
bool KillNextMatch(KillWalk* walk, bool* deleted);

// Goes back to the walk's own search after other searches were made since
// its last step.
void ResumeKill(KillWalk* walk);

// Watches the files of `folder` that match `pattern` (`*.CLO`) from now on,
// in place of an earlier watch.
void WatchFiles(Bytes folder, Bytes pattern);

// Ends the watch.
void EndWatch();

// False only when, by the watch, no file that matches its pattern has been
// created, written, renamed to such a name or touched since WatchFiles; true
// also where the platform cannot tell.
bool WatchedFilesChanged();

// Renames one file; both names are complete, directory included. Holding
// and restoring, file after file, are in held_name.h.
void RenameFile(Bytes oldName, Bytes newName);

// The flow-file reader: channels 1 to 15, each holding one open file.
enum : unsigned { kChannelCount = 15 };

// Opens the file `name` of `folder` for reading on `channel`; nothing
// happens when the channel is out of range or in use, or when the open
// fails.
void OpenInput(unsigned channel, Bytes folder, Bytes name);

// True when some lines of the file of the last OpenInput on `channel` may
// not have been seen whole: it could not be opened (the channel still in use
// counts too), a read or a move of its file position failed, or a line was
// longer than the free string space.
bool InputInDoubt(unsigned channel);

// True when no byte can be read from `channel`.
bool AtEnd(unsigned channel);

// The next line: the bytes up to a CR, which is consumed with an LF right
// behind it. The end of the file ends a line too. Leaves the file position
// right behind the consumed bytes. A line longer than the free string space
// comes back cut to what fits, the rest of it consumed, and puts the channel
// in doubt (InputInDoubt).
Bytes ReadLine(unsigned channel);

// Consumes the rest of the file, in large blocks; a read that fails puts
// the channel in doubt.
void ReadToEnd(unsigned channel);

// The hash of every byte consumed from `channel` since its OpenInput
// (FnvBytes from kFnvStart): for a file read to its end, of its bytes.
uint32_t ConsumedBytesHash(unsigned channel);

void CloseChannel(unsigned channel);

// Closes every channel in use, from 15 down to 1; stops at a close that fails.
void CloseAll();

#endif

// SPDX-License-Identifier: MIT
// The MS-DOS services the program uses, with DOS semantics, and nothing else.
//
// Everything above platform/ talks to the machine only through this list.
// Each build links exactly one implementation: platform/msdos issues the real
// INT 21h calls, platform/win32 and platform/posix give the same behaviour on
// their hosts. Every service is silent: a failure is a false result, never a
// message, and a failed service has no effect.
//
// Two sections: the INT 21h services, which MS-DOS itself gives, and the
// host guarantees, which a run needs where other programs run beside it.
#ifndef WUX_PLATFORM_DOS_H
#define WUX_PLATFORM_DOS_H

#include <stdint.h>

// kDosNameCapacity: bytes of a NUL-terminated name buffer, terminator
// included. 80 on MS-DOS; the host's path limit elsewhere. Each platform
// folder has its own copy of this header.
#include "dos_limits.h"

typedef uint16_t DosHandle;

enum : DosHandle { kDosStandardOutput = 1 };

enum : uint8_t {
  kDosReadOnly = 0x01,
  kDosHidden = 0x02,
  kDosSystem = 0x04,
  kDosVolumeLabel = 0x08,
  kDosDirectory = 0x10,
  kDosArchive = 0x20,
  // What a search for files asks for: every file, never a folder or label.
  kDosAnyFile = kDosReadOnly | kDosHidden | kDosSystem | kDosArchive,
  // Not a DOS attribute but a request of the search: fill `time`, `date`
  // and `size` of every match too. MS-DOS fills them always (its layer takes
  // the bit off); a host layer that has to ask for them file by file does
  // so only when this bit asks it to, and leaves them zero otherwise.
  // Such a search (the run's list of flow files, each of which it reads)
  // also shows a match that no look-up by its name reaches (two host
  // entries in different letter cases, a name Windows answers with a
  // device), as a file whose open fails, with no stamp: see
  // docs/developing.md, "Names no look-up reaches".
  kDosWithStamp = 0x80,
};

// The stamp of a found file, little-endian, as DOS lays it out: one record,
// so that it is cleared, copied and compared whole.
struct DosFileStamp {
  uint8_t time[2];
  uint8_t date[2];
  uint8_t size[4];
};
static_assert(sizeof(DosFileStamp) == 8, "a stamp is 8 bytes");

// A disk transfer area as find first and find next fill it. The first 21
// bytes belong to the platform, which keeps the position of the search there.
struct DosFindData {
  uint8_t reserved[21];
  uint8_t attribute;
  DosFileStamp stamp;
  char name[13];  // the found 8.3 name, upper case, NUL-terminated
};
static_assert(sizeof(DosFindData) == 43, "a transfer area is 43 bytes");

enum DosSeekOrigin : uint8_t {
  kDosFromStart = 0,
  kDosFromCurrent = 1,
  kDosFromEnd = 2,
};

enum : uint8_t { kDosOpenReadOnly = 0 };

// DOS error codes, as DosLastError gives them. Any other code is some other
// failure: a refused access, a read fault, a general failure.
enum : uint16_t {
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  // A host layer that could not get the memory a service needed.
  kDosInsufficientMemory = 8,
  kDosInvalidAccess = 12,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosSeekError = 25,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  // Also: a file that the run may not delete, since it was not in its folder
  // when DosFixDeletableFiles was called (see there).
  kDosSharingViolation = 32,
  // No room on the disk, or the user's share of it is used up: a rename can
  // need room for the new name in its folder.
  kDosDiskFull = 39,
  // DosCreateNew: an entry of that name stands already.
  kDosFileExists = 80,
};

// ---- the INT 21h services -----------------------------------------------
// Each with its function number; every layer gives DOS's behaviour.

// 1Ah. Makes `area` the transfer area of every later find first and find
// next, until it is set again.
void DosSetTransferArea(DosFindData* area);

// 4Eh. Starts a search of `pattern` (a NUL-terminated full name with
// wildcards in its last component) in the current transfer area and fills it
// with the first match whose attributes are allowed by `attributes` (normal
// files always are). False when nothing matches or on any error.
bool DosFindFirst(const char* pattern, uint8_t attributes);

// 4Fh. Fills the current transfer area, which must hold a search started by
// DosFindFirst, with the next match. Renames and deletes made since do not
// disturb the search. False when no match is left or on any error.
bool DosFindNext();

// 41h. Deletes one file, named without wildcards. Fails for a read-only file,
// a folder, or a name that does not exist.
bool DosDelete(const char* name);

// 56h. Renames a file, never onto a name that already exists. On failure
// both names stay as they were.
bool DosRename(const char* oldName, const char* newName);

// 3Dh. Opens a file with `access` and sets `*handle`. Never blocks.
bool DosOpen(const char* name, uint8_t access, DosHandle* handle);

// 3Fh. Reads up to `count` bytes at the file position and advances it by
// `*got`. A read at the end of the file succeeds with `*got` = 0.
bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got);

// 42h. Moves the file position by `offset` from `origin` and sets
// `*position` to the new position from the start of the file.
bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position);

// 3Eh. Closes a handle.
bool DosClose(DosHandle handle);

// 5Bh (MS-DOS 3.0 and later; on 2.x a search for the name, then 3Ch):
// creates the file `name`, which must not exist, and opens it for writing in
// `*handle`. Fails with kDosFileExists when an entry of that name stands, of
// any kind and in any letter case; never replaces or truncates anything. On
// a host with letter case the new name takes the letter case of the host
// name of `caseOf`, a file of the same folder, as DosRename's new name takes
// the old one's; upper case where `caseOf` names no such file.
bool DosCreateNew(const char* name, const char* caseOf, DosHandle* handle);

// 40h. Writes up to `count` bytes, exactly as given, and sets `*written`:
// to standard output, or to a file that DosCreateNew opened. For standard
// output:
// While interrupts are held and one has come, a device that takes nothing
// for a while (a pipe or a terminal that nobody reads) is waited for no
// longer: what is left to write is dropped, or the layer lets the interrupt
// take effect there (see DosHoldInterrupts), so that no device holds the
// interrupt back. A device that takes the bytes, also after a short wait
// for a reader still reading, gets them all.
bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written);

// The error code of the last service that failed; only meaningful right
// after a failure. A name that the platform cannot even form (a wildcard, a
// byte DOS forbids) gives kDosFileNotFound, as on DOS.
uint16_t DosLastError();

// 4Ch. Ends the program with `returnCode`.
[[noreturn]] void DosTerminate(uint8_t returnCode);

// The command tail: the argument text exactly as the program was given it
// (on MS-DOS the bytes at 81h of the program segment prefix, as many as the
// count at 80h says). Copies it into `buffer` when it fits in `capacity`
// bytes and returns its length either way, so a longer tail is never cut.
uint32_t DosCommandTail(char* buffer, uint32_t capacity);

// ---- the host guarantees ------------------------------------------------
// The lock, the files a run may delete, the watch on the flow files, the
// identity of a found file, the interrupt hold, the clock, the pause and
// the processes. A mailer, a tosser or a second run can work beside the
// program on Unix and Windows, and these keep a run safe there. MS-DOS runs
// one program at a time, so nothing else touches a file while the program
// runs: its layer gives the lock, the deletable files and the watch by
// doing nothing, a found file's identity is its stamp, and only the
// program's own process runs. The interrupt hold, the clock and the pause
// are real there too.

// Takes the lock of the folder `folder` (a DOS path ending in a backslash)
// for the rest of the run; while another process holds it, waits for it.
// Two names of one folder (a link, `.`, another letter case) take one lock.
// The operating system lets go of it when the program ends, also when it is
// killed; no file is created. Where the host cannot lock that folder (it
// does not exist, the file system refuses locks) it does nothing, as it
// does on MS-DOS.
void DosLockFolder(const char* folder);

// Fixes which files of a folder the run may delete: from now on DosDelete
// deletes there only a file that stood in the folder under that name when
// this was called, and fails with kDosSharingViolation for any other (one
// that appeared since, or a name that now stands for another file).
// `pattern` is a DOS path ending in a backslash (every file of that folder)
// or a full name with wildcards in its last component (C:\OUT\*.WUX: only
// the files that match; the rest stay outside the fix). On MS-DOS it does
// nothing.
void DosFixDeletableFiles(const char* pattern);

// Starts watching the files that match `pattern` (a full name with
// wildcards in its last component, such as C:\OUT\*.CLO), in place of any
// earlier watch; the empty pattern ends the watch. Costs far less than a
// search of a large folder: the run asks DosWatchedFilesChanged between its
// deletes. Never fails: a watch the host cannot set up is one that always
// says the files may have changed.
void DosWatchFiles(const char* pattern);

// False only when no file that matches the watched pattern can have been
// created, written, renamed to such a name or had its time or attributes
// changed since DosWatchFiles: then their search would show what it showed
// before. True once any such change may have come, until the next
// DosWatchFiles; true also where the host cannot tell (no watch, a watch that
// lost events, files written through a name outside the folder that the
// host does not report). On MS-DOS it is always false.
bool DosWatchedFilesChanged();

// What a host can tell of a file beyond its DOS stamp, enough to see that
// the file was changed or replaced: bytes that stay the same while the file
// does. Only ever compared, never read; unused bytes are zero.
enum : unsigned { kDosFileIdentityBytes = 48 };
struct DosFileIdentity {
  uint8_t bytes[kDosFileIdentityBytes];
};

// The identity of the file that the last find first or find next found in
// `area`, when its search asked for stamps (kDosWithStamp); without that
// request it means nothing. Equal identities of one name mean the same file,
// unchanged: where another program can write meanwhile, a file replaced
// since (renamed onto the name, or deleted and written again) or rewritten
// has another, however alike its DOS stamp. Each layer makes it from what
// its host offers, with no call of its own where it can; which fields, the
// layer's identity record says. On MS-DOS it is the match's size, date and
// time.
void DosFoundIdentity(const DosFindData* area, DosFileIdentity* identity);

// While held, the interrupt keys and termination requests (Ctrl-C and
// Ctrl-Break; on a host also its termination signals or console close) are
// kept back; one that came meanwhile takes effect as usual as soon as they
// are let go. Letting go when nothing is held does nothing. The program holds
// them while files carry their held names, so an interrupt never leaves
// held files behind, and until its report is written; while held it writes
// nothing before the restore is done, so a layer that cannot give up a
// write waiting for its device (see DosWrite) may let the interrupt take
// effect in it.
void DosHoldInterrupts(bool hold);

// True when an interrupt came while interrupts were held: it is still to
// take effect, when they are let go. The program deletes nothing more then.
// False when nothing is held.
bool DosInterruptPending();

// 2Ch on MS-DOS: a clock for spacing work, in milliseconds. Only the
// difference of two readings means anything, and it is right while it is
// less than 2^32 ms; a reading may jump forward (MS-DOS counts the time of
// day in hundredths of a second and starts again at midnight, which reads
// as a long step), never back within that span.
uint32_t DosMilliseconds();

// Waits about `milliseconds`, or less once an interrupt has come while
// interrupts are held (see DosInterruptPending).
void DosPause(uint32_t milliseconds);

// 62h on MS-DOS: what tells this run from other processes of the host while
// it lasts, as a busy flag's text names it: the process id on Unix and
// Windows, the segment of the program segment prefix on MS-DOS.
uint32_t DosProcessId();

// False only when no process of id `id` is running on this host: it ended.
// True also where the host cannot tell. On MS-DOS only the program's own
// id is running.
bool DosProcessRunning(uint32_t id);

// ---- the program --------------------------------------------------------

// Where the program starts once the platform's start-up is done. It never
// returns: every path ends in DosTerminate.
[[noreturn]] void WuxMain();

#endif

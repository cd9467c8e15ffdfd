// SPDX-License-Identifier: MIT
// Host folders as the DOS view shows them: found by a case-insensitive path
// that never guesses between two host entries, with an index of their 8.3
// names so that a look-up by name costs no scan of the folder.
#ifndef WUX_PLATFORM_POSIX_HOST_FOLDER_H
#define WUX_PLATFORM_POSIX_HOST_FOLDER_H

#include <stdint.h>
#include <time.h>

#include <string>
#include <string_view>

#include "../host/dos_names.h"
#include "file_identities.h"
#include "folder_digest.h"
#include "folder_index.h"

// A list of names that says when memory is short instead of throwing.
class ShortNameList {
 public:
  ShortNameList() = default;
  ShortNameList(ShortNameList&& other) noexcept;
  ShortNameList(const ShortNameList&) = delete;
  ShortNameList& operator=(const ShortNameList&) = delete;
  ~ShortNameList();

  bool Push(const ShortName& name);
  void Clear() { size_ = 0; }
  // Clears it and gives its memory back.
  void Release();
  size_t size() const { return size_; }
  const ShortName& operator[](size_t at) const { return items_[at]; }

 private:
  ShortName* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Whether DosFixDeletableFiles has asked for a snapshot of the folder, and
// whether the read that takes it has come.
enum class Snapshot : uint8_t { kNone, kPending, kTaken, kFailed };

struct HostFolder {
  int fd = -1;
  // False until the folder is read, and again when the index may lack an
  // entry (a change of the layer's own that it could not record): the next
  // look-up reads the folder before it answers.
  bool indexed = false;
  // By upper-case 8.3 name. Host names that are not 8.3 names are left out:
  // no DOS name can reach them.
  FolderIndex index;
  // What the layer knows the folder to hold: the digest of its last whole
  // read, changed by the layer's own renames and deletes since. Unknown
  // after a change it could not follow, and while the folder holds an entry
  // whose kind only a status call tells (a link): a read then examines
  // every entry again.
  FolderDigest expected;
  bool expectedKnown = false;
  // Names that two host entries had at the last whole read.
  size_t sharedNames = 0;
  // The files DosDelete may delete here, once DosFixDeletableFiles asked.
  Snapshot deletable = Snapshot::kNone;
  uint64_t device = 0;
  struct timespec fixedAt = {0, 0};  // the host's time when they were fixed
  FileIdentities deletableFiles;
};

// The folder a DOS path's folder part names, opened once per run and kept.
// Null when it names nothing (error 3) or memory is short (error 8).
HostFolder* ResolveFolder(std::string_view dosPath, bool rooted);

// Reads the folder once, bringing its index up to date (and taking the
// snapshot of deletable files when one is pending), and gives the 8.3 names
// that match `pattern` (all of them when it is null), upper-cased, in the
// host's directory order. False when it cannot be read or memory is short;
// after a shortage the index counts as stale (the next look-up reads again).
bool ReadFolder(HostFolder* folder, const DosPattern* pattern, ShortNameList* matches);

// The entry a DOS program can see under `upperName` as the index has it:
// exactly one host entry of that name, a file or a folder. Null otherwise.
// Reads the folder only if the index is not up to date; null too when that
// read fails.
const FolderEntry* VisibleEntry(HostFolder* folder, std::string_view upperName);
// The same with the name's hash (ShortNameHash) at hand.
const FolderEntry* VisibleEntry(HostFolder* folder, std::string_view upperName, size_t hash);

// As VisibleEntry, but a name that the index lacks is first asked of the
// host (`givenName` is its spelling as the program gave it), so that a file
// written since the folder was read is found. False, with the error, when
// the folder cannot be read.
bool CurrentEntry(HostFolder* folder, std::string_view givenName, std::string_view upperName,
                  const FolderEntry** entry);

// True when any host entry has this name in some letter case, visible or not.
bool NameTaken(HostFolder* folder, std::string_view upperName);

// Keeps the index in step with the host. ForgetEntry drops a name found gone
// (a change made behind the layer's back, so the next read examines every
// entry); DropEntry one the layer has removed itself, and RecordFile the
// file a rename of the layer's has put under a new name. A change that the
// index has no room for marks it stale, so it never lies.
void ForgetEntry(HostFolder* folder, std::string_view upperName);
void DropEntry(HostFolder* folder, std::string_view upperName);
void RecordFile(HostFolder* folder, std::string_view upperName, std::string_view hostName);

// A file named by a full DOS name, as the DOS view sees it.
struct HostFile {
  HostFolder* folder;
  ShortName upperName;
  const FolderEntry* entry;  // null when no such visible entry exists
  char hostName[13];         // the entry's host name, when there is one
};

// What a look-up wants: the file's entry (a name the index lacks is then
// asked of the host before it counts as missing), or only its folder and
// name, as for the new name of a rename.
enum class LookUp : uint8_t { kEntry, kNameOnly };

// False when the name's folder does not exist, its last component is not
// a valid 8.3 name without wildcards, or the folder cannot be read (memory
// short, a failing disk), with that error. The last error is set whenever
// the result is false or `entry` is null. Never throws.
bool LookUpFile(const char* dosName, HostFile* file, LookUp what = LookUp::kEntry);

#endif

// SPDX-License-Identifier: MIT
// Host folders as the DOS view shows them: found by a case-insensitive path
// that never guesses between two host entries, with an index of their 8.3
// names so that a look-up by name costs no scan of the folder.
#ifndef WUX_PLATFORM_POSIX_HOST_FOLDER_H
#define WUX_PLATFORM_POSIX_HOST_FOLDER_H

#include <stdint.h>
#include <time.h>

#include <string_view>
#include <vector>

#include "../host/dos_names.h"

// An 8.3 name as a DOS search keeps it: base and extension, blank-padded,
// upper case. A name of the index, the search and the snapshot.
struct DosKey {
  char bytes[11];
  bool operator==(const DosKey& other) const;
};

// False when `name` is no valid 8.3 name. `lowerLetters` gets bit i set for
// each lower-case letter at byte i of `name`.
bool KeyOf(std::string_view name, DosKey* key, uint16_t* lowerLetters = nullptr);
// The key as an upper-case name, NUL-terminated.
void NameOf(const DosKey& key, char name[13]);

enum class EntryKind : uint8_t { kFile, kFolder, kInvisible };

// What the host holds under one name. A name that two host entries have in
// different letter cases is invisible: DOS could not have it.
struct FolderEntry {
  DosKey key;  // key.bytes[0] == 0: an empty slot
  EntryKind kind;
  uint16_t lowerLetters;  // of the host's spelling, as KeyOf gives them
};

// The host's spelling of the entry's name, NUL-terminated.
void HostNameOf(const FolderEntry& entry, char hostName[13]);

// An open table with linear probing. A pointer from Find or Add holds only
// until the next change.
class FolderIndex {
 public:
  FolderEntry* Find(const DosKey& key);
  // `added` tells whether the name was new; a new entry is invisible.
  FolderEntry* Add(const DosKey& key, bool* added);
  void Erase(const DosKey& key);
  void Clear();
  size_t size() const { return size_; }

 private:
  size_t SlotOf(const DosKey& key) const;
  std::vector<FolderEntry> slots_;
  size_t size_ = 0;
};

// A file as the snapshot of deletable files knows it: its inode and its
// change time to the nanosecond. A file system may give a freed inode number
// to the next new file at once (ext4 does), so the inode alone does not tell
// a file queued again under its name from the one that stood there; the
// change time does, compared exactly, since the file system stamps it from
// a clock that may lag the host's.
struct FileIdentity {
  uint64_t inode;
  struct timespec changed;
};

// Whether DosFixDeletableFiles has asked for a snapshot of the folder, and
// whether the read that takes it has come.
enum class Snapshot : uint8_t { kNone, kPending, kTaken, kFailed };

struct HostFolder {
  int fd = -1;
  // False until the folder is read, and again when the index may lack an
  // entry: the next look-up reads the folder before it answers.
  bool indexed = false;
  FolderIndex index;
  Snapshot deletable = Snapshot::kNone;
  uint64_t device = 0;
  struct timespec fixedAt = {0, 0};  // the host's time when the files were fixed
  // Sorted fingerprints of (name, identity) of every 8.3 entry the snapshot
  // read, and of (name, no file) for a name two host entries had.
  std::vector<uint64_t> deletableFiles;
};

// The folder a DOS path's folder part names, opened once per run and kept.
// Null when it names nothing, with error 3.
HostFolder* ResolveFolder(std::string_view dosPath, bool rooted);

// Reads the folder, making its index anew (and taking the snapshot of
// deletable files when one is pending), and gives the names that match
// `pattern` (all when null) in the host's directory order. False with the
// error when the folder cannot be read or memory is short; the index then
// counts as stale.
bool ReadFolder(HostFolder* folder, const DosPattern* pattern, std::vector<DosKey>* matches);

// The entry a DOS program can see under `key`: exactly one host entry of
// that name, a file or a folder. Null otherwise, and when the folder must be
// read first and cannot be.
const FolderEntry* VisibleEntry(HostFolder* folder, const DosKey& key);

// True when any host entry has this name in some letter case, visible or not.
bool NameTaken(HostFolder* folder, const DosKey& key);

// Keep the index in step with the layer's own deletes and renames, and with
// names found gone.
void DropEntry(HostFolder* folder, const DosKey& key);
void RecordFile(HostFolder* folder, const DosKey& key, std::string_view hostName);

// True when the snapshot found this file under `key`, and no second host
// entry of that name.
bool InSnapshot(const HostFolder* folder, const DosKey& key, FileIdentity identity);

// A file named by a full DOS name, as the DOS view sees it.
struct HostFile {
  HostFolder* folder;
  DosKey key;
  bool found;  // a visible entry has the name; then:
  EntryKind kind;
  uint16_t lowerLetters;
  char hostName[13];
};

// What a look-up wants: the file's entry (a name the index lacks is then
// asked of the host before it counts as missing), or only its folder and
// name, as for the new name of a rename.
enum class LookUp : uint8_t { kEntry, kNameOnly };

// False when the name's folder does not exist, its last component is not
// a valid 8.3 name without wildcards, or the folder cannot be read, with
// that error. The last error is set whenever the result is false or nothing
// is found.
bool LookUpFile(const char* dosName, HostFile* file, LookUp what = LookUp::kEntry);

#endif

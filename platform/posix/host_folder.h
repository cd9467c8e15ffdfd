// SPDX-License-Identifier: MIT
// Host folders as the DOS view shows them: found by a case-insensitive path
// that never guesses between two host entries, with an index of their 8.3
// names so that a look-up by name costs no scan of the folder.
#ifndef WUX_PLATFORM_POSIX_HOST_FOLDER_H
#define WUX_PLATFORM_POSIX_HOST_FOLDER_H

#include <stdint.h>

#include <string_view>
#include <vector>

#include "../host/dos_names.h"

// kShared: a name two host entries have in different letter cases, which
// DOS could not have. No look-up by name finds it, and only a search that
// asks for stamps shows it (see Advance in search.cpp).
enum class EntryKind : uint8_t { kFile, kFolder, kInvisible, kShared };

// What the host holds under one name.
struct FolderEntry {
  DosKey key;  // key.bytes[0] == 0: an empty slot
  EntryKind kind;
  uint16_t lowerLetters;  // of the host's spelling
};
void HostNameOf(const FolderEntry& entry, char hostName[13]);

// An open table with linear probing; a pointer from Find or Add holds until
// the next change.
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

struct HostFolder {
  int fd = -1;
  // False until the folder is read, and when the index may lack an entry.
  bool indexed = false;
  FolderIndex index;
  size_t listed = 0;  // host entries at the last read, long names too
};

// The folder a DOS path's folder part names (ResolveFolderPath: a folder's
// path, closing backslash or not), opened once per run; null, with error 3,
// when it names none.
HostFolder* ResolveFolder(std::string_view dosPath, bool rooted);
HostFolder* ResolveFolderPath(const char* folder);

// Reads the folder, making its index anew (and taking the snapshot of
// deletable files when one is pending), and gives the names that match
// `pattern` (all when null) in the host's order. False with the error when
// it cannot; the index then counts as stale.
bool ReadFolder(HostFolder* folder, const DosPattern* pattern, std::vector<DosKey>* matches);

// The entry a DOS program can see under `key`, a file or a folder; null also
// when the folder must be read first and cannot be.
const FolderEntry* VisibleEntry(HostFolder* folder, const DosKey& key);
// The entry of a name that two host entries or more have, in different
// letter cases; null for any other name.
const FolderEntry* SharedEntry(HostFolder* folder, const DosKey& key);
// Whether any host entry has this name in some letter case.
bool NameTaken(HostFolder* folder, const DosKey& key);
// The file a rename of the layer's put under `key`.
void RecordFile(HostFolder* folder, const DosKey& key, const char* hostName);

// A file named by a full DOS name, as the DOS view sees it.
struct HostFile {
  HostFolder* folder;
  DosKey key;
  bool found;  // a visible entry has the name; then:
  EntryKind kind;
  char hostName[13];
};

// False, with the error, when the name's folder does not exist, its last
// component is no 8.3 name, or the folder cannot be read; the error is set
// also when nothing is found. `nameOnly`: the folder and key alone.
bool LookUpFile(const char* dosName, HostFile* file, bool nameOnly = false);

#endif

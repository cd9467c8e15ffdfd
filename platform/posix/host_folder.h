// Host folders as the DOS view shows them: found by a case-insensitive path
// that never guesses between two host entries, with an index of their 8.3
// names so that a look-up by name costs no scan of the folder.
#ifndef WUX_PLATFORM_POSIX_HOST_FOLDER_H
#define WUX_PLATFORM_POSIX_HOST_FOLDER_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "../host/dos_names.h"

enum class EntryKind : uint8_t { kFile, kFolder, kInvisible };

// An 8.3 name, at most 12 bytes, kept in place rather than on the heap.
struct ShortName {
  char text[13];  // NUL-terminated
  uint8_t length;

  std::string_view view() const { return std::string_view(text, length); }
};

// Null length when `name` is longer than any 8.3 name.
ShortName UpperShortName(std::string_view name);

struct FolderEntry {
  char hostName[13];     // NUL-terminated; the upper-case name in some letter case
  EntryKind kind;
  uint16_t hostEntries;  // host entries with this name in some letter case (stops at 2)
};

// The index of a folder: upper-case 8.3 names to their entries, in one open
// table, so that a look-up costs one hash and no allocation. Entries move
// when the table grows: a pointer from Find holds only until the next
// change of the index.
class FolderIndex {
 public:
  const FolderEntry* Find(std::string_view upperName) const;
  // The entry of `upperName`, added blank when it is new.
  FolderEntry* Add(std::string_view upperName);
  void Erase(std::string_view upperName);

  // A refresh from a read of the folder: each name read is marked, by
  // MarkKnown when the index has it (null when not; `seen` tells whether it
  // was marked before in this refresh) or by Add, and EndRefresh drops every
  // entry that was not read.
  void BeginRefresh() { ++generation_; }
  FolderEntry* MarkKnown(std::string_view upperName, bool* seen);
  void EndRefresh();

 // Starts fetching what a look-up of `upperName` will read, so that a
  // caller with many names at hand need not wait for each in turn.
  void Prefetch(std::string_view upperName) const;

 private:
  // One tag byte per slot, so that a look-up scans a short run of bytes and
  // reads a slot only where its tag matches: kEmpty ends a run, kErased
  // does not, and a live slot's tag holds seven bits of its hash.
  enum : uint8_t { kEmpty = 0, kErased = 1, kLive = 0x80 };
  struct Slot {
    char key[12];
    uint8_t length;
    uint32_t generation;
    FolderEntry entry;
  };
  size_t SlotOf(std::string_view upperName, size_t hash, bool* found) const;
  Slot* Claim(std::string_view upperName);
  void Grow();

  std::vector<uint8_t> tags_;
  std::vector<Slot> slots_;
  size_t live_ = 0;
  size_t used_ = 0;  // live and erased slots
  mutable size_t hint_ = 0;  // the slot last found
  uint32_t generation_ = 0;
};

struct HostFolder {
  int fd;
  bool indexed;
  // By upper-case 8.3 name. Host names that are not 8.3 names are left out:
  // no DOS name can reach them.
  FolderIndex index;
};

// The folder a DOS path's folder part names, opened once per run and kept.
// Null when it names nothing.
HostFolder* ResolveFolder(std::string_view dosPath, bool rooted);

// Reads the folder once, bringing its index up to date, and gives the 8.3
// names that match `pattern` (all of them when it is null), upper-cased, in
// the host's directory order. False when it cannot be read.
bool ReadFolder(HostFolder* folder, const DosPattern* pattern, std::vector<ShortName>* matches);

// The entry a DOS program can see under `upperName`: exactly one host entry
// of that name, a file or a folder. Null otherwise. Reads the folder only if
// it has never been read.
const FolderEntry* VisibleEntry(HostFolder* folder, std::string_view upperName);

// True when any host entry has this name in some letter case, visible or not.
bool NameTaken(HostFolder* folder, std::string_view upperName);

// Keeps the index in step with the layer's own changes.
void ForgetEntry(HostFolder* folder, std::string_view upperName);
void RecordEntry(HostFolder* folder, std::string_view upperName, std::string_view hostName,
                 EntryKind kind);

// A file named by a full DOS name, as the DOS view sees it.
struct HostFile {
  HostFolder* folder;
  ShortName upperName;
  const FolderEntry* entry;  // null when no such visible entry exists
};

// False when the name's folder does not exist or its last component is not
// a valid 8.3 name without wildcards. The last error is set whenever the
// result is false or `entry` is null.
bool LookUpFile(const char* dosName, HostFile* file);

#endif

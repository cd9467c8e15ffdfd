// SPDX-License-Identifier: MIT
// The index of a host folder: upper-case 8.3 names to what the folder holds
// under them, so that a look-up by name costs one hash and no scan.
#ifndef WUX_PLATFORM_POSIX_FOLDER_INDEX_H
#define WUX_PLATFORM_POSIX_FOLDER_INDEX_H

#include <stddef.h>
#include <stdint.h>

#include <string_view>

enum class EntryKind : uint8_t { kFile, kFolder, kInvisible };

// An 8.3 name, at most 12 bytes, kept in place rather than on the heap.
struct ShortName {
  char text[13];  // NUL-terminated
  uint8_t length;

  std::string_view view() const { return std::string_view(text, length); }
};

// Null length when `name` is longer than any 8.3 name.
ShortName UpperShortName(std::string_view name);

// A host name upper-cased, and which of its bytes were lower-case letters
// (bit i for byte i): what the index keeps of the host's spelling.
struct FoldedName {
  ShortName upper;
  uint16_t lowerLetters;
};
FoldedName FoldName(std::string_view name);

// The hash the index files a name under; a caller that looks one name up
// more than once (prefetch, then mark or add) takes it once.
size_t ShortNameHash(std::string_view upperName);

// What the host holds under one upper-case name. The host's spelling is the
// name itself with some letters in lower case, so it is kept as one bit per
// byte: the entry stays small, and a table of a million fits in the cache
// far better.
struct FolderEntry {
  uint16_t lowerLetters;  // bit i set: byte i of the host name is lower case
  EntryKind kind;
  uint8_t hostEntries;  // host entries with this name in some letter case (stops at 2)
};

// The host's spelling of `upperName` as `entry` has it, NUL-terminated.
void HostNameOf(std::string_view upperName, const FolderEntry& entry, char hostName[13]);
// Records `hostName` as the spelling; false when it is not `upperName` in
// some letter case (then the entry is left as it was).
bool SetHostName(FolderEntry* entry, std::string_view upperName, std::string_view hostName);

// One open table, linear probing, of 16-byte slots: the name in eleven bytes
// (a twelve-byte name without its dot, which has one place there), a tag
// byte and the entry, so that a look-up reads
// one slot, mostly one cache line. The table has any size, and grows by half
// as much again: a million names take about 26 MiB. Entries move when the
// table grows: a pointer from Find or Add holds only until the next change of
// the index. Its memory comes from
// malloc, not from throwing allocations: a table that cannot grow says so
// (Add gives null), and a change that adds no entry on balance (a rename:
// one name erased, one added) never needs new memory, since erased slots are
// reused in place and a table full of them is cleaned where it stands.
// Only 8.3 names are kept; any other name is never found.
class FolderIndex {
 public:
  FolderIndex() = default;
  FolderIndex(const FolderIndex&) = delete;
  FolderIndex& operator=(const FolderIndex&) = delete;
  ~FolderIndex();

  const FolderEntry* Find(std::string_view upperName) const;
  // The same with the name's hash (ShortNameHash) at hand.
  const FolderEntry* Find(std::string_view upperName, size_t hash) const;
  // The entry of `upperName`, added blank (an invisible entry of no host
  // entries) when it is new; null when the table has no room for it and
  // memory for a larger one is short, or when it is no 8.3 name.
  FolderEntry* Add(std::string_view upperName) { return Add(upperName, ShortNameHash(upperName)); }
  // `added` tells whether the name was new.
  FolderEntry* Add(std::string_view upperName, size_t hash, bool* added = nullptr);
  // False when there is no such entry; else what it held goes to `erased`.
  bool Erase(std::string_view upperName, FolderEntry* erased = nullptr);
  size_t size() const { return live_; }

  // A refresh from a read of the folder: each name read is marked, by
  // MarkKnown when the index has it (null when not; `seen` tells whether it
  // was marked before in this refresh) or by Add, and EndRefresh drops every
  // entry that was not read. An entry added during a refresh counts as read.
  void BeginRefresh();
  FolderEntry* MarkKnown(std::string_view upperName, size_t hash, bool* seen);
  void EndRefresh();

  // Starts fetching what a look-up of a name of this hash will read, so that
  // a caller with many names at hand need not wait for each in turn.
  void Prefetch(size_t hash) const;

 private:
  // kEmpty ends a run of slots, kErased does not. A live slot's tag has
  // kLive, kRead once the current refresh has read it, and six bits of its
  // hash. kDisplaced (and kDisplacedRead) mark, only while PlaceAnew runs, a
  // live slot yet to move.
  enum : uint8_t {
    kEmpty = 0,
    kErased = 1,
    kDisplaced = 2,
    kDisplacedRead = 3,
    kLive = 0x80,
    kRead = 0x40,
  };
  enum : size_t { kKeyBytes = 11 };
  struct Slot {
    char key[kKeyBytes];
    uint8_t tag;
    FolderEntry entry;
  };
  bool IsHint(const char key[kKeyBytes]) const;
  size_t SlotOf(const char key[kKeyBytes], size_t hash, bool* found) const;
  Slot* Claim(const char key[kKeyBytes], size_t hash, bool* added);
  bool Grow();
  void PlaceAnew();
  void ForgetReads();

  Slot* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t live_ = 0;
  size_t used_ = 0;  // live and erased slots
  mutable size_t hint_ = 0;  // the slot last found
  bool refreshing_ = false;  // a refresh has begun and not ended
};

#endif

// SPDX-License-Identifier: MIT
#include "folder_index.h"

#include <stdlib.h>
#include <string.h>

// Eight bytes at a time: the high bit of each byte of the result is set
// where the byte is a lower-case ASCII letter. (Each byte's low seven bits
// plus a constant stay below 0x100, so no byte carries into the next.)
static uint64_t LowerLettersOf(uint64_t bytes) {
  const uint64_t ones = 0x0101010101010101ULL;
  uint64_t low = bytes & (ones * 0x7F);
  uint64_t fromA = low + ones * (0x80 - 'a');
  uint64_t pastZ = low + ones * (0x80 - 'z' - 1);
  return fromA & ~pastZ & ~bytes & (ones * 0x80);
}

// The high bits of eight bytes, gathered into eight bits.
static unsigned HighBitsOf(uint64_t bits) {
  return static_cast<unsigned>(((bits >> 7) * 0x0102040810204080ULL) >> 56);
}

FoldedName FoldName(std::string_view name) {
  FoldedName folded{{{}, 0}, 0};
  if (name.size() > 12) return folded;
  char padded[16] = {};
  memcpy(padded, name.data(), name.size());
  uint64_t first, second;
  memcpy(&first, padded, 8);
  memcpy(&second, padded + 8, 8);
  uint64_t lowerFirst = LowerLettersOf(first), lowerSecond = LowerLettersOf(second);
  first ^= lowerFirst >> 2;  // 0x80 >> 2 is the bit that tells the cases apart
  second ^= lowerSecond >> 2;
  memcpy(padded, &first, 8);
  memcpy(padded + 8, &second, 8);
  memcpy(folded.upper.text, padded, 13);  // the NUL after the name comes along
  folded.upper.length = static_cast<uint8_t>(name.size());
  folded.lowerLetters = static_cast<uint16_t>(HighBitsOf(lowerFirst) | HighBitsOf(lowerSecond) << 8);
  return folded;
}

ShortName UpperShortName(std::string_view name) { return FoldName(name).upper; }

// A byte of eight is a dot, in one step.
static bool HasDot(uint64_t bytes) {
  uint64_t dots = bytes ^ 0x2E2E2E2E2E2E2E2EULL;
  return ((dots - 0x0101010101010101ULL) & ~dots & 0x8080808080808080ULL) != 0;
}

// The key of an 8.3 name in eleven bytes: a name of up to eleven bytes as it
// is, NUL-padded; one of twelve (eight base bytes, a dot, three extension
// bytes) without its dot. False for a name that has no such key: no 8.3
// name is longer than twelve bytes, and one of twelve has its one dot in
// the ninth place; one of nine to eleven bytes has a dot in the first nine
// (else its base would be too long, and its bytes another name's key).
static bool KeyOf(std::string_view upperName, char key[11]) {
  const char* text = upperName.data();
  size_t length = upperName.size();
  if (length == 0 || length > 12) return false;
  if (length == 12) {
    uint64_t base;
    memcpy(&base, text, 8);
    if (text[8] != '.' || HasDot(base) || text[9] == '.' || text[10] == '.' || text[11] == '.')
      return false;
    memcpy(key, text, 8);
    memcpy(key + 8, text + 9, 3);
    return true;
  }
  if (length >= 9 && memchr(text, '.', 9) == nullptr) return false;
  memset(key, 0, 11);
  memcpy(key, text, length);
  return true;
}

// Where a key goes, and its tag, from the key as two words. A name's last
// byte takes no part in where it goes, so that a name and its held twin
// (which differ only there) share a run of slots, mostly one cache line: a
// rename's test of its new name, and the sweep's test of each file's held
// name, cost no second miss. At most 256 names share a place that way. The
// tag, in the top six bits, comes from every byte.
static size_t HashOfKey(const char key[11]) {
  uint64_t low, high = 0;
  memcpy(&low, key, 8);
  memcpy(&high, key + 8, 3);
  // The key is NUL-padded: its highest nonzero byte is the name's last.
  uint64_t placeLow = low, placeHigh = high;
  if (high != 0)
    placeHigh &= ~(uint64_t{0xFF} << ((63 - __builtin_clzll(high)) & ~7));
  else if (low != 0)
    placeLow &= ~(uint64_t{0xFF} << ((63 - __builtin_clzll(low)) & ~7));
  uint64_t h = (placeLow ^ (placeHigh << 40)) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 29;
  uint64_t tag = (low ^ (high << 40)) * 0xC2B2AE3D27D4EB4FULL;
  const uint64_t kTagBits = ~uint64_t{0} << 58;
  return static_cast<size_t>((h & ~kTagBits) | (tag & kTagBits));
}

static bool SameKey(const char a[11], const char b[11]) {
  uint64_t a1, b1;
  uint32_t a2, b2;
  memcpy(&a1, a, 8);
  memcpy(&b1, b, 8);
  memcpy(&a2, a + 7, 4);
  memcpy(&b2, b + 7, 4);
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

size_t ShortNameHash(std::string_view upperName) {
  char key[11];
  KeyOf(upperName, key);  // any name gets a hash; only 8.3 names are ever found
  return HashOfKey(key);
}

void HostNameOf(std::string_view upperName, const FolderEntry& entry, char hostName[13]) {
  size_t length = upperName.size() < 12 ? upperName.size() : 12;
  memcpy(hostName, upperName.data(), length);
  hostName[length] = '\0';
  // Only the letters the host spells in lower case change.
  for (unsigned lower = entry.lowerLetters & ((1u << length) - 1); lower != 0; lower &= lower - 1)
    hostName[__builtin_ctz(lower)] |= 0x20;
}

bool SetHostName(FolderEntry* entry, std::string_view upperName, std::string_view hostName) {
  if (hostName.size() != upperName.size() || upperName.size() > 12) return false;
  // Upper-casing changes only lower-case letters, so the host name is the
  // upper-case name in some letter case exactly when it folds to it.
  FoldedName folded = FoldName(hostName);
  if (memcmp(folded.upper.text, upperName.data(), upperName.size()) != 0) return false;
  entry->lowerLetters = folded.lowerLetters;
  return true;
}

// Where a hash's run of slots starts in a table of `capacity` slots: the
// hash below its tag bits, scaled to the table, so that a table can have any
// size and grows by half as much again rather than doubling.
static size_t HomeOf(size_t hash, size_t capacity) {
  return static_cast<size_t>((static_cast<unsigned __int128>(uint64_t{hash} << 6) * capacity) >> 64);
}

static size_t NextSlot(size_t at, size_t capacity) { return at + 1 == capacity ? 0 : at + 1; }

// A live tag, six bits of the hash in it.
static uint8_t TagOf(size_t hash) { return static_cast<uint8_t>(0x80 | (hash >> 58)); }

FolderIndex::~FolderIndex() { free(slots_); }

// The slot that holds `key` (`*found`), or else the one a new entry of it
// takes: the first erased slot on its way, or the empty slot that ends it.
size_t FolderIndex::SlotOf(const char key[kKeyBytes], size_t hash, bool* found) const {
  // The run asks for the same name several times in a row (find, then
  // open, rename or delete it, then drop it from the index).
  if (IsHint(key)) {
    *found = true;
    return hint_;
  }
  *found = false;
  uint8_t tag = TagOf(hash);
  size_t free = capacity_;
  for (size_t at = HomeOf(hash, capacity_);; at = NextSlot(at, capacity_)) {
    uint8_t seen = slots_[at].tag;
    if (seen == kEmpty) return free != capacity_ ? free : at;
    if (seen == kErased) {
      if (free == capacity_) free = at;
      continue;
    }
    if ((seen & ~kRead) == tag && SameKey(slots_[at].key, key)) {
      *found = true;
      hint_ = at;
      return at;
    }
  }
}

void FolderIndex::Prefetch(size_t hash) const {
  if (capacity_ == 0) return;
  // A run of slots often goes on into the next cache line, above all for a
  // name that is not there (a rename's new name).
  size_t home = HomeOf(hash, capacity_);
  __builtin_prefetch(&slots_[home]);
  __builtin_prefetch(&slots_[home + 4 < capacity_ ? home + 4 : capacity_ - 1]);
}

// The slot found last, if it holds `key`: the run asks for one name several
// times in a row, and then the hash need not even be worked out.
bool FolderIndex::IsHint(const char key[kKeyBytes]) const {
  return hint_ < capacity_ && (slots_[hint_].tag & kLive) != 0 && SameKey(slots_[hint_].key, key);
}

const FolderEntry* FolderIndex::Find(std::string_view upperName) const {
  char key[kKeyBytes];
  if (capacity_ == 0 || !KeyOf(upperName, key)) return nullptr;
  if (IsHint(key)) return &slots_[hint_].entry;
  bool found;
  size_t at = SlotOf(key, HashOfKey(key), &found);
  return found ? &slots_[at].entry : nullptr;
}

const FolderEntry* FolderIndex::Find(std::string_view upperName, size_t hash) const {
  char key[kKeyBytes];
  if (capacity_ == 0 || !KeyOf(upperName, key)) return nullptr;
  bool found;
  size_t at = SlotOf(key, hash, &found);
  return found ? &slots_[at].entry : nullptr;
}

// The table is made larger where it stands (realloc, which for a large one
// moves its pages rather than copying them), and the entries are placed
// anew within: the old table and the new one are never both held.
bool FolderIndex::Grow() {
  // Room for the live entries at a load of at most 1/2; Claim grows the
  // table again once 3/4 of it is in use, live or erased, so each growth
  // makes it about half as large again.
  size_t capacity = (live_ + 1) * 2;
  if (capacity < 64) capacity = 64;
  if (capacity <= capacity_) capacity = capacity_ + capacity_ / 2;
  void* slots = realloc(slots_, capacity * sizeof(Slot));
  if (slots == nullptr) return false;
  slots_ = static_cast<Slot*>(slots);
  for (size_t i = capacity_; i < capacity; ++i) slots_[i].tag = kEmpty;
  capacity_ = capacity;
  PlaceAnew();
  return true;
}

// Rehashes the live entries within the table, so that erased slots become
// empty again, and a grown table has every entry where its hash now puts
// it, without any new memory: every live slot is marked displaced, then
// each displaced entry goes to the first slot of its run that is empty or
// itself displaced (whose entry then moves on in turn). Whether the current
// refresh has read an entry moves with it.
void FolderIndex::PlaceAnew() {
  for (size_t i = 0; i < capacity_; ++i) {
    uint8_t tag = slots_[i].tag;
    slots_[i].tag = (tag & kLive) == 0 ? uint8_t{kEmpty}
                    : (tag & kRead) != 0 ? uint8_t{kDisplacedRead}
                                         : uint8_t{kDisplaced};
  }
  for (size_t i = 0; i < capacity_; ++i) {
    if (slots_[i].tag != kDisplaced && slots_[i].tag != kDisplacedRead) continue;
    Slot moving = slots_[i];
    slots_[i].tag = kEmpty;
    for (;;) {
      size_t hash = HashOfKey(moving.key);
      size_t at = HomeOf(hash, capacity_);
      while (slots_[at].tag != kEmpty && slots_[at].tag != kDisplaced &&
             slots_[at].tag != kDisplacedRead)
        at = NextSlot(at, capacity_);
      Slot next = slots_[at];
      bool read = moving.tag == kDisplacedRead;
      slots_[at] = moving;
      slots_[at].tag = static_cast<uint8_t>(TagOf(hash) | (read ? kRead : 0));
      if (next.tag == kEmpty) break;
      moving = next;
    }
  }
  used_ = live_;
  hint_ = 0;
}

FolderIndex::Slot* FolderIndex::Claim(const char key[kKeyBytes], size_t hash, bool* added) {
  *added = false;
  if (capacity_ == 0 && !Grow()) return nullptr;
  bool found;
  size_t at = SlotOf(key, hash, &found);
  if (found) return &slots_[at];
  if (slots_[at].tag == kEmpty && (used_ + 1) * 4 > capacity_ * 3) {
    // A table full of erased slots is cleaned where it stands; only more
    // live entries need a larger one. Without memory for that, the table
    // fills further, as long as one empty slot is left to end every run.
    if ((live_ + 1) * 8 <= capacity_ * 5 || !Grow()) {
      PlaceAnew();
      if (used_ + 2 > capacity_) return nullptr;
    }
    at = SlotOf(key, hash, &found);
  }
  Slot& slot = slots_[at];
  if (slot.tag == kEmpty) ++used_;
  slot.tag = static_cast<uint8_t>(TagOf(hash) | (refreshing_ ? kRead : 0));
  ++live_;
  memcpy(slot.key, key, kKeyBytes);
  slot.entry = FolderEntry{0, EntryKind::kInvisible, 0};
  *added = true;
  return &slot;
}

FolderEntry* FolderIndex::Add(std::string_view upperName, size_t hash, bool* added) {
  char key[kKeyBytes];
  bool isNew = false;
  Slot* slot = KeyOf(upperName, key) ? Claim(key, hash, &isNew) : nullptr;
  if (added != nullptr) *added = isNew;
  return slot == nullptr ? nullptr : &slot->entry;
}

bool FolderIndex::Erase(std::string_view upperName, FolderEntry* erased) {
  char key[kKeyBytes];
  if (capacity_ == 0 || !KeyOf(upperName, key)) return false;
  bool found = IsHint(key);
  size_t at = found ? hint_ : SlotOf(key, HashOfKey(key), &found);
  if (!found) return false;
  if (erased != nullptr) *erased = slots_[at].entry;
  slots_[at].tag = kErased;
  --live_;
  return true;
}

// Clears every entry's mark of the current refresh.
void FolderIndex::ForgetReads() {
  for (size_t i = 0; i < capacity_; ++i)
    if ((slots_[i].tag & kLive) != 0) slots_[i].tag = static_cast<uint8_t>(slots_[i].tag & ~kRead);
}

void FolderIndex::BeginRefresh() {
  // A refresh that failed never ended, and left its marks.
  if (refreshing_) ForgetReads();
  refreshing_ = true;
}

FolderEntry* FolderIndex::MarkKnown(std::string_view upperName, size_t hash, bool* seen) {
  char key[kKeyBytes];
  if (capacity_ == 0 || !KeyOf(upperName, key)) return nullptr;
  bool found;
  size_t at = SlotOf(key, hash, &found);
  if (!found) return nullptr;
  *seen = (slots_[at].tag & kRead) != 0;
  slots_[at].tag = static_cast<uint8_t>(slots_[at].tag | kRead);
  return &slots_[at].entry;
}

void FolderIndex::EndRefresh() {
  for (size_t i = 0; i < capacity_; ++i) {
    uint8_t tag = slots_[i].tag;
    if ((tag & kLive) == 0) continue;
    if ((tag & kRead) == 0) {
      slots_[i].tag = kErased;
      --live_;
    } else {
      slots_[i].tag = static_cast<uint8_t>(tag & ~kRead);
    }
  }
  refreshing_ = false;
}

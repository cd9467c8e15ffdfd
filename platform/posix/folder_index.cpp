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

// Up to 12 bytes as two words, mixed: cheap and well spread for the hex
// names outbounds are full of.
static size_t HashOfKey(const char key[12]) {
  uint64_t low;
  uint32_t high;
  memcpy(&low, key, 8);
  memcpy(&high, key + 8, 4);
  uint64_t h = (low ^ (uint64_t{high} << 29)) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return static_cast<size_t>(h ^ (h >> 29));
}

static void KeyOf(std::string_view upperName, char key[12]) {
  memset(key, 0, 12);
  memcpy(key, upperName.data(), upperName.size() < 12 ? upperName.size() : 12);
}

static bool SameKey(const char a[12], const char b[12]) {
  uint64_t a1, b1;
  uint32_t a2, b2;
  memcpy(&a1, a, 8);
  memcpy(&b1, b, 8);
  memcpy(&a2, a + 8, 4);
  memcpy(&b2, b + 8, 4);
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

size_t ShortNameHash(std::string_view upperName) {
  char key[12];
  KeyOf(upperName, key);
  return HashOfKey(key);
}

static bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

void HostNameOf(std::string_view upperName, const FolderEntry& entry, char hostName[13]) {
  size_t length = upperName.size() < 12 ? upperName.size() : 12;
  for (size_t i = 0; i < length; ++i) {
    char c = upperName[i];
    hostName[i] = static_cast<char>((entry.lowerLetters >> i) & 1 ? c | 0x20 : c);
  }
  hostName[length] = '\0';
}

bool SetHostName(FolderEntry* entry, std::string_view upperName, std::string_view hostName) {
  if (hostName.size() != upperName.size() || upperName.size() > 12) return false;
  uint16_t lower = 0;
  for (size_t i = 0; i < hostName.size(); ++i) {
    char upper = upperName[i], host = hostName[i];
    if (host == upper) continue;
    if (!IsUpperLetter(upper) || host != (upper | 0x20)) return false;
    lower = static_cast<uint16_t>(lower | 1u << i);
  }
  entry->lowerLetters = lower;
  return true;
}

static uint8_t TagOf(size_t hash) { return static_cast<uint8_t>(0x80 | (hash >> 57)); }

FolderIndex::~FolderIndex() {
  free(tags_);
  free(generations_);
  free(slots_);
}

// The slot that holds `key` (`*found`), or else the one a new entry of it
// takes: the first erased slot on its way, or the empty slot that ends it.
size_t FolderIndex::SlotOf(const char key[12], size_t hash, bool* found) const {
  // The run asks for the same name several times in a row (find, then
  // open, rename or delete it, then drop it from the index).
  if (hint_ < capacity_ && (tags_[hint_] & kLive) != 0 && SameKey(slots_[hint_].key, key)) {
    *found = true;
    return hint_;
  }
  *found = false;
  size_t mask = capacity_ - 1;
  uint8_t tag = TagOf(hash);
  size_t free = capacity_;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    uint8_t seen = tags_[at];
    if (seen == kEmpty) return free != capacity_ ? free : at;
    if (seen == kErased) {
      if (free == capacity_) free = at;
      continue;
    }
    if (seen == tag && SameKey(slots_[at].key, key)) {
      *found = true;
      hint_ = at;
      return at;
    }
  }
}

void FolderIndex::Prefetch(size_t hash) const {
  if (capacity_ == 0) return;
  size_t at = hash & (capacity_ - 1);
  __builtin_prefetch(&tags_[at]);
  __builtin_prefetch(&slots_[at]);
}

const FolderEntry* FolderIndex::Find(std::string_view upperName) const {
  if (capacity_ == 0 || upperName.size() > 12) return nullptr;
  char key[12];
  KeyOf(upperName, key);
  bool found;
  size_t at = SlotOf(key, HashOfKey(key), &found);
  return found ? &slots_[at].entry : nullptr;
}

// Its arrays are made larger where they stand (realloc, which for a large
// table moves its pages rather than copying them), and the entries are
// placed anew within: the old table and the new one are never both held.
bool FolderIndex::Grow() {
  // Room for the live entries at a load of at most 5/8; Claim grows the
  // table again once 3/4 of it is in use, live or erased.
  size_t capacity = 64;
  while (capacity * 5 < (live_ + 1) * 8) capacity *= 2;
  if (capacity <= capacity_) capacity = capacity_ * 2;
  // Each array that grows is kept, even if the next one cannot: the table
  // goes on at its old size, with room to spare in some arrays.
  void* tags = realloc(tags_, capacity);
  if (tags == nullptr) return false;
  tags_ = static_cast<uint8_t*>(tags);
  void* generations = realloc(generations_, capacity);
  if (generations == nullptr) return false;
  generations_ = static_cast<uint8_t*>(generations);
  void* slots = realloc(slots_, capacity * sizeof(Slot));
  if (slots == nullptr) return false;
  slots_ = static_cast<Slot*>(slots);
  memset(tags_ + capacity_, kEmpty, capacity - capacity_);
  capacity_ = capacity;
  PlaceAnew();
  return true;
}

// Rehashes the live entries within the table, so that erased slots become
// empty again, and a grown table has every entry where its hash now puts
// it, without any new memory: every live slot is marked displaced, then
// each displaced entry goes to the first slot of its run that is empty or
// itself displaced (whose entry then moves on in turn).
void FolderIndex::PlaceAnew() {
  for (size_t i = 0; i < capacity_; ++i)
    tags_[i] = (tags_[i] & kLive) != 0 ? uint8_t{kDisplaced} : uint8_t{kEmpty};
  size_t mask = capacity_ - 1;
  for (size_t i = 0; i < capacity_; ++i) {
    if (tags_[i] != kDisplaced) continue;
    Slot moving = slots_[i];
    uint8_t movingGeneration = generations_[i];
    tags_[i] = kEmpty;
    for (;;) {
      size_t hash = HashOfKey(moving.key);
      size_t at = hash & mask;
      while (tags_[at] != kEmpty && tags_[at] != kDisplaced) at = (at + 1) & mask;
      bool displaced = tags_[at] == kDisplaced;
      Slot next = slots_[at];
      uint8_t nextGeneration = generations_[at];
      slots_[at] = moving;
      generations_[at] = movingGeneration;
      tags_[at] = TagOf(hash);
      if (!displaced) break;
      moving = next;
      movingGeneration = nextGeneration;
    }
  }
  used_ = live_;
  hint_ = 0;
}

FolderIndex::Slot* FolderIndex::Claim(const char key[12], size_t hash) {
  if (capacity_ == 0 && !Grow()) return nullptr;
  bool found;
  size_t at = SlotOf(key, hash, &found);
  if (found) return &slots_[at];
  if (tags_[at] == kEmpty && (used_ + 1) * 4 > capacity_ * 3) {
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
  if (tags_[at] == kEmpty) ++used_;
  tags_[at] = TagOf(hash);
  generations_[at] = generation_;
  ++live_;
  memcpy(slot.key, key, 12);
  slot.entry = FolderEntry{0, EntryKind::kInvisible, 0, 0};
  return &slot;
}

FolderEntry* FolderIndex::Add(std::string_view upperName, size_t hash) {
  if (upperName.size() > 12) return nullptr;
  char key[12];
  KeyOf(upperName, key);
  Slot* slot = Claim(key, hash);
  return slot == nullptr ? nullptr : &slot->entry;
}

void FolderIndex::Erase(std::string_view upperName) {
  if (capacity_ == 0 || upperName.size() > 12) return;
  char key[12];
  KeyOf(upperName, key);
  bool found;
  size_t at = SlotOf(key, HashOfKey(key), &found);
  if (!found) return;
  tags_[at] = kErased;
  --live_;
}

void FolderIndex::BeginRefresh() {
  // A refresh that fails never ends, so entries of many refreshes ago may
  // stand beside marked ones: when the count comes round, every entry is
  // set back to a generation that no refresh has.
  if (++generation_ == 0) {
    if (capacity_ != 0) memset(generations_, 0, capacity_);
    generation_ = 1;
  }
}

FolderEntry* FolderIndex::MarkKnown(std::string_view upperName, size_t hash, bool* seen) {
  if (capacity_ == 0 || upperName.size() > 12) return nullptr;
  char key[12];
  KeyOf(upperName, key);
  bool found;
  size_t at = SlotOf(key, hash, &found);
  if (!found) return nullptr;
  *seen = generations_[at] == generation_;
  generations_[at] = generation_;
  return &slots_[at].entry;
}

void FolderIndex::EndRefresh() {
  for (size_t i = 0; i < capacity_; ++i) {
    if ((tags_[i] & kLive) != 0 && generations_[i] != generation_) {
      tags_[i] = kErased;
      --live_;
    }
  }
}

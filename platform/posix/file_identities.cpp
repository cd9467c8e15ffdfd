// SPDX-License-Identifier: MIT
#include "file_identities.h"

#include <stdlib.h>
#include <string.h>

#include "mixed_bits.h"

// What places a name's entries in the table: the high half of each of its
// fingerprints comes from the name alone, so that the slot a look-up will
// read can be fetched before the file's identity is known.
static const uint64_t kNameBits = ~uint64_t{0} << 32;

static uint64_t NameHashOf(std::string_view upperName) {
  char padded[16] = {};
  memcpy(padded, upperName.data(), upperName.size() < 16 ? upperName.size() : 16);
  uint64_t low, high;
  memcpy(&low, padded, 8);
  memcpy(&high, padded + 8, 8);
  return MixedBits(MixedBits(low) ^ high);
}

// Every byte of the name, the inode and the change time counts. Two
// identities under one name share the low half by chance once in 2^32.
// Never 0, the mark of an empty slot.
static uint64_t FingerprintOf(uint64_t nameHash, FileIdentity identity) {
  uint64_t changed = MixedBits(static_cast<uint64_t>(identity.changed.tv_sec) * 1000000007ULL +
                               static_cast<uint64_t>(identity.changed.tv_nsec));
  uint64_t pair = MixedBits(nameHash ^ (identity.inode * 0x9E3779B97F4A7C15ULL) ^ changed);
  uint64_t h = (nameHash & kNameBits) | (pair & ~kNameBits);
  return h == 0 ? 1 : h;
}

// The mark of a name that two host entries had: inode 0, which no file has.
static const FileIdentity kSharedName = {0, {0, 0}};

FileIdentities::~FileIdentities() { free(slots_); }

void FileIdentities::Clear() {
  free(slots_);
  slots_ = nullptr;
  capacity_ = used_ = sharedNames_ = 0;
}

// Where a fingerprint's run of slots starts: its high bits scaled to the
// table, so that the table can have any size, and a snapshot of a folder
// whose size is known takes no more room than its load needs.
static size_t PlaceOf(uint64_t fingerprint, size_t capacity) {
  return static_cast<size_t>((static_cast<unsigned __int128>(fingerprint) * capacity) >> 64);
}

// The entries placed anew in a table of `capacity` slots.
bool FileIdentities::Resize(size_t capacity) {
  uint64_t* slots = static_cast<uint64_t*>(calloc(capacity, sizeof(uint64_t)));
  if (slots == nullptr) return false;
  for (size_t i = 0; i < capacity_; ++i) {
    if (slots_[i] == 0) continue;
    size_t at = PlaceOf(slots_[i], capacity);
    while (slots[at] != 0) at = at + 1 == capacity ? 0 : at + 1;
    slots[at] = slots_[i];
  }
  free(slots_);
  slots_ = slots;
  capacity_ = capacity;
  return true;
}

bool FileIdentities::Reserve(size_t entries) {
  // A load of 4/5 at most: a snapshot is filled once, and then asked about
  // names it holds.
  size_t capacity = entries + entries / 4 + 64;
  return capacity <= capacity_ || Resize(capacity);
}

bool FileIdentities::Insert(uint64_t fingerprint) {
  // Twice the room when full to 4/5.
  if ((used_ + 1) * 5 > capacity_ * 4 && !Resize(capacity_ == 0 ? 256 : capacity_ * 2)) return false;
  for (size_t at = PlaceOf(fingerprint, capacity_);; at = at + 1 == capacity_ ? 0 : at + 1) {
    if (slots_[at] == fingerprint) return true;
    if (slots_[at] == 0) {
      slots_[at] = fingerprint;
      ++used_;
      return true;
    }
  }
}

bool FileIdentities::Contains(uint64_t fingerprint) const {
  if (capacity_ == 0) return false;
  for (size_t at = PlaceOf(fingerprint, capacity_);; at = at + 1 == capacity_ ? 0 : at + 1) {
    if (slots_[at] == fingerprint) return true;
    if (slots_[at] == 0) return false;
  }
}

bool FileIdentities::Add(std::string_view upperName, FileIdentity identity, bool again) {
  if (!Insert(FingerprintOf(NameHashOf(upperName), identity))) return false;
  return !again || AddShared(upperName);
}

bool FileIdentities::AddShared(std::string_view upperName) {
  ++sharedNames_;
  return Insert(FingerprintOf(NameHashOf(upperName), kSharedName));
}

bool FileIdentities::Holds(std::string_view upperName, FileIdentity identity) const {
  uint64_t nameHash = NameHashOf(upperName);
  return identity.inode != 0 && Contains(FingerprintOf(nameHash, identity)) &&
         (sharedNames_ == 0 || !Contains(FingerprintOf(nameHash, kSharedName)));
}

void FileIdentities::PrefetchName(std::string_view upperName) const {
  if (capacity_ != 0) __builtin_prefetch(&slots_[PlaceOf(NameHashOf(upperName) & kNameBits, capacity_)]);
}

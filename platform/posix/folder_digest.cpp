// SPDX-License-Identifier: MIT
#include "folder_digest.h"

#include <string.h>

#include "mixed_bits.h"

static const uint64_t digestKey = ListingDigestKey();

static uint64_t Load8(const char* at) {
  uint64_t word;
  memcpy(&word, at, 8);
  return word;
}

static uint64_t Load4(const char* at) {
  uint32_t word;
  memcpy(&word, at, 4);
  return word;
}

// The bytes as two words, read so that none lies outside the name: for 8 to
// 16 bytes the two words overlap, and the length, mixed in too, tells them
// apart.
static void WordsOf(const char* text, size_t length, uint64_t* low, uint64_t* high) {
  if (length >= 8) {
    *low = Load8(text);
    *high = Load8(text + length - 8);
  } else if (length >= 4) {
    *low = Load4(text);
    *high = Load4(text + length - 4);
  } else {
    *low = 0;
    for (size_t i = 0; i < length; ++i) *low |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    *high = 0;
  }
}

uint64_t EntryDigest(std::string_view hostName, ListedType type) {
  uint64_t h = digestKey ^ (uint64_t{static_cast<unsigned char>(type)} << 56) ^ hostName.size();
  const char* text = hostName.data();
  size_t length = hostName.size();
  // Sixteen bytes a step: an outbound's names take one.
  for (; length > 16; text += 16, length -= 16) h = MixedBits(((h ^ Load8(text)) * 0x9E3779B97F4A7C15ULL) + Load8(text + 8));
  uint64_t low, high;
  WordsOf(text, length, &low, &high);
  return MixedBits(((h ^ low) * 0x9E3779B97F4A7C15ULL) + high);
}

void AddEntry(FolderDigest* digest, std::string_view hostName, ListedType type) {
  digest->sum += EntryDigest(hostName, type);
  ++digest->entries;
}

void RemoveEntry(FolderDigest* digest, std::string_view hostName, ListedType type) {
  digest->sum -= EntryDigest(hostName, type);
  --digest->entries;
}

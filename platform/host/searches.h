// SPDX-License-Identifier: MIT
// What find first, find next and the identity of a match share in the
// layers on a host: the transfer area, one search per transfer area (DOS
// keeps it in the area itself), and the stamp and size of a match as DOS
// lays them out. Each layer's search does the rest with its host's calls.
#ifndef WUX_PLATFORM_HOST_SEARCHES_H
#define WUX_PLATFORM_HOST_SEARCHES_H

#include <stdint.h>
#include <string.h>

#include <map>
#include <string_view>

#include "../dos.h"

// `Search` has `found`, the identity of its last match (zero unless its
// search asks for stamps).
template <typename Search>
struct Searches {
  DosFindData* transferArea = nullptr;
  std::map<const DosFindData*, Search> byArea;
};

// The search of `area`: a new one where it has none and `start`, else null.
template <typename Search>
Search* SearchOf(Searches<Search>* searches, const DosFindData* area, bool start) {
  auto found = searches->byArea.find(area);
  if (found != searches->byArea.end()) return &found->second;
  return start ? &searches->byArea[area] : nullptr;
}

template <typename Search>
void FoundIdentity(Searches<Search>* searches, const DosFindData* area, DosFileIdentity* identity) {
  const Search* search = SearchOf(searches, area, false);
  if (search == nullptr)
    memset(identity, 0, sizeof *identity);
  else
    *identity = search->found;
}

// The DOS time and date of a match, little-endian as DOS keeps them.
inline void PutFoundStamp(DosFindData* area, uint16_t time, uint16_t date) {
  area->stamp.time[0] = static_cast<uint8_t>(time);
  area->stamp.time[1] = static_cast<uint8_t>(time >> 8);
  area->stamp.date[0] = static_cast<uint8_t>(date);
  area->stamp.date[1] = static_cast<uint8_t>(date >> 8);
}

// DOS has no size beyond 4 GB; a larger file shows the most it can.
inline void PutFoundSize(DosFindData* area, uint64_t size) {
  const uint32_t dosSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) area->stamp.size[i] = static_cast<uint8_t>(dosSize >> (8 * i));
}

// The 8.3 name of a match (12 bytes at most), upper case, NUL-padded.
inline void PutFoundName(DosFindData* area, std::string_view upperName) {
  memset(area->name, 0, sizeof area->name);
  memcpy(area->name, upperName.data(), upperName.size());
}

#endif

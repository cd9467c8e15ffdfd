// SPDX-License-Identifier: MIT
// The flow-file reader: numbered channels over platform handles, and lines
// cut by the CR rule. Nothing about a file lives here between calls except
// its handle: every call leaves the file position right behind the bytes it
// consumed, which is what AtEnd and the next ReadLine rely on.
#include "../common/fnv_hash.h"
#include "../common/string_space.h"
#include "../platform/dos.h"
#include "name_buffer.h"
#include "outbound.h"

static const uint16_t kBlockBytes = 256;
enum : char { kCR = 0x0D, kLF = 0x0A };

struct Channel {
  bool inUse;
  DosHandle handle;
  bool inDoubt;           // see InputInDoubt
  uint32_t consumedHash;  // see ConsumedBytesHash
};

// Index 0 is unused so that channel numbers index the table directly.
static Channel channels[kChannelCount + 1];

static Channel* OpenChannel(unsigned channel) {
  if (channel < 1 || channel > kChannelCount || !channels[channel].inUse) return nullptr;
  return &channels[channel];
}

void OpenInput(unsigned channel, Bytes folder, Bytes name) {
  if (channel < 1 || channel > kChannelCount) return;
  Channel& slot = channels[channel];
  // A channel still in use (its close failed) keeps its file; the one asked
  // for is not read at all.
  if (slot.inUse) {
    slot.inDoubt = true;
    return;
  }
  slot.inDoubt = false;
  slot.consumedHash = kFnvStart;
  NameBuffer text;
  DosHandle handle;
  if (!FillFullName(&text, folder, name)) {
    // A name that cannot be handed over whole may still be a file's.
    slot.inDoubt = true;
  } else if (DosOpen(text.text, kDosOpenReadOnly, &handle)) {
    slot = Channel{true, handle, false, kFnvStart};
  } else {
    // Even a file that has gone since it was found may be back in a moment,
    // rewritten by its mailer: what it names is not known.
    slot.inDoubt = true;
  }
}

bool AtEnd(unsigned channel) {
  Channel* open = OpenChannel(channel);
  if (open == nullptr) return true;
  char byte;
  uint16_t got = 0;
  if (!DosRead(open->handle, &byte, 1, &got)) {
    open->inDoubt = true;
    return true;
  }
  if (got == 0) return true;
  // A position left one byte ahead would cost the next line its first byte.
  uint32_t position;
  if (!DosSeek(open->handle, -1, kDosFromCurrent, &position)) open->inDoubt = true;
  return false;
}

// The bytes of one read: either read straight into the line, behind the
// bytes kept so far, or, once the line is full, into a scratch block whose
// bytes are consumed but not kept.
struct Window {
  const char* bytes;
  unsigned size;
  unsigned scanned;
  bool inLine;
};

static Window ReadWindow(Channel* channel, char* line, unsigned lineLength, unsigned capacity,
                         char* scratch) {
  Window window{scratch, 0, 0, lineLength < capacity};
  char* target = window.inLine ? line + lineLength : scratch;
  unsigned room = window.inLine ? capacity - lineLength : kBlockBytes;
  uint16_t want = room < kBlockBytes ? static_cast<uint16_t>(room) : kBlockBytes;
  uint16_t got = 0;
  // A read that fails counts as the end of the file.
  if (!DosRead(channel->handle, target, want, &got)) {
    channel->inDoubt = true;
    got = 0;
  }
  window.bytes = target;
  window.size = got;
  return window;
}

Bytes ReadLine(unsigned channel) {
  Channel* open = OpenChannel(channel);
  if (open == nullptr) return Bytes{"", 0};

  // The line takes all of the free string space. A line longer than that is
  // cut to what fits, and the rest of it, up to its CR, is still consumed, so
  // the next call returns the next line. A cut line was not seen whole: what
  // its rest names is not known, so the channel is in doubt.
  char scratch[kBlockBytes];
  char* line = FreeSpace();
  unsigned capacity = FreeSpaceBytes();
  unsigned lineLength = 0;

  Window window{scratch, 0, 0, false};
  bool endedByCR = false;
  for (;;) {
    if (window.scanned == window.size) {
      window = ReadWindow(open, line, lineLength, capacity, scratch);
      if (window.size == 0) break;
    }
    // The bytes of this window up to a CR, in one quick scan.
    unsigned start = window.scanned;
    unsigned end = start;
    while (end < window.size && window.bytes[end] != kCR) ++end;
    window.scanned = end;
    if (window.inLine)
      lineLength += end - start;
    else if (end > start)
      open->inDoubt = true;
    // Every byte consumed goes into the hash, the CR too.
    bool cr = end < window.size;
    open->consumedHash = FnvBytes(open->consumedHash, window.bytes + start, end - start + cr);
    if (cr) {
      endedByCR = true;
      ++window.scanned;
      break;
    }
  }

  if (endedByCR) {
    // An LF right behind the CR belongs to it; to know, the byte may need
    // one more read. Without a next byte nothing more is consumed.
    if (window.scanned == window.size) window = ReadWindow(open, line, lineLength, capacity, scratch);
    if (window.scanned < window.size && window.bytes[window.scanned] == kLF)
      open->consumedHash = FnvBytes(open->consumedHash, window.bytes + window.scanned++, 1);
  }

  unsigned unconsumed = window.size - window.scanned;
  if (unconsumed > 0) {
    // Bytes read ahead and not given back would be missing from the next line.
    uint32_t position;
    if (!DosSeek(open->handle, -static_cast<int32_t>(unconsumed), kDosFromCurrent, &position))
      open->inDoubt = true;
  }
  return KeepFreeSpace(lineLength);
}

void ReadToEnd(unsigned channel) {
  Channel* open = OpenChannel(channel);
  if (open == nullptr) return;
  // In blocks as large as the free string space: flow files are read again
  // whole before the sweep, and each read costs a call.
  static_assert(kStringSpaceBytes <= 0xFFFFu, "a read takes at most 65,535 bytes");
  char* block = FreeSpace();
  uint16_t want = static_cast<uint16_t>(FreeSpaceBytes());
  if (want == 0) {
    open->inDoubt = true;
    return;
  }
  for (;;) {
    uint16_t got = 0;
    if (!DosRead(open->handle, block, want, &got)) {
      open->inDoubt = true;
      return;
    }
    open->consumedHash = FnvBytes(open->consumedHash, block, got);
    // A DOS read is short only at the end of the file (anywhere else the
    // hash would only differ, and the flow files be read again).
    if (got < want) return;
  }
}

uint32_t ConsumedBytesHash(unsigned channel) {
  return channel >= 1 && channel <= kChannelCount ? channels[channel].consumedHash : kFnvStart;
}

bool InputInDoubt(unsigned channel) {
  return channel >= 1 && channel <= kChannelCount && channels[channel].inDoubt;
}

void CloseChannel(unsigned channel) {
  Channel* open = OpenChannel(channel);
  if (open != nullptr && DosClose(open->handle)) open->inUse = false;
}

void CloseAll() {
  for (unsigned channel = kChannelCount; channel >= 1; --channel) {
    if (!channels[channel].inUse) continue;
    channels[channel].inUse = false;
    if (!DosClose(channels[channel].handle)) return;
  }
}

// SPDX-License-Identifier: MIT
#include "read_ahead.h"

#include <string.h>

// What a refill keeps of the bytes before it: more than one 256-byte block
// of the flow-file reader, which is the most it ever moves back.
enum : size_t { kKeptBytes = 4 * 1024 };

// One past the last byte the buffer ever holds: the byte at 4 GiB - 1, which
// no DOS read may return, is read only to learn that the file goes on.
static const int64_t kBufferLimit = int64_t{1} << 32;
// The last DOS position, and a byte there is one too many.
static const int64_t kLastPosition = kBufferLimit - 1;

// Reads the next block at the program's position. When that position is the
// end of what the buffer holds, the last bytes of the buffer stay in front of
// the new ones, so the reader's move back by the bytes of a line that it did
// not consume lands in the buffer: no seek and no second read, also at the
// end of the file, where the read finds nothing. Returns the bytes read, or
// -1 when the read fails.
static int64_t Refill(ReadAhead* ahead, const HostReader& host) {
  if (ahead->hostPosition != static_cast<int64_t>(ahead->position)) {
    if (!host.moveTo(host.file, ahead->position)) {
      ahead->hostPosition = -1;
      return -1;
    }
    ahead->hostPosition = ahead->position;
  }
  size_t keep = 0;
  int64_t bufferEnd = static_cast<int64_t>(ahead->bufferStart) + static_cast<int64_t>(ahead->buffered);
  if (ahead->buffered > 0 && ahead->position == bufferEnd) {
    keep = ahead->buffered < kKeptBytes ? ahead->buffered : kKeptBytes;
    memmove(ahead->bytes.get(), ahead->bytes.get() + ahead->buffered - keep, keep);
  }
  size_t room = kReadAheadBytes - keep;
  if (static_cast<int64_t>(room) > kBufferLimit - ahead->position)
    room = static_cast<size_t>(kBufferLimit - ahead->position);
  int64_t got = host.read(host.file, ahead->bytes.get() + keep, room);
  if (got < 0) {
    ahead->hostPosition = -1;
    ahead->buffered = 0;
    return -1;
  }
  ahead->bufferStart = ahead->position - static_cast<uint32_t>(keep);
  ahead->buffered = keep + static_cast<size_t>(got);
  ahead->hostPosition += got;
  // A disk file reads short only at its end.
  int64_t end = static_cast<int64_t>(ahead->bufferStart) + static_cast<int64_t>(ahead->buffered);
  if (static_cast<size_t>(got) < room) {
    ahead->endSeen = end;
  } else if (ahead->endSeen <= end) {
    ahead->endSeen = -1;
  }
  return got;
}

uint16_t ReadAheadRead(ReadAhead* ahead, const HostReader& host, char* target, uint16_t count,
                       uint16_t* got) {
  uint16_t done = 0;
  while (done < count) {
    int64_t bufferEnd = static_cast<int64_t>(ahead->bufferStart) + static_cast<int64_t>(ahead->buffered);
    bool inBuffer = ahead->position >= ahead->bufferStart && ahead->position < bufferEnd;
    if (!inBuffer) {
      // A read that has bytes already and meets the end of the file where
      // the last read found it ends there, as DOS ends it, without asking
      // the host again. A read that starts there does ask, so that AtEnd
      // sees a file that has grown since.
      if (done > 0 && ahead->endSeen == static_cast<int64_t>(ahead->position)) break;
      int64_t read = Refill(ahead, host);
      if (read < 0) {
        if (done == 0) return kReadAheadHostFailed;
        break;
      }
      if (read == 0) break;  // the end of the file
    }
    if (ahead->position == kLastPosition) {
      // A byte where the position can go no further: the file is longer
      // than DOS can read. Not a short read, which would pass for its end.
      // The position stays here, so every later read fails too, also the
      // one-byte read by which a caller asks whether the file has ended.
      return kDosReadFault;
    }
    size_t offset = ahead->position - ahead->bufferStart;
    size_t take = ahead->buffered - offset;
    if (take > static_cast<size_t>(count - done)) take = count - done;
    if (static_cast<int64_t>(take) > kLastPosition - ahead->position)
      take = static_cast<size_t>(kLastPosition - ahead->position);
    memcpy(target + done, ahead->bytes.get() + offset, take);
    done = static_cast<uint16_t>(done + take);
    ahead->position += static_cast<uint32_t>(take);
  }
  *got = done;
  return 0;
}

uint16_t ReadAheadSeek(ReadAhead* ahead, int32_t offset, DosSeekOrigin origin, int64_t fileSize,
                       uint32_t* position) {
  int64_t base;
  switch (origin) {
    case kDosFromStart:
      base = 0;
      break;
    case kDosFromCurrent:
      base = ahead->position;
      break;
    case kDosFromEnd:
      base = fileSize;
      break;
    default:
      return kDosInvalidFunction;
  }
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFLL) return kDosSeekError;
  ahead->position = static_cast<uint32_t>(target);
  *position = ahead->position;
  return 0;
}

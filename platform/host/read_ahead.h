// SPDX-License-Identifier: MIT
// The read-ahead of a file opened for reading, for the layers on a host: the
// layer keeps a buffer of the file, so that a caller who reads a few bytes
// at a time and moves back (the flow-file reader does both for every line)
// costs about one host call per buffer, while it sees exact DOS read and
// seek behaviour.
//
// A DOS file position is 32 bits: the program can read the bytes at offsets
// 0 to 4 GiB - 2, at most 4 GiB - 1 bytes. A host file that goes on past
// them is one the program cannot read whole: the read that would need the
// byte at 4 GiB - 1 fails, so the caller knows it did not see the file's end
// (rather than taking a short read for the end, or a position that wraps
// round for the start).
#ifndef WUX_PLATFORM_HOST_READ_AHEAD_H
#define WUX_PLATFORM_HOST_READ_AHEAD_H

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "../dos.h"

enum : size_t { kReadAheadBytes = 64 * 1024 };

struct ReadAhead {
  uint32_t position = 0;     // where the program stands
  uint32_t bufferStart = 0;  // file offset of bytes[0]
  size_t buffered = 0;       // valid bytes in `bytes`
  int64_t hostPosition = 0;  // where the host's file offset stands, or -1 when unknown
  int64_t endSeen = -1;      // where the last short read found the end, or -1
  // Never cleared: only the bytes a read put there are ever taken.
  std::unique_ptr<char[]> bytes{new char[kReadAheadBytes]};
};

// The host's calls on one open file. Each gives false (or -1) on failure,
// with the host's error left where the layer reads it.
struct HostReader {
  bool (*moveTo)(void* file, uint32_t offset);
  int64_t (*read)(void* file, char* into, size_t count);
  void* file;
};

// What ReadAheadRead gives when the host's own call failed: the layer takes
// the DOS error from the host's error.
enum : uint16_t { kReadAheadHostFailed = 0xFFFF };

// DOS read (3Fh) at the program's position: up to `count` bytes, fewer at
// the end of the file. Returns 0, kReadAheadHostFailed when not even the
// first bytes could be read from the host, or a DOS error code (for a file
// that goes on past the last DOS position, which the position then stays at).
uint16_t ReadAheadRead(ReadAhead* ahead, const HostReader& host, char* target, uint16_t count,
                       uint16_t* got);

// DOS move of the file pointer (42h): the new position from `origin`, which
// for kDosFromEnd is `fileSize` (the caller asks the host only then).
// Returns 0, or the DOS error code for an origin DOS does not know or a
// position outside the 32-bit range of a DOS file.
uint16_t ReadAheadSeek(ReadAhead* ahead, int32_t offset, DosSeekOrigin origin, int64_t fileSize,
                       uint32_t* position);

#endif

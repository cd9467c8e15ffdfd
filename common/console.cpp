// SPDX-License-Identifier: MIT
#include "console.h"

#include "../platform/dos.h"

void PrintText(Bytes text) {
  unsigned done = 0;
  while (done < text.length) {
    unsigned left = text.length - done;
    uint16_t chunk = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
    uint16_t written = 0;
    // A write that fails or falls short ends this text; nobody is told.
    if (!DosWrite(kDosStandardOutput, text.data + done, chunk, &written) || written != chunk) return;
    done += chunk;
  }
}

void PrintLine(Bytes text) {
  PrintText(text);
  PrintText(Text("\r\n"));
}

// SPDX-License-Identifier: MIT
#include "errors.h"

#include "../dos.h"

static uint16_t lastError;

bool Failed(bool carry, uint16_t ax) {
  if (carry) lastError = ax;
  return carry;
}

uint16_t DosLastError() { return lastError; }

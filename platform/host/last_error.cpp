// SPDX-License-Identifier: MIT
#include "last_error.h"

#include "../dos.h"

static uint16_t lastError;

bool Fail(uint16_t dosError) {
  lastError = dosError;
  return false;
}

uint16_t DosLastError() { return lastError; }

// SPDX-License-Identifier: MIT
#include "plain_names.h"

#include "../dos.h"
#include "errors.h"

bool IsPlainName(const char* name) {
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at == '?' || *at == '*') {
      Failed(true, kDosFileNotFound);
      return false;
    }
  }
  return true;
}

// SPDX-License-Identifier: MIT
#include "core_reset.h"

#include "../common/string_space.h"
#include "../outbound/outbound.h"

void ResetCore() {
  ForgetChannels();
  ReleaseSpace(SpaceMark{0});
}

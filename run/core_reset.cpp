// SPDX-License-Identifier: MIT
#include "core_reset.h"

#include "../common/string_space.h"
#include "../outbound/busy_flag.h"
#include "../outbound/outbound.h"

void ResetCore() {
  ForgetChannels();
  ForgetBusyFlags();
  ReleaseSpace(SpaceMark{0});
}

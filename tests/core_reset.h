// SPDX-License-Identifier: MIT
// The core's own state as a program start finds it, for a test process that
// runs the core many times over: every channel free, no busy flag kept, the
// whole string space free. A program run starts from it anyway, so the
// program has no reset of its own: this one goes through the core's own
// operations, on an in-memory DOS started afresh.
#ifndef WUX_TESTS_CORE_RESET_H
#define WUX_TESTS_CORE_RESET_H

#include "../common/bytes.h"
#include "../common/string_space.h"
#include "../outbound/busy_flag.h"
#include "../outbound/outbound.h"
#include "fake_dos.h"

inline void ResetCore() {
  // An empty fake first: the hooks of the last test are gone, and the files
  // the core still holds open are unknown to it.
  ResetFake();
  // Each walk frees every channel up to the first close that fails, that
  // one included: one walk per channel frees them all.
  for (unsigned channel = 1; channel <= kChannelCount; ++channel) CloseAll();
  // Forgets the flags the core holds; on the empty fake, none stands.
  ReleaseBusyFlags(Text(""));
  ReleaseSpace(SpaceMark{0});
  ResetFake();
}

#endif

// SPDX-License-Identifier: MIT
// The held name: how a run marks a file that a flow file names. The last byte
// of the name becomes `_` (`00A1FF02.WUX` is held as `00A1FF02.WU_`), and the
// restore makes that byte `X` again, whatever it was.
#ifndef WUX_OUTBOUND_HELD_NAME_H
#define WUX_OUTBOUND_HELD_NAME_H

#include "../common/bytes.h"

enum : char { kHeldLastByte = '_', kRestoredLastByte = 'X' };

// New strings in the string space; `name` may carry a directory.
Bytes HeldName(Bytes name);
Bytes RestoredName(Bytes heldName);

#endif

// SPDX-License-Identifier: MIT
// The held name, formed from the name in hand.
#include "held_name.h"

static Bytes WithLastByte(Bytes name, char last) {
  // A name the string space could not hold stays one.
  if (!IsStored(name) || IsEmpty(name)) return Bytes{nullptr, name.length};
  const char lastByte[1] = {last};
  return Concat(Middle(name, 1, name.length - 1), Bytes{lastByte, 1});
}

Bytes HeldName(Bytes name) { return WithLastByte(name, kHeldLastByte); }

Bytes RestoredName(Bytes heldName) { return WithLastByte(heldName, kRestoredLastByte); }

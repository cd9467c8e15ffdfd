// SPDX-License-Identifier: MIT
// The held name: how a run marks a file that a flow file names. The last byte
// of the name becomes `_` (`00A1FF02.WUX` is held as `00A1FF02.WU_`), and the
// restore makes that byte `X` again, whatever it was.
#ifndef WUX_OUTBOUND_HELD_NAME_H
#define WUX_OUTBOUND_HELD_NAME_H

#include "../common/bytes.h"
#include "name_buffer.h"

enum : char { kHeldLastByte = '_', kRestoredLastByte = 'X' };

// The names the run works on, each spelled once. A flow file names a file by
// its base and this extension, byte-exact.
constexpr Bytes kWuxExtension = Text(".WUX");
constexpr Bytes kWuxFilePattern = Text("*.WUX");
constexpr Bytes kHeldFilePattern = Text("*.WU_");
// Both of the above in one search: the last byte tells them apart.
constexpr Bytes kWuxOrHeldPattern = Text("*.WU?");
constexpr Bytes kFlowFilePattern = Text("*.CLO");
static_assert(kWuxFilePattern.data[4] == kRestoredLastByte && kHeldFilePattern.data[4] == kHeldLastByte,
              "a held name differs from its file's name in the last byte alone");

// The two names of each rename that holds or restores a file of one folder.
// The folder part is put in both buffers once; each rename then puts only
// the file's own name behind it, however many files a run holds.
struct HeldNames {
  NameBuffer name;     // the file as it stands
  NameBuffer renamed;  // the name it is given
  unsigned folderLength;
  bool folderHoldsNul;
  bool folderFits;  // in both buffers, with room behind it
  // A hold failed since the disk had no room for the held name.
  bool diskFull;
};

// `folder` ends in a backslash.
void StartHeldNames(HeldNames* names, Bytes folder);

// Renames the named file `base` + ".WUX" in the folder to its held name, so
// that the sweep spares it. True when the file is safe from the sweep: it is
// held now, it does not exist, or its held name is taken (a file whose held
// name exists is never swept). False when the file may still stand under its
// name, unheld.
bool HoldNamedFile(HeldNames* names, Bytes base);

// Renames the held file `heldName` (a found name) of the folder back: its
// last byte becomes `X`. A rename that fails leaves the file held. True when
// nothing is left to try: the file is back, or its restored name is taken
// (then it stays held for good). False when the rename failed for another
// reason (a failing disk, memory short, no room in the folder for the
// name), which may pass: worth another try.
bool RestoreHeldFile(HeldNames* names, Bytes heldName);

#endif

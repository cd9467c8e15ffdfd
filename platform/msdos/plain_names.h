// SPDX-License-Identifier: MIT
// Names with wildcards, which a service that works on one file must refuse.
#ifndef WUX_PLATFORM_MSDOS_PLAIN_NAMES_H
#define WUX_PLATFORM_MSDOS_PLAIN_NAMES_H

// False, with file not found as the error, when `name` holds a `?` or a
// `*` anywhere: DOS refuses such a name for a delete, a rename or an open,
// but DOSBox on a FAT image takes the first file it matches, or makes an
// entry with the wildcard in its name. Every layer refuses them the same way.
bool IsPlainName(const char* name);

#endif

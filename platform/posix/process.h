// SPDX-License-Identifier: MIT
#ifndef WUX_PLATFORM_POSIX_PROCESS_H
#define WUX_PLATFORM_POSIX_PROCESS_H

// Keeps the words of the command line for DosCommandTail.
void SetCommandLine(int argc, char* const* argv);

#endif

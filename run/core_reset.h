// SPDX-License-Identifier: MIT
// The core's own state as a program start finds it. A program run starts
// from it anyway; a test process runs the core many times over, and each
// test begins from it.
#ifndef WUX_RUN_CORE_RESET_H
#define WUX_RUN_CORE_RESET_H

// Frees the whole string space and every channel. No file is closed: the
// platform under the core is to be started afresh too.
void ResetCore();

#endif

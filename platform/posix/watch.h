// SPDX-License-Identifier: MIT
// What the watch on the flow files (watch_linux.cpp or watch_portable.cpp,
// with the form) is told by the search.
#ifndef WUX_PLATFORM_POSIX_WATCH_H
#define WUX_PLATFORM_POSIX_WATCH_H

// Called by a search that asks for stamps (the run's list of the flow files)
// for a match that is a symbolic link or has more than one hard link: a
// write through another of its names goes by a name the watch does not
// hear, or in another folder, so the watch says the files may have changed,
// until it is started again. The run starts it again before each such
// search, so such a file counts as changed at every look.
void WatchCannotHearEveryName();

#endif

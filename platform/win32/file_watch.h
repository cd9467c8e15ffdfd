// SPDX-License-Identifier: MIT
// What the watch on the flow files (file_watch.cpp) is told by the search.
#ifndef WUX_PLATFORM_WIN32_FILE_WATCH_H
#define WUX_PLATFORM_WIN32_FILE_WATCH_H

// Called by a search that asks for stamps (the run's list of the flow files)
// for a match with more than one link or that is a reparse point: a write
// through another of its names goes by a name the watch does not hear, or in
// another folder, so the watch says the files may have changed, until it is
// started again. The run starts it again before each such search, so such a
// file counts as changed at every look.
void WatchCannotHearEveryName();

#endif

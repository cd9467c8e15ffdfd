// SPDX-License-Identifier: MIT
// An in-memory DOS for the tests: one disk of files in a fixed search order,
// a console that records what was written, and failures injected into
// single service calls. Linked in place of a real platform layer.
#ifndef WUX_TESTS_FAKE_DOS_H
#define WUX_TESTS_FAKE_DOS_H

#include <stdint.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../platform/dos.h"

struct FakeFile {
  std::string name;  // full upper-case name, such as C:\OUT\A.WUX
  std::string bytes;
  uint8_t attributes = 0x20;
  // Which file this is: a rename keeps it, a file added or replaced under a
  // name gets a new one (as an inode or a file identity would be).
  uint32_t identity = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

enum class FakeService {
  kFindFirst,
  kFindNext,
  kDelete,
  kRename,
  kOpen,
  kRead,
  kSeek,
  kClose,
  kWrite,
  kCreate
};

struct FakeDos {
  std::vector<FakeFile> files;  // in search order
  std::string commandTail;
  std::string output;
  // Called before each service with its name and the number of that
  // service's calls so far (1 for the first); true makes the call fail.
  std::function<bool(FakeService, int)> fail;
  // The DOS error such a failed call gives.
  uint16_t failError = kDosGeneralFailure;
  // Called after each call has had its effect, with the call as `calls`
  // records it: another process may change the disk here, or an interrupt
  // may come.
  std::function<void(const std::string& call)> afterCall;
  // Every call, in order, as "service argument". The services without a
  // failure of their own are recorded too: "lock FOLDER", "fix FOLDER",
  // "hold", "let go", and "interrupt ends the program".
  std::vector<std::string> calls;
  // The patterns of the find firsts that asked for stamps (kDosWithStamp).
  std::vector<std::string> stampedSearches;
  // An interrupt came; it counts only while interrupts are held.
  bool interruptCame = false;
  bool interruptsHeld = false;
  // Set by DosFixDeletableFiles: the folder and its (name, identity) pairs.
  bool deletableFixed = false;
  std::string fixedFolder;
  std::string fixedPattern;  // its last component; empty for every file
  std::set<std::pair<std::string, uint32_t>> deletable;
  // The watch of DosWatchFiles ("watch PATTERN" in `calls`): it tells of a
  // change to the matching files' names, bytes, dates or times, as a host
  // watch would; or, where set, it can never tell.
  bool watchCannotTell = false;
  std::string watchedPattern;
  std::string watchedState;
  // The clock of DosMilliseconds: a test moves it on; each DosPause
  // ("pause N" in `calls`) moves it on by its milliseconds.
  uint32_t milliseconds = 0;
  // DosProcessId, and the other processes DosProcessRunning finds running.
  uint32_t processId = 4242;
  std::set<uint32_t> runningProcesses;
};

// The disk of the fake; ResetFake() empties it and forgets every handle.
// The core above keeps a state of its own, which ResetCore (core_reset.h)
// resets.
FakeDos& Fake();
void ResetFake();

// Runs the program on the fake as a DOS program would be started; returns
// when it terminates, with the return code.
int RunFakeProgram(const std::string& commandTail);

const FakeFile* FindFakeFile(const std::string& name);
// Adds a new file at the end of the search order, or, when the name is
// taken, puts a new file in the old one's place: a new identity either way.
void AddFakeFile(const std::string& name, const std::string& bytes = "", uint8_t attributes = 0x20);
void RemoveFakeFile(const std::string& name);

#endif

// An in-memory DOS for the tests: one disk of files in a fixed search order,
// a console that records what was written, and failures injected into
// single service calls. Linked in place of a real platform layer.
#ifndef WUX_TESTS_FAKE_DOS_H
#define WUX_TESTS_FAKE_DOS_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct FakeFile {
  std::string name;  // full upper-case name, such as C:\OUT\A.WUX
  std::string bytes;
  uint8_t attributes = 0x20;
};

enum class FakeService { kFindFirst, kFindNext, kDelete, kRename, kOpen, kRead, kSeek, kClose, kWrite };

struct FakeDos {
  std::vector<FakeFile> files;  // in search order
  std::string commandTail;
  std::string output;
  // Called before each service with its name and the number of that
  // service's calls so far (1 for the first); true makes the call fail.
  std::function<bool(FakeService, int)> fail;
  // Every call, in order, as "service argument".
  std::vector<std::string> calls;
};

// The disk of the fake; Reset() empties it and closes every handle.
FakeDos& Fake();
void ResetFake();

// Runs the program on the fake as a DOS program would be started; returns
// when it terminates, with the return code.
int RunFakeProgram(const std::string& commandTail);

const FakeFile* FindFakeFile(const std::string& name);
void AddFakeFile(const std::string& name, const std::string& bytes = "", uint8_t attributes = 0x20);

#endif

// SPDX-License-Identifier: MIT
#include "fake_dos.h"

#include <setjmp.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "../../platform/dos.h"
#include "../../platform/host/dos_names.h"

namespace {

// Carries out the DOS services on a list of files in memory, so that the core runs without a real
// disk. A service that a test can make fail first records its call, then asks the test's fail
// hook, and only then looks at files and handles; a false return leaves its reason in lastError.
// Searches are kept per transfer area and open files per handle, and both refer to a file by name,
// so each step looks the file up again. A whole program run sits inside a setjmp, to which
// termination jumps back.
FakeDos fake;
std::map<FakeService, int> serviceCalls;

// The matching names are settled when the search starts; attributes, size and stamp are read from
// the file only when Advance reaches it.
struct Search {
  uint8_t attributes = 0;
  std::vector<std::string> matches;
  size_t next = 0;
  DosFileIdentity found = {};  // of the last match, when stamps are asked for
};
// Owned by the caller and written to by Advance, so it must be set before the first search and
// stay alive during it.
DosFindData* transferArea;
// Keyed by the area's address, so searches on two areas can be interleaved without disturbing each
// other.
std::map<DosFindData*, Search> searches;

// Holds the name and not a pointer, because adding or erasing files moves the elements of the
// list. Once the file is renamed or deleted, the handle finds nothing under that name and reads as
// empty.
struct Handle {
  std::string name;
  uint32_t position;
  bool made = false;  // by DosCreateNew: open for writing
};
std::map<DosHandle, Handle> handles;
DosHandle nextHandle = 5;

// Written only by failures: a successful call leaves the old value, so it has meaning only right
// after a false return.
uint16_t lastError;
// Points into the running RunFakeProgram, and is null when no program runs.
jmp_buf* terminated;
int returnCodeSeen;

// One call of a service: recorded when it begins, the test's afterCall hook
// run when it ends, whichever way it returns.
class Call {
 public:
  explicit Call(const std::string& text) : text_(text) { fake.calls.push_back(text); }
  // Runs after the service has worked out its return value, so the hook sees the finished effect
  // and cannot change the result already chosen.
  ~Call() {
    if (fake.afterCall) fake.afterCall(text_);
  }

 private:
  std::string text_;
};

std::string CallText(FakeService service, const std::string& argument) {
  // Indexed by the value of FakeService, so the order must follow that enum: kSeek is 6 and picks
  // "seek".
  static const char* names[] = {"findfirst", "findnext", "delete", "rename", "open",
                                "read",      "seek",     "close",  "write",  "create"};
  return std::string(names[static_cast<int>(service)]) + (argument.empty() ? "" : " " + argument);
}

// The count goes up even with no hook set, so a hook installed midway still gets the true call
// number. If a hook fails the third read, the first two do their work and the third returns false
// before it touches a handle.
bool Fails(FakeService service) {
  int n = ++serviceCalls[service];
  if (!fake.fail || !fake.fail(service, n)) return false;
  lastError = fake.failError;
  return true;
}

// Stored names are already upper case, so only the argument is converted. The pointer holds only
// until a file is added or erased.
FakeFile* Lookup(const std::string& name) {
  std::string upper = UpperDosName(name);
  for (FakeFile& f : fake.files)
    if (f.name == upper) return &f;
  return nullptr;
}

void SplitAtName(const std::string& full, std::string* folder, std::string* name) {
  size_t cut = full.find_last_of("\\:");
  *folder = cut == std::string::npos ? "" : full.substr(0, cut + 1);
  *name = cut == std::string::npos ? full : full.substr(cut + 1);
}

bool Fail(uint16_t error) {
  lastError = error;
  return false;
}

// A folder exists when it is a drive or its root, has an entry of its own,
// or holds a file: tests lay files out without making their folders.
bool FolderExists(const std::string& folder) {
  // The empty folder of a bare name passes here too.
  if (folder.size() <= 3) return true;
  const std::string self = folder.substr(0, folder.size() - 1);
  for (const FakeFile& f : fake.files) {
    if (f.name == self) return (f.attributes & kDosDirectory) != 0;
    if (f.name.compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

// A name that is not there: its folder may be missing too, as DOS tells.
bool FailNotFound(const std::string& name) {
  std::string folder, last;
  SplitAtName(UpperDosName(name), &folder, &last);
  return Fail(FolderExists(folder) ? kDosFileNotFound : kDosPathNotFound);
}

// Gives the next match that still exists, for both DosFindFirst and DosFindNext. A name deleted or
// renamed away since the search began is skipped without ending the search.
bool Advance() {
  Search& search = searches[transferArea];
  bool withStamp = (search.attributes & kDosWithStamp) != 0;
  while (search.next < search.matches.size()) {
    const FakeFile* file = Lookup(search.matches[search.next++]);
    if (file == nullptr) continue;
    std::string folder, name;
    SplitAtName(file->name, &folder, &name);
    // The name is copied without a terminator, so the zeros laid down here end it.
    memset(transferArea, 0, sizeof *transferArea);
    transferArea->attribute = file->attributes;
    memcpy(transferArea->name, name.data(), name.size());
    search.found = DosFileIdentity{};
    if (withStamp) {
      // As a host gives it: which file this is, beside its size and stamp.
      uint32_t size = static_cast<uint32_t>(file->bytes.size());
      // Lowest byte first: a size of 300 is stored as 44, 1, 0, 0.
      for (int i = 0; i < 4; ++i) transferArea->stamp.size[i] = static_cast<uint8_t>(size >> 8 * i);
      transferArea->stamp.date[0] = static_cast<uint8_t>(file->date);
      transferArea->stamp.date[1] = static_cast<uint8_t>(file->date >> 8);
      transferArea->stamp.time[0] = static_cast<uint8_t>(file->time);
      transferArea->stamp.time[1] = static_cast<uint8_t>(file->time >> 8);
      // The file's identity goes in front of the stamp, so a file replaced by one of equal size,
      // date and time still compares as different.
      memcpy(search.found.bytes, &file->identity, sizeof file->identity);
      memcpy(search.found.bytes + 4, &transferArea->stamp, sizeof transferArea->stamp);
    }
    return true;
  }
  return Fail(kDosNoMoreFiles);
}

// ResetFake leaves this running, so identities do not start over from one test to the next.
uint32_t nextIdentity;

bool InFolder(const std::string& fullName, const std::string& folder) {
  std::string fileFolder, name;
  SplitAtName(fullName, &fileFolder, &name);
  return fileFolder == folder;
}

// Whether the fixed pattern covers the file: every file of its folder when
// the pattern has no name.
bool JudgedByFix(const std::string& fullName) {
  std::string folder, name;
  SplitAtName(fullName, &folder, &name);
  DosPattern parsed;
  // A pattern that does not parse covers every file as well. The order matters: parsed is filled
  // in before the match reads it.
  return fake.fixedPattern.empty() || !ParseDosPattern(fake.fixedPattern, &parsed) ||
         MatchesDosPattern(parsed, name);
}

}  // namespace

FakeDos& Fake() { return fake; }

// The transfer area must be set again before the next search. Handles start over from 5, so a
// number kept from before may come to mean another file.
void ResetFake() {
  fake = FakeDos();
  serviceCalls.clear();
  searches.clear();
  handles.clear();
  nextHandle = 5;
  transferArea = nullptr;
}

const FakeFile* FindFakeFile(const std::string& name) { return Lookup(name); }

void AddFakeFile(const std::string& name, const std::string& bytes, uint8_t attributes) {
  FakeFile file{UpperDosName(name), bytes, attributes, ++nextIdentity};
  FakeFile* old = Lookup(name);
  if (old != nullptr)
    *old = file;
  else
    fake.files.push_back(file);
}

void RemoveFakeFile(const std::string& name) {
  FakeFile* file = Lookup(name);
  // The distance from the start of the list turns the pointer into the iterator that erase needs.
  if (file != nullptr) fake.files.erase(fake.files.begin() + (file - fake.files.data()));
}

int RunFakeProgram(const std::string& commandTail) {
  fake.commandTail = commandTail;
  jmp_buf here;
  terminated = &here;
  // The first pass gets 0 and starts the program; DosTerminate jumps back here with 1, which skips
  // the call and goes on below. WuxMain must end through DosTerminate, since that is what stores
  // the return code.
  if (setjmp(here) == 0) WuxMain();
  terminated = nullptr;
  return returnCodeSeen;
}

void DosSetTransferArea(DosFindData* area) { transferArea = area; }

void DosFoundIdentity(const DosFindData* area, DosFileIdentity* identity) {
  auto search = searches.find(const_cast<DosFindData*>(area));
  *identity = search == searches.end() ? DosFileIdentity{} : search->second.found;
}

bool DosFindFirst(const char* pattern, uint8_t attributes) {
  Call call(CallText(FakeService::kFindFirst, pattern));
  if (Fails(FakeService::kFindFirst)) return false;
  // Dropped before the checks below, so that a search refused by them leaves no older one for
  // DosFindNext to carry on.
  searches.erase(transferArea);
  std::string folder, name;
  SplitAtName(UpperDosName(pattern), &folder, &name);
  DosPattern parsed;
  if (!ParseDosPattern(name, &parsed)) return Fail(kDosFileNotFound);
  if (!FolderExists(folder)) return Fail(kDosPathNotFound);
  if (attributes & kDosWithStamp) fake.stampedSearches.push_back(pattern);
  Search search;
  search.attributes = attributes;
  for (const FakeFile& f : fake.files) {
    std::string fileFolder, fileName;
    SplitAtName(f.name, &fileFolder, &fileName);
    // A hidden, system or directory entry shows up only when the caller asked for that attribute;
    // other bits, such as read-only, do not keep a file out.
    bool allowed = (f.attributes & ~attributes & (kDosHidden | kDosSystem | kDosDirectory)) == 0;
    if (fileFolder == folder && allowed && MatchesDosPattern(parsed, fileName))
      search.matches.push_back(f.name);
  }
  // Must be stored before Advance, which reads it back through the transfer area.
  searches[transferArea] = search;
  return Advance();
}

bool DosFindNext() {
  Call call(CallText(FakeService::kFindNext, ""));
  if (Fails(FakeService::kFindNext)) return false;
  if (searches.find(transferArea) == searches.end()) return Fail(kDosNoMoreFiles);
  return Advance();
}

bool DosDelete(const char* name) {
  Call call(CallText(FakeService::kDelete, name));
  if (Fails(FakeService::kDelete)) return false;
  FakeFile* file = Lookup(name);
  if (file == nullptr) return FailNotFound(name);
  if (file->attributes & (kDosReadOnly | kDosDirectory)) return Fail(kDosAccessDenied);
  // Once the deletable files are fixed, name and identity must both match. If A.WUX had identity 7
  // then and was since replaced by a file with identity 8, the delete is refused, as it is for a
  // covered file renamed since.
  if (fake.deletableFixed && InFolder(file->name, fake.fixedFolder) && JudgedByFix(file->name) &&
      fake.deletable.count({file->name, file->identity}) == 0)
    return Fail(kDosSharingViolation);
  fake.files.erase(fake.files.begin() + (file - fake.files.data()));
  return true;
}

bool DosRename(const char* oldName, const char* newName) {
  Call call(CallText(FakeService::kRename, std::string(oldName) + " " + newName));
  if (Fails(FakeService::kRename)) return false;
  FakeFile* file = Lookup(oldName);
  std::string folder, name;
  SplitAtName(newName, &folder, &name);
  if (file == nullptr) return FailNotFound(oldName);
  if (HasWildcards(newName) || !IsShortName(name)) return Fail(kDosFileNotFound);
  // The services rename files only, as they delete files only.
  if (file->attributes & kDosDirectory) return Fail(kDosAccessDenied);
  // A rename to the file's own name is refused too, since the lookup finds the file itself.
  if (Lookup(newName) != nullptr) return Fail(kDosAccessDenied);
  // Only the name changes: the file keeps its place in the search order, and a running search that
  // listed the old name passes over it.
  file->name = UpperDosName(newName);
  return true;
}

// The access mode is ignored, and DosWrite refuses handles made here.
bool DosOpen(const char* name, uint8_t, DosHandle* handle) {
  Call call(CallText(FakeService::kOpen, name));
  if (Fails(FakeService::kOpen)) return false;
  FakeFile* file = Lookup(name);
  if (file == nullptr) return FailNotFound(name);
  if (file->attributes & kDosDirectory) return Fail(kDosAccessDenied);
  *handle = nextHandle++;
  handles[*handle] = Handle{file->name, 0};
  return true;
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  Call call(CallText(FakeService::kRead, std::to_string(count)));
  if (Fails(FakeService::kRead)) return false;
  auto open = handles.find(handle);
  if (open == handles.end()) return Fail(kDosInvalidHandle);
  const FakeFile* file = Lookup(open->second.name);
  const std::string empty;
  const std::string& bytes = file ? file->bytes : empty;
  uint32_t position = open->second.position;
  // The test against the size keeps the subtraction from wrapping. With 10 bytes, position 8 and a
  // count of 4, take is 2; the next read takes 0 and still succeeds, which is how the end of the
  // file shows.
  size_t take = position >= bytes.size() ? 0 : std::min<size_t>(count, bytes.size() - position);
  memcpy(buffer, bytes.data() + position, take);
  open->second.position += static_cast<uint32_t>(take);
  *got = static_cast<uint16_t>(take);
  return true;
}

bool DosSeek(DosHandle handle, int32_t offset, DosSeekOrigin origin, uint32_t* position) {
  Call call(CallText(FakeService::kSeek, std::to_string(offset)));
  if (Fails(FakeService::kSeek)) return false;
  auto open = handles.find(handle);
  if (open == handles.end()) return Fail(kDosInvalidHandle);
  const FakeFile* file = Lookup(open->second.name);
  // Worked out in 64 bits so that a negative offset cannot wrap. From the end of 10 bytes, -4
  // gives 6, while -12 gives -2 and fails with the position unmoved.
  int64_t base = origin == kDosFromStart     ? 0
                 : origin == kDosFromCurrent ? open->second.position
                                             : static_cast<int64_t>(file ? file->bytes.size() : 0);
  if (base + offset < 0) return Fail(kDosSeekError);
  open->second.position = static_cast<uint32_t>(base + offset);
  *position = open->second.position;
  return true;
}

bool DosClose(DosHandle handle) {
  Call call(CallText(FakeService::kClose, std::to_string(handle)));
  if (Fails(FakeService::kClose)) return false;
  // Closing a handle a second time erases nothing and fails; an injected failure above leaves the
  // handle open.
  return handles.erase(handle) == 1 || Fail(kDosInvalidHandle);
}

bool DosCreateNew(const char* name, const char*, DosHandle* handle) {
  Call call(CallText(FakeService::kCreate, name));
  if (Fails(FakeService::kCreate)) return false;
  std::string folder, last;
  SplitAtName(UpperDosName(name), &folder, &last);
  if (HasWildcards(name) || !IsShortName(last)) return Fail(kDosFileNotFound);
  if (!FolderExists(folder)) return Fail(kDosPathNotFound);
  // An existing file is never overwritten or emptied.
  if (Lookup(name) != nullptr) return Fail(kDosFileExists);
  AddFakeFile(name);
  const FakeFile* made = Lookup(name);
  *handle = nextHandle++;
  handles[*handle] = Handle{made->name, 0, true};
  return true;
}

bool DosWrite(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  Call call(CallText(FakeService::kWrite, handle == kDosStandardOutput ? "" : std::to_string(handle)));
  if (Fails(FakeService::kWrite)) return false;
  // Standard output has no entry among the handles, so it is dealt with apart. Writes to a file go
  // to its end whatever the handle's position, and succeed without effect if the file is gone.
  if (handle != kDosStandardOutput) {
    auto open = handles.find(handle);
    if (open == handles.end() || !open->second.made) return Fail(kDosInvalidHandle);
    FakeFile* file = Lookup(open->second.name);
    if (file != nullptr) file->bytes.append(static_cast<const char*>(data), count);
    *written = count;
    return true;
  }
  fake.output.append(static_cast<const char*>(data), count);
  *written = count;
  return true;
}

void DosTerminate(uint8_t returnCode) {
  returnCodeSeen = returnCode;
  // Needs a RunFakeProgram still in progress, whose buffer this jumps to.
  longjmp(*terminated, 1);
}

// Returns the full length even when the tail does not fit, and then copies nothing: 12 bytes for a
// capacity of 8 give 12 and an untouched buffer. No terminator is added.
uint32_t DosCommandTail(char* buffer, uint32_t capacity) {
  if (fake.commandTail.size() <= capacity)
    memcpy(buffer, fake.commandTail.data(), fake.commandTail.size());
  return static_cast<uint32_t>(fake.commandTail.size());
}

uint16_t DosLastError() { return lastError; }

void DosHoldInterrupts(bool hold) {
  // Decided before the call's hook runs, so an interrupt that arrives during the release itself
  // does not end the program.
  bool ends = !hold && fake.interruptsHeld && fake.interruptCame;
  {
    // The block finishes the Call, and with it the hook, before DosTerminate jumps away, as a
    // longjmp does not run destructors.
    Call call(hold ? "hold" : "let go");
    // Only a fresh hold forgets an earlier interrupt; holding again while held keeps the pending
    // one.
    if (hold && !fake.interruptsHeld) fake.interruptCame = false;
    fake.interruptsHeld = hold;
  }
  // As on DOS: the key held back now ends the program, with return code 0.
  if (ends) {
    fake.calls.push_back("interrupt ends the program");
    DosTerminate(0);
  }
}

bool DosInterruptPending() { return fake.interruptsHeld && fake.interruptCame; }

void DosLockFolder(const char* folder) { Call call(std::string("lock ") + folder); }

void DosFixDeletableFiles(const char* pattern) {
  Call call(std::string("fix ") + pattern);
  fake.deletableFixed = true;
  std::string folder, name;
  SplitAtName(UpperDosName(pattern), &folder, &name);
  fake.fixedFolder = folder;
  fake.fixedPattern = name;
  // Takes in the whole folder whatever the pattern; JudgedByFix applies the pattern at delete
  // time. Files added later are not in the set.
  fake.deletable.clear();
  for (const FakeFile& f : fake.files)
    if (InFolder(f.name, fake.fixedFolder)) fake.deletable.insert({f.name, f.identity});
}

// Everything a search of `pattern` with stamps shows, and the bytes too.
static std::string StateOf(const std::string& pattern) {
  std::string folder, name;
  SplitAtName(UpperDosName(pattern), &folder, &name);
  DosPattern parsed;
  if (!ParseDosPattern(name, &parsed)) return "";
  std::string state;
  for (const FakeFile& f : fake.files) {
    std::string fileFolder, fileName;
    SplitAtName(f.name, &fileFolder, &fileName);
    if (fileFolder != folder || !MatchesDosPattern(parsed, fileName)) continue;
    // Identity and attributes are left out, so replacing a file with one of equal bytes, date and
    // time does not count as a change.
    state +=
        f.name + '\0' + f.bytes + '\0' + std::to_string(f.date) + ' ' + std::to_string(f.time) + '\0';
  }
  return state;
}

void DosWatchFiles(const char* pattern) {
  Call call(std::string("watch ") + pattern);
  fake.watchedPattern = pattern;
  // Taken before the hook of this call runs, so a change made there is already noticed.
  fake.watchedState = StateOf(pattern);
}

bool DosWatchedFilesChanged() {
  // With no watch set, the answer is that something changed, just as when the watch cannot tell.
  if (fake.watchCannotTell || fake.watchedPattern.empty()) return true;
  return StateOf(fake.watchedPattern) != fake.watchedState;
}

uint32_t DosMilliseconds() { return fake.milliseconds; }

void DosPause(uint32_t milliseconds) {
  Call call("pause " + std::to_string(milliseconds));
  // No real time passes, and the clock has moved on by the time the hook runs.
  fake.milliseconds += milliseconds;
}

uint32_t DosProcessId() { return fake.processId; }

bool DosProcessRunning(uint32_t id) {
  // The program's own process counts as running without being listed.
  return id == fake.processId || fake.runningProcesses.count(id) != 0;
}

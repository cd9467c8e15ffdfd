// Tests of the Windows layer against a Windows of its own: the system call
// table points at a folder kept in memory that behaves the way real Windows
// does where Wine differs (generated short names of the ABCDEF~1 form,
// device names), and at calls that fail on purpose.
//
// Built with mingw-w64 and run under Wine; prints one line per failed check
// and exits 1 when any failed.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../platform/dos.h"
#include "../../platform/host/dos_names.h"
#include "../../platform/win32/syscalls.h"

[[noreturn]] void WuxMain() { DosTerminate(0); }

static int failures = 0;

#define CHECK(condition, what)                                              \
  do {                                                                      \
    if (!(condition)) {                                                     \
      ++failures;                                                           \
      printf("FAIL %s:%d: %s: %s\n", __FILE__, __LINE__, what, #condition); \
    }                                                                       \
  } while (0)

// ---- a folder C:\OUT\ in memory ----------------------------------------

struct FakeEntry {
  std::string name;       // the real name
  std::string shortName;  // Windows' generated one, empty for an 8.3 name
  DWORD attributes;
  std::string bytes;
};

struct Fake {
  std::vector<FakeEntry> entries;
  std::vector<std::string> deleted, moved, opened;
  int windowsCalls = 0;
  std::string failFindOf;  // FindFirstFileA on this exact name fails
  DWORD failFindWith = 0;   // with this error
  DWORD fileType = FILE_TYPE_DISK;
  int closes = 0;
  // The open file.
  const FakeEntry* file = nullptr;
  size_t position = 0;
  size_t failReadAt = SIZE_MAX;
  DWORD maxWrite = 0xFFFFFFFF;
  std::string written;
  const char* commandLine = "";
};
static Fake fake;

static const std::string kFolder = "C:\\OUT\\";
static HANDLE const kFileHandle = reinterpret_cast<HANDLE>(0x4321);

static bool InFolder(const std::string& path, std::string* name) {
  if (path.compare(0, kFolder.size(), kFolder) != 0) return false;
  *name = path.substr(kFolder.size());
  return name->find('\\') == std::string::npos;
}

static FakeEntry* Answering(const std::string& name) {
  for (FakeEntry& e : fake.entries)
    if (EqualIgnoringCase(e.name, name) || (!e.shortName.empty() && EqualIgnoringCase(e.shortName, name)))
      return &e;
  return nullptr;
}

struct Listing {
  std::vector<WIN32_FIND_DATAA> found;
  size_t next;
};

static WIN32_FIND_DATAA FindDataOf(const std::string& name, DWORD attributes) {
  WIN32_FIND_DATAA data;
  memset(&data, 0, sizeof data);
  data.dwFileAttributes = attributes;
  strcpy(data.cFileName, name.c_str());
  return data;
}

static HANDLE WINAPI FakeFindFirst(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  ++fake.windowsCalls;
  std::string name;
  Listing* listing = new Listing{{}, 0};
  if (!InFolder(pattern, &name)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else if (name == "*") {
    listing->found.push_back(FindDataOf(".", FILE_ATTRIBUTE_DIRECTORY));
    listing->found.push_back(FindDataOf("..", FILE_ATTRIBUTE_DIRECTORY));
    for (const FakeEntry& e : fake.entries) listing->found.push_back(FindDataOf(e.name, e.attributes));
  } else if (EqualIgnoringCase(name, fake.failFindOf)) {
    SetLastError(fake.failFindWith);
  } else if (EqualIgnoringCase(name, "CON.CLO")) {
    listing->found.push_back(FindDataOf("CON", FILE_ATTRIBUTE_ARCHIVE));
  } else if (const FakeEntry* e = Answering(name)) {
    listing->found.push_back(FindDataOf(e->name, e->attributes));
  } else {
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  if (listing->found.empty()) {
    delete listing;
    return INVALID_HANDLE_VALUE;
  }
  *found = listing->found[listing->next++];
  return listing;
}

static BOOL WINAPI FakeFindNext(HANDLE search, LPWIN32_FIND_DATAA found) {
  Listing* listing = static_cast<Listing*>(search);
  if (listing->next == listing->found.size()) return FALSE;
  *found = listing->found[listing->next++];
  return TRUE;
}

static BOOL WINAPI FakeFindClose(HANDLE search) {
  delete static_cast<Listing*>(search);
  return TRUE;
}

static BOOL WINAPI FakeDelete(LPCSTR path) {
  ++fake.windowsCalls;
  fake.deleted.push_back(path);
  std::string name;
  if (!InFolder(path, &name)) return FALSE;
  for (size_t i = 0; i < fake.entries.size(); ++i)
    if (EqualIgnoringCase(fake.entries[i].name, name) || EqualIgnoringCase(fake.entries[i].shortName, name)) {
      if (fake.entries[i].attributes & FILE_ATTRIBUTE_READONLY) return FALSE;
      fake.entries.erase(fake.entries.begin() + i);
      return TRUE;
    }
  return FALSE;
}

static BOOL WINAPI FakeMove(LPCSTR from, LPCSTR to, DWORD) {
  ++fake.windowsCalls;
  fake.moved.push_back(std::string(from) + " -> " + to);
  std::string oldName, newName;
  if (!InFolder(from, &oldName) || !InFolder(to, &newName) || Answering(newName) != nullptr) return FALSE;
  FakeEntry* e = Answering(oldName);
  if (e == nullptr) return FALSE;
  e->name = newName;
  e->shortName.clear();
  return TRUE;
}

static HANDLE WINAPI FakeCreateFile(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                    HANDLE) {
  ++fake.windowsCalls;
  fake.opened.push_back(path);
  std::string name;
  const FakeEntry* e = InFolder(path, &name) ? Answering(name) : nullptr;
  if (e == nullptr) return INVALID_HANDLE_VALUE;
  fake.file = e;
  fake.position = 0;
  return kFileHandle;
}

static DWORD WINAPI FakeFileType(HANDLE) { return fake.fileType; }

static BOOL WINAPI FakeFileSize(HANDLE, PLARGE_INTEGER size) {
  size->QuadPart = static_cast<LONGLONG>(fake.file->bytes.size());
  return TRUE;
}

static BOOL WINAPI FakeRead(HANDLE, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED) {
  if (fake.position >= fake.failReadAt) return FALSE;
  size_t left = fake.position < fake.file->bytes.size() ? fake.file->bytes.size() - fake.position : 0;
  // A read never runs past the failing spot: it ends there, as a bad sector would.
  if (fake.failReadAt != SIZE_MAX && left > fake.failReadAt - fake.position)
    left = fake.failReadAt - fake.position;
  DWORD take = count < left ? count : static_cast<DWORD>(left);
  memcpy(buffer, fake.file->bytes.data() + fake.position, take);
  fake.position += take;
  *got = take;
  return TRUE;
}

static DWORD WINAPI FakeSetPointer(HANDLE, LONG low, PLONG high, DWORD origin) {
  if (origin != FILE_BEGIN || (high != nullptr && *high != 0)) return INVALID_SET_FILE_POINTER;
  fake.position = static_cast<DWORD>(low);
  return static_cast<DWORD>(low);
}

static BOOL WINAPI FakeCloseHandle(HANDLE) {
  ++fake.closes;
  return TRUE;
}

static HANDLE WINAPI FakeStdHandle(DWORD) { return reinterpret_cast<HANDLE>(0x77); }

static BOOL WINAPI FakeWrite(HANDLE, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED) {
  DWORD take = count < fake.maxWrite ? count : fake.maxWrite;
  fake.written.append(static_cast<const char*>(data), take);
  *written = take;
  return TRUE;
}

static LPSTR WINAPI FakeCommandLine() { return const_cast<LPSTR>(fake.commandLine); }

static void WINAPI FakeExit(UINT) {}

static void Reset(std::vector<FakeEntry> entries) {
  fake = Fake();
  fake.entries = std::move(entries);
  win32Syscalls = Win32Syscalls{FakeFindFirst, FakeFindNext,   FakeFindClose,   FakeDelete,
                                FakeMove,      FakeCreateFile, FakeFileType,    FakeFileSize,
                                FakeRead,      FakeSetPointer, FakeCloseHandle, FakeStdHandle,
                                FakeWrite,     FakeCommandLine, FakeExit};
}

// A long file and the 8.3 name Windows made up for it, next to real 8.3 files.
static std::vector<FakeEntry> MixedFolder() {
  return {
      {"00A1FF02.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "a"},
      {"abcdefghij.wux", "ABCDEF~1.WUX", FILE_ATTRIBUTE_ARCHIVE, "long"},
      {"x.wuxy", "X~1.WUX", FILE_ATTRIBUTE_ARCHIVE, "long"},
      {"00a1ff03.wux", "", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "b"},
      {"ABC.WUX", "", FILE_ATTRIBUTE_DIRECTORY, ""},
      {"A.CLO", "", FILE_ATTRIBUTE_READONLY, "^00A1FF02.WUX\r\n"},
  };
}

static std::vector<std::string> FindAll(const char* pattern, uint8_t attributes) {
  static DosFindData area;
  DosSetTransferArea(&area);
  std::vector<std::string> names;
  for (bool found = DosFindFirst(pattern, attributes); found; found = DosFindNext())
    names.push_back(area.name);
  return names;
}

// ---- the tests ----------------------------------------------------------

static void TestCommandTail() {
  struct Case {
    const char* commandLine;
    const char* tail;
  } cases[] = {
      {"wux C:\\OUT", " C:\\OUT"},
      {"wux", ""},
      {"", ""},
      {"wux\tC:\\OUT", "\tC:\\OUT"},
      {"\"C:\\Program Files\\wux\\wux.exe\" C:\\OUT", " C:\\OUT"},
      {"\"C:\\Program Files\\wux\\wux.exe\"C:\\OUT", "C:\\OUT"},
      {"\"C:\\wux.exe", ""},
      // No quote processing behind the name; a trailing blank stays.
      {"wux \"C:\\My Out\" ", " \"C:\\My Out\" "},
      {"C:\\\"a b\"\\wux.exe x", " b\"\\wux.exe x"},
  };
  for (const Case& c : cases) {
    Reset({});
    fake.commandLine = c.commandLine;
    char buffer[64];
    uint32_t length = DosCommandTail(buffer, sizeof buffer);
    CHECK(std::string(buffer, length < sizeof buffer ? length : 0) == c.tail, c.commandLine);
  }
  // A tail that does not fit is not copied, but its length is told.
  Reset({});
  fake.commandLine = "wux C:\\OUT";
  char small[4] = {'x', 'x', 'x', 'x'};
  CHECK(DosCommandTail(small, sizeof small) == 7 && small[0] == 'x', "tail longer than the buffer");
}

static void TestSearchSeesOnlyRealShortNames() {
  Reset(MixedFolder());
  std::vector<std::string> names = FindAll("C:\\OUT\\*.WUX", kDosAnyFile);
  CHECK((names == std::vector<std::string>{"00A1FF02.WUX", "00A1FF03.WUX"}), "*.WUX");
  CHECK((FindAll("C:\\OUT\\*.WUX", 0) == std::vector<std::string>{"00A1FF02.WUX"}),
        "hidden and system files only on request");
  CHECK((FindAll("C:\\OUT\\*.WUX", kDosAnyFile | kDosDirectory) ==
         std::vector<std::string>{"00A1FF02.WUX", "00A1FF03.WUX", "ABC.WUX"}),
        "folders only on request");
  // DOS rules, not Windows': `*` fills its field, `*` alone has no extension.
  CHECK((FindAll("C:\\OUT\\0*3.WUX", kDosAnyFile) ==
         std::vector<std::string>{"00A1FF02.WUX", "00A1FF03.WUX"}),
        "a star spreads to the end of the base");
  CHECK(FindAll("C:\\OUT\\*", kDosAnyFile).empty(), "a star alone matches no extension");
  // An exact name finds the real file only, never a long file through its short name.
  CHECK((FindAll("C:\\OUT\\00a1ff02.wux", kDosAnyFile) == std::vector<std::string>{"00A1FF02.WUX"}),
        "exact real name");
  CHECK(FindAll("C:\\OUT\\ABCDEF~1.WUX", kDosAnyFile | kDosDirectory).empty(), "exact short name");
}

static void TestSearchSnapshot() {
  Reset(MixedFolder());
  static DosFindData area;
  DosSetTransferArea(&area);
  CHECK(DosFindFirst("C:\\OUT\\*.WUX", kDosAnyFile), "first");
  CHECK(strcmp(area.name, "00A1FF02.WUX") == 0, "first name");
  // Renamed away and renamed in between the calls: neither changes the walk.
  CHECK(DosRename("C:\\OUT\\00A1FF03.WUX", "C:\\OUT\\00A1FF03.WU_"), "rename away");
  CHECK(DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF09.WUX"), "rename in");
  CHECK(!DosFindNext(), "nothing left");
}

static void TestNamesOnlyReachRealFiles() {
  Reset(MixedFolder());
  DosHandle handle;
  CHECK(!DosDelete("C:\\OUT\\ABCDEF~1.WUX"), "delete by short name");
  CHECK(!DosRename("C:\\OUT\\ABCDEF~1.WUX", "C:\\OUT\\ABCDEF~1.WU_"), "rename by short name");
  CHECK(!DosOpen("C:\\OUT\\X~1.WUX", kDosOpenReadOnly, &handle), "open by short name");
  CHECK(!DosOpen("C:\\OUT\\CON.CLO", kDosOpenReadOnly, &handle), "a device name");
  CHECK(fake.deleted.empty() && fake.moved.empty() && fake.opened.empty(), "Windows never asked");
  // Onto a name Windows answers to, a short name of a long file too.
  CHECK(!DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\ABCDEF~1.WUX"), "rename onto a short name");
  CHECK(!DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\CON.CLO"), "rename onto a device");
  CHECK(fake.moved.empty(), "no move tried");
  CHECK(!DosDelete("C:\\OUT\\ABC.WUX"), "a folder is not deleted");
  CHECK(!DosDelete("C:\\OUT\\A.CLO"), "a read-only file is not deleted");

  // The real name goes to Windows, and a rename keeps its letter case.
  CHECK(DosRename("C:\\OUT\\00A1FF03.WUX", "C:\\OUT\\00A1FF03.WU_"), "rename");
  CHECK(fake.moved.back() == "C:\\OUT\\00a1ff03.wux -> C:\\OUT\\00a1ff03.wu_", fake.moved.back().c_str());
  CHECK(DosDelete("C:\\OUT\\00A1FF02.WUX"), "delete");
  CHECK(fake.deleted.back() == "C:\\OUT\\00A1FF02.WUX", "deleted by its real name");
}

static void TestUnknownTargetBlocksRename() {
  // A look-up that fails for another reason than absence cannot show that
  // the new name is free.
  Reset(MixedFolder());
  fake.failFindOf = "00A1FF02.WU_";
  fake.failFindWith = ERROR_ACCESS_DENIED;
  CHECK(!DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF02.WU_"), "rename");
  CHECK(fake.moved.empty(), "no move tried");
  // Absence is told by either error.
  for (DWORD absent : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_PATH_NOT_FOUND)}) {
    Reset(MixedFolder());
    fake.failFindOf = "00A1FF02.WU_";
    fake.failFindWith = absent;
    CHECK(DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF02.WU_"), "rename onto a free name");
  }
}

static void TestLongNamesNeverReachWindows() {
  Reset(MixedFolder());
  std::string folder = "C:\\OUT\\" + std::string(kDosNameCapacity, 'D') + "\\";
  std::string name = folder + "00A1FF02.WUX";
  DosHandle handle;
  static DosFindData area;
  DosSetTransferArea(&area);
  CHECK(!DosDelete(name.c_str()), "delete");
  CHECK(!DosRename(name.c_str(), "C:\\OUT\\X.WUX"), "rename");
  CHECK(!DosOpen(name.c_str(), kDosOpenReadOnly, &handle), "open");
  CHECK(!DosFindFirst((folder + "*.WUX").c_str(), kDosAnyFile), "find first");
  CHECK(fake.windowsCalls == 0, "Windows never asked");
}

static void TestOpenOnlyDiskFiles() {
  Reset(MixedFolder());
  fake.fileType = FILE_TYPE_CHAR;
  DosHandle handle;
  CHECK(!DosOpen("C:\\OUT\\A.CLO", kDosOpenReadOnly, &handle), "not a disk file");
  CHECK(fake.closes == 1, "its handle is closed again");
}

static void TestReadAndSeekExactly() {
  Reset({{"A.CLO", "", FILE_ATTRIBUTE_ARCHIVE, "0123456789"}});
  DosHandle handle;
  CHECK(DosOpen("C:\\OUT\\A.CLO", kDosOpenReadOnly, &handle), "open");
  char bytes[16];
  uint16_t got = 0;
  uint32_t position = 0;
  CHECK(DosRead(handle, bytes, 4, &got) && got == 4 && memcmp(bytes, "0123", 4) == 0, "read 4");
  CHECK(DosSeek(handle, -3, kDosFromCurrent, &position) && position == 1, "back 3");
  CHECK(DosRead(handle, bytes, 16, &got) && got == 9 && memcmp(bytes, "123456789", 9) == 0, "read to the end");
  CHECK(DosRead(handle, bytes, 16, &got) && got == 0, "at the end: no bytes, no failure");
  CHECK(DosSeek(handle, -2, kDosFromEnd, &position) && position == 8, "from the end");
  CHECK(DosRead(handle, bytes, 1, &got) && got == 1 && bytes[0] == '8', "read after the seek");
  CHECK(!DosSeek(handle, -20, kDosFromCurrent, &position), "before the start");
  CHECK(DosClose(handle) && !DosClose(handle), "close once");

  // A read that fails part way gives the bytes before it, then fails.
  Reset({{"A.CLO", "", FILE_ATTRIBUTE_ARCHIVE, "0123456789"}});
  fake.failReadAt = 5;
  CHECK(DosOpen("C:\\OUT\\A.CLO", kDosOpenReadOnly, &handle), "open");
  CHECK(DosRead(handle, bytes, 8, &got) && got == 5, "up to the failure");
  CHECK(!DosRead(handle, bytes, 8, &got), "then it fails");
}

static void TestWritePassesBytesAndShortCounts() {
  Reset({});
  uint16_t written = 0;
  CHECK(DosWrite(kDosStandardOutput, "A\r\nB\n", 5, &written) && written == 5, "write");
  CHECK(fake.written == "A\r\nB\n", "unchanged bytes");
  fake.maxWrite = 2;
  CHECK(DosWrite(kDosStandardOutput, "xyz", 3, &written) && written == 2, "a short write is told");
  CHECK(!DosWrite(7, "x", 1, &written), "no such handle");
}

int main() {
  TestCommandTail();
  TestSearchSeesOnlyRealShortNames();
  TestSearchSnapshot();
  TestNamesOnlyReachRealFiles();
  TestUnknownTargetBlocksRename();
  TestLongNamesNeverReachWindows();
  TestOpenOnlyDiskFiles();
  TestReadAndSeekExactly();
  TestWritePassesBytesAndShortCounts();
  printf("win32 layer: %s\n", failures == 0 ? "all checks passed" : "checks FAILED");
  return failures == 0 ? 0 : 1;
}

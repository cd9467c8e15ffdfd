// SPDX-License-Identifier: MIT
// Tests of the Windows layer against a Windows of its own: the system call
// table points at a folder kept in memory that behaves the way real Windows
// does where Wine differs (generated short names of the ABCDEF~1 form,
// device names), and at calls that fail on purpose.
//
// Built with mingw-w64 and run under Wine; prints one line per failed check
// and exits 1 when any failed.
#include <ctype.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <string>
#include <vector>

#include "../../../platform/dos.h"
#include "../../../platform/host/dos_names.h"
#include "../../../platform/win32/syscalls.h"

[[noreturn]] void WuxMain() { DosTerminate(0); }

static int failures = 0;

#define CHECK(condition, what)                                              \
  do {                                                                      \
    if (!(condition)) {                                                     \
      ++failures;                                                           \
      printf("FAIL %s:%d: %s: %s\n", __FILE__, __LINE__, what, #condition); \
    }                                                                       \
  } while (0)

// ---- an allocator that runs out ------------------------------------------

// How many more allocations succeed; -1: no limit. The fake Windows below
// allocates for its own book-keeping without limit, as Windows does not
// throw.
static long allocationsLeft = -1;

void* operator new(size_t size) {
  if (allocationsLeft == 0) throw std::bad_alloc();
  if (allocationsLeft > 0) --allocationsLeft;
  void* memory = malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
// Not inlined, so that the compiler does not pair `new` with free().
__attribute__((noinline)) void operator delete(void* memory) noexcept { free(memory); }
__attribute__((noinline)) void operator delete(void* memory, size_t) noexcept { free(memory); }

struct Unlimited {
  long saved = allocationsLeft;
  Unlimited() { allocationsLeft = -1; }
  ~Unlimited() { allocationsLeft = saved; }
};

// ---- a folder C:\OUT\ in memory ----------------------------------------

struct FakeEntry {
  std::string name;       // the real name
  std::string shortName;  // Windows' generated one, empty for an 8.3 name
  DWORD attributes;
  std::string bytes;
  // FILETIME values: creation and last write.
  uint64_t created = 0;
  uint64_t written = 0;
  // Its file index and change time; 0 where the file system gives none.
  uint64_t index = 0;
  uint64_t changed = 0;
};

struct Fake {
  std::vector<FakeEntry> entries;
  std::vector<std::string> deleted, moved, opened;
  int windowsCalls = 0;
  std::string failFindOf;        // FindFirstFileA on this exact name fails
  DWORD failFindWith = 0;        // with this error
  DWORD failMoveWith = 0;        // every MoveFileExA fails with this error
  bool moveLosesSource = false;  // and the old file is gone by then
  DWORD fileType = FILE_TYPE_DISK;
  int closes = 0;
  // The open file.
  const FakeEntry* file = nullptr;
  size_t position = 0;
  size_t failReadAt = SIZE_MAX;
  DWORD maxWrite = 0xFFFFFFFF;
  std::string written;
  const char* commandLine = "";
  // The folder lock: spellings of folders and the folders that exist.
  std::vector<std::pair<std::string, std::string>> fullPaths, longPaths;
  std::vector<std::string> folders;
  // What a handle opened by each path tells of it: the folder's identity.
  struct Identity {
    std::string path;
    DWORD volume;
    uint64_t index;
    DWORD attributes = FILE_ATTRIBUTE_DIRECTORY;
  };
  std::vector<Identity> identities;
  bool failInformation = false;  // GetFileInformationByHandle fails
  const Identity* openFolder = nullptr;
  int folderOpens = 0, folderCloses = 0, mutexCloses = 0;
  // The read of C:\OUT\ by NtQueryDirectoryFile: where it stands, whether
  // it knows entries with ids (Windows 2000 does not), whether it fails.
  size_t listed = 0;
  bool noIds = false;
  bool failDirectoryRead = false;
  bool failFileQuery = false;  // NtQueryInformationFile of a file fails
  bool noGlobalMutex = false;
  std::vector<std::string> mutexes;  // names asked for
  DWORD waitResult = WAIT_OBJECT_0;
  int waits = 0;
  int64_t localOffset = 0;        // local time minus universal time, in FILETIME units
  std::vector<DWORD> openAccess;  // the access each CreateFileA asked for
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
    if (EqualIgnoringCase(e.name, name) ||
        (!e.shortName.empty() && EqualIgnoringCase(e.shortName, name)))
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

static FILETIME FileTimeOf(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

static WIN32_FIND_DATAA FindDataOf(const FakeEntry& e) {
  WIN32_FIND_DATAA data = FindDataOf(e.name, e.attributes);
  data.nFileSizeLow = static_cast<DWORD>(e.bytes.size());
  data.ftCreationTime = FileTimeOf(e.created);
  data.ftLastWriteTime = FileTimeOf(e.written);
  return data;
}

static HANDLE WINAPI FakeFindFirst(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  Unlimited unlimited;
  ++fake.windowsCalls;
  std::string name;
  Listing* listing = new Listing{{}, 0};
  if (!InFolder(pattern, &name)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else if (EqualIgnoringCase(name, fake.failFindOf)) {
    SetLastError(fake.failFindWith);
  } else if (name == "*") {
    listing->found.push_back(FindDataOf(".", FILE_ATTRIBUTE_DIRECTORY));
    listing->found.push_back(FindDataOf("..", FILE_ATTRIBUTE_DIRECTORY));
    for (const FakeEntry& e : fake.entries) listing->found.push_back(FindDataOf(e));
  } else if (EqualIgnoringCase(name, "CON.CLO")) {
    listing->found.push_back(FindDataOf("CON", FILE_ATTRIBUTE_ARCHIVE));
  } else if (const FakeEntry* e = Answering(name)) {
    listing->found.push_back(FindDataOf(*e));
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
  Unlimited unlimited;
  ++fake.windowsCalls;
  fake.deleted.push_back(path);
  std::string name;
  if (!InFolder(path, &name)) return FALSE;
  for (size_t i = 0; i < fake.entries.size(); ++i)
    if (EqualIgnoringCase(fake.entries[i].name, name) ||
        EqualIgnoringCase(fake.entries[i].shortName, name)) {
      if (fake.entries[i].attributes & FILE_ATTRIBUTE_READONLY) return FALSE;
      fake.entries.erase(fake.entries.begin() + i);
      return TRUE;
    }
  return FALSE;
}

static BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Without MOVEFILE_REPLACE_EXISTING: any entry that answers to the new name
// makes it fail, as on Windows.
static BOOL WINAPI FakeMove(LPCSTR from, LPCSTR to, DWORD) {
  Unlimited unlimited;
  ++fake.windowsCalls;
  fake.moved.push_back(std::string(from) + " -> " + to);
  std::string oldName, newName;
  if (fake.moveLosesSource && InFolder(from, &oldName))
    if (FakeEntry* e = Answering(oldName))
      fake.entries.erase(fake.entries.begin() + (e - &fake.entries[0]));
  if (fake.failMoveWith != 0) return Refuse(fake.failMoveWith);
  if (!InFolder(from, &oldName) || !InFolder(to, &newName)) return Refuse(ERROR_PATH_NOT_FOUND);
  if (Answering(newName) != nullptr) return Refuse(ERROR_ALREADY_EXISTS);
  FakeEntry* e = Answering(oldName);
  if (e == nullptr) return Refuse(ERROR_FILE_NOT_FOUND);
  e->name = newName;
  e->shortName.clear();
  return TRUE;
}

static HANDLE const kFolderHandle = reinterpret_cast<HANDLE>(0x6789);
static HANDLE const kMutexHandle = reinterpret_cast<HANDLE>(0x5555);

// A folder, opened for its identity: it may be opened only with every
// sharing allowed, since the mailer works in it meanwhile.
static HANDLE const kListHandle = reinterpret_cast<HANDLE>(0x789A);

static HANDLE OpenFolder(LPCSTR path, DWORD sharing) {
  if (path == kFolder && sharing == (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    ++fake.folderOpens;
    fake.listed = 0;
    return kListHandle;
  }
  for (const Fake::Identity& id : fake.identities)
    if (id.path == path && sharing == (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
      ++fake.folderOpens;
      fake.openFolder = &id;
      return kFolderHandle;
    }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

static HANDLE WINAPI FakeCreateFile(LPCSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES,
                                    DWORD, DWORD flags, HANDLE) {
  Unlimited unlimited;
  ++fake.windowsCalls;
  std::string entryName;
  // Backup semantics open folders; a stamped search asks for them with files too.
  if ((flags & FILE_FLAG_BACKUP_SEMANTICS) &&
      !(InFolder(path, &entryName) && Answering(entryName) != nullptr))
    return OpenFolder(path, sharing);
  fake.opened.push_back(path);
  fake.openAccess.push_back(access);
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

static BOOL WINAPI FakeCloseHandle(HANDLE handle) {
  if (handle == kFolderHandle || handle == kListHandle) {
    ++fake.folderCloses;
    return TRUE;
  }
  if (handle == kMutexHandle) ++fake.mutexCloses;
  ++fake.closes;
  return TRUE;
}

static BOOL WINAPI FakeInformation(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
  if (handle == kFileHandle) {
    memset(information, 0, sizeof *information);
    information->dwFileAttributes = fake.file->attributes;
    information->dwVolumeSerialNumber = 0x1234ABCD;
    information->nFileIndexHigh = static_cast<DWORD>(fake.file->index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(fake.file->index);
    information->nFileSizeLow = static_cast<DWORD>(fake.file->bytes.size());
    information->ftLastWriteTime = FileTimeOf(fake.file->written);
    information->ftCreationTime = FileTimeOf(fake.file->created);
    return TRUE;
  }
  if (handle != kFolderHandle || fake.failInformation) return Refuse(ERROR_INVALID_FUNCTION);
  memset(information, 0, sizeof *information);
  information->dwFileAttributes = fake.openFolder->attributes;
  information->dwVolumeSerialNumber = fake.openFolder->volume;
  information->nFileIndexHigh = static_cast<DWORD>(fake.openFolder->index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(fake.openFolder->index);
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

static const std::string* Lookup(const std::vector<std::pair<std::string, std::string>>& table,
                                 const std::string& key) {
  for (const auto& row : table)
    if (row.first == key) return &row.second;
  return nullptr;
}

static DWORD CopyOut(const std::string& text, LPSTR to, DWORD capacity) {
  if (text.size() >= capacity) return static_cast<DWORD>(text.size() + 1);
  strcpy(to, text.c_str());
  return static_cast<DWORD>(text.size());
}

// A device's full name is \\.\ and the device, in any folder: CON.CLO stands
// for one, as the fake's find first says.
static DWORD WINAPI FakeFullPath(LPCSTR name, DWORD capacity, LPSTR full, LPSTR*) {
  Unlimited unlimited;
  std::string inFolder;
  if (InFolder(name, &inFolder) && EqualIgnoringCase(inFolder, "CON.CLO"))
    return CopyOut("\\\\.\\CON", full, capacity);
  const std::string* found = Lookup(fake.fullPaths, name);
  return CopyOut(found != nullptr ? *found : name, full, capacity);
}

// No entry: the long form cannot be had.
static DWORD WINAPI FakeLongPath(LPCSTR name, LPSTR longName, DWORD capacity) {
  Unlimited unlimited;
  const std::string* found = Lookup(fake.longPaths, name);
  if (found == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return CopyOut(*found, longName, capacity);
}

static DWORD WINAPI FakeAttributes(LPCSTR name) {
  Unlimited unlimited;
  for (const std::string& folder : fake.folders)
    if (folder == name) return FILE_ATTRIBUTE_DIRECTORY;
  if (strcmp(name, "C:\\OUT\\A.CLO") == 0) return FILE_ATTRIBUTE_ARCHIVE;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_FILE_ATTRIBUTES;
}

static HANDLE WINAPI FakeCreateMutex(LPSECURITY_ATTRIBUTES, BOOL owned, LPCSTR name) {
  Unlimited unlimited;
  fake.mutexes.push_back(name);
  if (owned || (fake.noGlobalMutex && strncmp(name, "Global\\", 7) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return kMutexHandle;
}

static DWORD WINAPI FakeWait(HANDLE object, DWORD milliseconds) {
  ++fake.waits;
  return object == kMutexHandle && milliseconds == INFINITE ? fake.waitResult : WAIT_FAILED;
}

static BOOL WINAPI FakeLocalTime(const FILETIME* universal, LPFILETIME local) {
  uint64_t time = (uint64_t{universal->dwHighDateTime} << 32) | universal->dwLowDateTime;
  *local = FileTimeOf(time + fake.localOffset);
  return TRUE;
}

static LARGE_INTEGER Large(uint64_t value) {
  LARGE_INTEGER large;
  large.QuadPart = static_cast<LONGLONG>(value);
  return large;
}

// Two entries a call at most, so that a read takes several.
static NTSTATUS NTAPI FakeQueryDirectory(HANDLE folder, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK,
                                         PVOID buffer, ULONG length, FILE_INFORMATION_CLASS kind,
                                         BOOLEAN, PUNICODE_STRING, BOOLEAN restart) {
  Unlimited unlimited;
  if (folder != kListHandle || fake.failDirectoryRead) return static_cast<NTSTATUS>(0xC0000022L);
  if (kind == FileIdBothDirectoryInformation && fake.noIds) return static_cast<NTSTATUS>(0xC0000003L);
  if (kind != FileIdBothDirectoryInformation && kind != FileBothDirectoryInformation)
    return static_cast<NTSTATUS>(0xC0000003L);
  if (restart) fake.listed = 0;
  std::vector<FakeEntry> all = {{".", "", FILE_ATTRIBUTE_DIRECTORY, ""},
                                {"..", "", FILE_ATTRIBUTE_DIRECTORY, ""}};
  all.insert(all.end(), fake.entries.begin(), fake.entries.end());
  if (fake.listed >= all.size()) return static_cast<NTSTATUS>(0x80000006L);
  uint8_t* at = static_cast<uint8_t*>(buffer);
  FILE_BOTH_DIR_INFORMATION* last = nullptr;
  for (int taken = 0; taken < 2 && fake.listed < all.size(); ++taken) {
    const FakeEntry& e = all[fake.listed++];
    const size_t nameAt = kind == FileIdBothDirectoryInformation
                              ? offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName)
                              : offsetof(FILE_BOTH_DIR_INFORMATION, FileName);
    const size_t size = (nameAt + 2 * e.name.size() + 7) / 8 * 8;
    if (at + size > static_cast<uint8_t*>(buffer) + length) return static_cast<NTSTATUS>(0x80000005L);
    memset(at, 0, size);
    auto* entry = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(at);
    entry->CreationTime = Large(e.created);
    entry->LastWriteTime = Large(e.written);
    entry->ChangeTime = Large(e.changed);
    entry->EndOfFile = Large(e.bytes.size());
    entry->FileAttributes = e.attributes;
    entry->FileNameLength = static_cast<ULONG>(2 * e.name.size());
    if (kind == FileIdBothDirectoryInformation)
      reinterpret_cast<FILE_ID_BOTH_DIR_INFORMATION*>(at)->FileId = Large(e.index);
    WCHAR* name = reinterpret_cast<WCHAR*>(at + nameAt);
    for (size_t i = 0; i < e.name.size(); ++i) name[i] = static_cast<unsigned char>(e.name[i]);
    if (last != nullptr)
      last->NextEntryOffset = static_cast<ULONG>(at - reinterpret_cast<uint8_t*>(last));
    last = entry;
    at += size;
  }
  return 0;
}

static NTSTATUS NTAPI FakeQueryFile(HANDLE file, PIO_STATUS_BLOCK, PVOID buffer, ULONG length,
                                    FILE_INFORMATION_CLASS kind) {
  if (file != kFileHandle || fake.failFileQuery) return static_cast<NTSTATUS>(0xC0000022L);
  if (kind == FileInternalInformation && length >= sizeof(FILE_INTERNAL_INFORMATION)) {
    static_cast<FILE_INTERNAL_INFORMATION*>(buffer)->IndexNumber = Large(fake.file->index);
    return 0;
  }
  if (kind == FileBasicInformation && length >= sizeof(FILE_BASIC_INFORMATION)) {
    auto* basic = static_cast<FILE_BASIC_INFORMATION*>(buffer);
    memset(basic, 0, sizeof *basic);
    basic->CreationTime = Large(fake.file->created);
    basic->LastWriteTime = Large(fake.file->written);
    basic->ChangeTime = Large(fake.file->changed);
    basic->FileAttributes = fake.file->attributes;
    return 0;
  }
  return static_cast<NTSTATUS>(0xC0000003L);
}

static void Reset(std::vector<FakeEntry> entries) {
  fake = Fake();
  fake.entries = std::move(entries);
  win32Syscalls = Win32Syscalls{};
  win32Syscalls.FindFirstFileA = FakeFindFirst;
  win32Syscalls.FindNextFileA = FakeFindNext;
  win32Syscalls.FindClose = FakeFindClose;
  win32Syscalls.DeleteFileA = FakeDelete;
  win32Syscalls.MoveFileExA = FakeMove;
  win32Syscalls.CreateFileA = FakeCreateFile;
  win32Syscalls.GetFileType = FakeFileType;
  win32Syscalls.GetFileSizeEx = FakeFileSize;
  win32Syscalls.ReadFile = FakeRead;
  win32Syscalls.SetFilePointer = FakeSetPointer;
  win32Syscalls.CloseHandle = FakeCloseHandle;
  win32Syscalls.GetStdHandle = FakeStdHandle;
  win32Syscalls.WriteFile = FakeWrite;
  win32Syscalls.GetCommandLineA = FakeCommandLine;
  win32Syscalls.ExitProcess = FakeExit;
  win32Syscalls.GetFullPathNameA = FakeFullPath;
  win32Syscalls.GetLongPathNameA = FakeLongPath;
  win32Syscalls.GetFileAttributesA = FakeAttributes;
  win32Syscalls.GetFileInformationByHandle = FakeInformation;
  win32Syscalls.LCMapStringA = ::LCMapStringA;
  win32Syscalls.CreateMutexA = FakeCreateMutex;
  win32Syscalls.WaitForSingleObject = FakeWait;
  win32Syscalls.FileTimeToLocalFileTime = FakeLocalTime;
  win32Syscalls.FileTimeToDosDateTime = ::FileTimeToDosDateTime;
  win32Syscalls.NtQueryDirectoryFile = FakeQueryDirectory;
  win32Syscalls.NtQueryInformationFile = FakeQueryFile;
  win32Syscalls.WideCharToMultiByte = ::WideCharToMultiByte;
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
}

static void TestSearchSeesOnlyRealShortNames() {
  Reset(MixedFolder());
  std::vector<std::string> names = FindAll("C:\\OUT\\*.WUX", kDosAnyFile);
  CHECK((names == std::vector<std::string>{"00A1FF02.WUX", "00A1FF03.WUX"}), "*.WUX");
  // DOS rules, not Windows': `*` fills its field, `*` alone has no extension.
  CHECK((FindAll("C:\\OUT\\0*3.WUX", kDosAnyFile) ==
         std::vector<std::string>{"00A1FF02.WUX", "00A1FF03.WUX"}),
        "a star spreads to the end of the base");
  CHECK(FindAll("C:\\OUT\\*", kDosAnyFile).empty(), "a star alone matches no extension");
  // An exact name never finds a long file through its short name.
  CHECK(FindAll("C:\\OUT\\ABCDEF~1.WUX", kDosAnyFile | kDosDirectory).empty(), "exact short name");
}

static void TestNamesOnlyReachRealFiles() {
  Reset(MixedFolder());
  DosHandle handle;
  CHECK(!DosDelete("C:\\OUT\\ABCDEF~1.WUX"), "delete by short name");
  CHECK(!DosRename("C:\\OUT\\ABCDEF~1.WUX", "C:\\OUT\\ABCDEF~1.WU_"), "rename by short name");
  CHECK(!DosOpen("C:\\OUT\\X~1.WUX", kDosOpenReadOnly, &handle), "open by short name");
  CHECK(!DosOpen("C:\\OUT\\CON.CLO", kDosOpenReadOnly, &handle), "a device name");
  CHECK(fake.deleted.empty() && fake.moved.empty() && fake.opened.empty(), "Windows never asked");
  // Onto a device: no move tried, as no entry of the folder would stop it.
  CHECK(!DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\CON.CLO") && DosLastError() == kDosAccessDenied,
        "rename onto a device");
  CHECK(fake.moved.empty(), "no move tried");
  // Onto a name Windows answers to, a short name of a long file too: the
  // move itself refuses it, and the long file keeps its name.
  CHECK(
      !DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\ABCDEF~1.WUX") && DosLastError() == kDosAccessDenied,
      "rename onto a short name");
  CHECK(Answering("abcdefghij.wux") != nullptr && Answering("00A1FF02.WUX") != nullptr,
        "both names as they were");

  // The real name goes to Windows, and a rename keeps its letter case.
  CHECK(DosRename("C:\\OUT\\00A1FF03.WUX", "C:\\OUT\\00A1FF03.WU_"), "rename");
  CHECK(fake.moved.back() == "C:\\OUT\\00a1ff03.wux -> C:\\OUT\\00a1ff03.wu_",
        fake.moved.back().c_str());
  CHECK(DosDelete("C:\\OUT\\00A1FF02.WUX"), "delete");
  CHECK(fake.deleted.back() == "C:\\OUT\\00A1FF02.WUX", "deleted by its real name");
}

// A flow file under a device name is listed by the folder read, but its
// name reaches the device: only a search that asks for stamps (the run's
// list of flow files) shows it, so that its open fails and the run is in
// doubt, and nothing opens the device, not even for its attributes.
static void TestDeviceNamesShowOnlyToStampedSearches() {
  Reset({{"A.CLO", "", FILE_ATTRIBUTE_ARCHIVE, "^00A1FF02.WUX\r\n"},
         {"CON.CLO", "", FILE_ATTRIBUTE_ARCHIVE, "^00A1FF03.WUX\r\n"}});
  CHECK((FindAll("C:\\OUT\\*.CLO", kDosAnyFile) == std::vector<std::string>{"A.CLO"}),
        "passed over without stamps");
  CHECK((FindAll("C:\\OUT\\*.CLO", kDosAnyFile | kDosWithStamp) ==
         std::vector<std::string>{"A.CLO", "CON.CLO"}),
        "shown with stamps");
  DosHandle handle;
  CHECK(!DosOpen("C:\\OUT\\CON.CLO", kDosOpenReadOnly, &handle), "its open fails");
  CHECK((fake.opened == std::vector<std::string>{"C:\\OUT\\A.CLO"}), "the device never opened");
}

// The new name is left to the move, which refuses it when it is taken: its
// failure is the rename's, but never a "file not found" while the old file
// still stands, since the caller would take the file for gone and leave it
// unheld. A full name Windows cannot form stops the rename before the move.
static void TestFailedMovesTellWhatFailed() {
  struct Case {
    const char* what;
    DWORD moveError;
    bool sourceGone;
    uint16_t error;
  } cases[] = {
      {"the new name is taken", ERROR_ALREADY_EXISTS, false, kDosAccessDenied},
      {"the new name is a file", ERROR_FILE_EXISTS, false, kDosAccessDenied},
      {"access to the new name is refused", ERROR_ACCESS_DENIED, false, kDosAccessDenied},
      {"not found, the old file still there", ERROR_FILE_NOT_FOUND, false, kDosAccessDenied},
      {"not found, the old file gone meanwhile", ERROR_FILE_NOT_FOUND, true, kDosFileNotFound},
      {"the new name's folder is missing", ERROR_PATH_NOT_FOUND, false, kDosPathNotFound},
  };
  for (const Case& c : cases) {
    Reset(MixedFolder());
    fake.failMoveWith = c.moveError;
    fake.moveLosesSource = c.sourceGone;
    CHECK(!DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF02.WU_"), c.what);
    CHECK(DosLastError() == c.error, c.what);
    CHECK(fake.moved.size() == 1, c.what);
  }
  Reset(MixedFolder());
  win32Syscalls.GetFullPathNameA = [](LPCSTR, DWORD, LPSTR, LPSTR*) -> DWORD {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  };
  CHECK(
      !DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF02.WU_") && DosLastError() == kDosAccessDenied,
      "a name Windows cannot expand");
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

static void TestAFailedReadGivesTheBytesBeforeIt() {
  // A read that fails part way gives the bytes before it, then fails. (Exact
  // reads and seeks are the contract test's, tests/platform.)
  Reset({{"A.CLO", "", FILE_ATTRIBUTE_ARCHIVE, "0123456789"}});
  fake.failReadAt = 5;
  DosHandle handle;
  char bytes[16];
  uint16_t got = 0;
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
}

// A time as Windows keeps it: 100 ns units since 1601, universal time.
static uint64_t FileTimeAt(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME at = {};
  at.wYear = year;
  at.wMonth = month;
  at.wDay = day;
  at.wHour = hour;
  at.wMinute = minute;
  at.wSecond = second;
  FILETIME time;
  SystemTimeToFileTime(&at, &time);
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

static const uint64_t kHour = 36000000000ull;

static void TestStampsInEverySearch() {
  std::vector<FakeEntry> folder = {
      {"00A1FF02.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "12345", 0, FileTimeAt(2026, 12, 23, 10, 20, 31)},
      {"OLD.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "", 0, FileTimeAt(1979, 6, 1, 0, 0, 0)},
  };
  // Local time, an hour ahead of universal time; DOS keeps seconds halved.
  const uint16_t date = ((2026 - 1980) << 9) | (12 << 5) | 23;
  const uint16_t time = (11 << 11) | (20 << 5) | (31 / 2);
  struct Case {
    const char* pattern;
    uint8_t attributes;
  } cases[] = {
      {"C:\\OUT\\*.WUX", kDosAnyFile | kDosWithStamp},
      {"C:\\OUT\\*.WUX", kDosAnyFile},
      {"C:\\OUT\\00A1FF02.WUX", kDosWithStamp},
      {"C:\\OUT\\00A1FF02.WUX", 0},
  };
  for (const Case& c : cases) {
    Reset(folder);
    fake.localOffset = kHour;
    static DosFindData area;
    DosSetTransferArea(&area);
    CHECK(DosFindFirst(c.pattern, c.attributes) && strcmp(area.name, "00A1FF02.WUX") == 0, c.pattern);
    const DosFileStamp& stamp = area.stamp;
    CHECK(stamp.time[0] == (time & 0xFF) && stamp.time[1] == time >> 8, "time of the last write");
    CHECK(stamp.date[0] == (date & 0xFF) && stamp.date[1] == date >> 8, "date of the last write");
    CHECK(stamp.size[0] == 5 && stamp.size[1] == 0 && stamp.size[2] == 0 && stamp.size[3] == 0, "size");
    if (strchr(c.pattern, '*') != nullptr) {
      // A time DOS cannot show is no time at all.
      CHECK(DosFindNext() && strcmp(area.name, "OLD.WUX") == 0, "next");
      CHECK(stamp.time[0] == 0 && stamp.time[1] == 0 && stamp.date[0] == 0 && stamp.date[1] == 0,
            "before 1980");
    }
  }
}

// The identity of a stamped file tells a flow file replaced by rename-onto
// (another file index) from the one read, however alike their size and last
// write; a rewrite in place shows by its change time, where Windows has one.
// Only a stamped search opens the file for it, for its attributes only.
static void TestIdentitiesOfStampedFiles() {
  const uint64_t written = FileTimeAt(2026, 12, 23, 10, 20, 30);
  const FakeEntry flow = {"F.CLO", "",     FILE_ATTRIBUTE_ARCHIVE, "^0000000N.WUX\r\n", written, written,
                          7,       written};
  struct Case {
    const char* what;
    uint64_t index, changed;
    bool toldWithChangeTime, toldWithout;
  } cases[] = {
      {"unchanged", 7, written, false, false},
      {"replaced by rename-onto", 8, written, true, true},
      {"rewritten in place", 7, written + 1, true, false},
  };
  for (bool noChangeTime : {false, true}) {
    for (const Case& c : cases) {
      DosFileIdentity identities[2];
      for (int round = 0; round < 2; ++round) {
        FakeEntry now = flow;
        if (round == 1) {
          now.index = c.index;
          now.changed = c.changed;
          now.bytes = "^0000000M.WUX\r\n";
        }
        Reset({now});
        fake.failFileQuery = noChangeTime;
        static DosFindData area;
        DosSetTransferArea(&area);
        CHECK(DosFindFirst("C:\\OUT\\*.CLO", kDosAnyFile | kDosWithStamp), c.what);
        DosFoundIdentity(&area, &identities[round]);
        CHECK(fake.openAccess.size() == 1 && fake.openAccess[0] == FILE_READ_ATTRIBUTES,
              "one open, for the attributes only");
      }
      bool told = memcmp(identities[0].bytes, identities[1].bytes, sizeof identities[0].bytes) != 0;
      CHECK(told == (noChangeTime ? c.toldWithout : c.toldWithChangeTime), c.what);
    }
  }
  Reset({flow});
  static DosFindData area;
  DosSetTransferArea(&area);
  CHECK(DosFindFirst("C:\\OUT\\*.CLO", kDosAnyFile), "an unstamped search");
  CHECK(fake.opened.empty(), "opens nothing");
  // A flow file gone between the folder read and its open: the search fails,
  // as a flow file that cannot be opened is doubt.
  Reset({flow});
  win32Syscalls.CreateFileA = [](LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  };
  DosSetTransferArea(&area);
  CHECK(!DosFindFirst("C:\\OUT\\*.CLO", kDosAnyFile | kDosWithStamp), "a stamped search of a file gone");
  CHECK(DosLastError() == kDosGeneralFailure, "fails, not \"no more files\"");
}

static void TestLookUpsAskWindows() {
  // A listing made by a search is never the answer to a look-up by name:
  // each asks Windows, so a file that came or went since is seen as it is.
  Reset(MixedFolder());
  static DosFindData area;
  DosSetTransferArea(&area);
  CHECK(DosFindFirst("C:\\OUT\\*.WUX", kDosAnyFile), "a listing of the folder");
  fake.entries.push_back({"NEW.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "n"});
  fake.entries.push_back({"NEW.CLO", "", FILE_ATTRIBUTE_ARCHIVE, "c"});
  fake.entries.push_back({"GONE.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "g"});
  DosHandle handle;
  CHECK(DosRename("C:\\OUT\\NEW.WUX", "C:\\OUT\\NEW.WU_"), "rename of a file the listing lacks");
  CHECK(DosOpen("C:\\OUT\\NEW.CLO", kDosOpenReadOnly, &handle) && DosClose(handle), "open of one");
  CHECK(DosDelete("C:\\OUT\\GONE.WUX"), "delete of one");
  CHECK(!DosDelete("C:\\OUT\\GONE.WUX") && DosLastError() == kDosFileNotFound, "gone now");
  DosFindData exact;
  DosSetTransferArea(&exact);
  CHECK(DosFindFirst("C:\\OUT\\NEW.WU_", kDosAnyFile), "an exact search finds it");
  DosSetTransferArea(&area);
  CHECK(DosFindNext() && strcmp(area.name, "00A1FF03.WUX") == 0, "the listing's walk goes on");
}

// Entries at the moment the deletable files are fixed, and what happens to
// X.WUX after it; then whether the delete of X.WUX may go ahead.
static void TestDeletesOnlyOfFilesThatStoodThere() {
  const uint64_t t0 = FileTimeAt(2026, 12, 23, 22, 0, 0);
  const FakeEntry x = {"X.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "xx", t0, t0 + 5};
  struct Case {
    const char* what;
    void (*change)();
    bool deleted;
  } cases[] = {
      {"unchanged", [] {}, true},
      {"renamed to another letter case", [] { fake.entries[0].name = "x.wux"; }, true},
      {"come since",
       [] {
         fake.entries.clear();
         fake.entries.push_back({"Y.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "xx", 1, 2});
         fake.entries.push_back({"X.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "xx", 1, 2});
       },
       false},
      // Tunnelling: a new file under a name just deleted takes the old
      // file's creation time.
      {"deleted and made again at once",
       [] { fake.entries[0].written = FileTimeAt(2026, 12, 23, 22, 0, 1); }, false},
      {"another file renamed onto the name",
       [] { fake.entries[0].written = FileTimeAt(2026, 12, 20, 8, 0, 0); }, false},
      {"written to since",
       [] {
         fake.entries[0].bytes += "more";
         fake.entries[0].written += 1;
       },
       false},
      {"another size, same times", [] { fake.entries[0].bytes = "xxx"; }, false},
      {"another creation time", [] { fake.entries[0].created += 1; }, false},
  };
  for (const Case& c : cases) {
    Reset({x, {"Y.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "y", t0, t0}});
    DosFixDeletableFiles("C:\\OUT\\");
    c.change();
    bool deleted = DosDelete("C:\\OUT\\X.WUX");
    CHECK(deleted == c.deleted, c.what);
    if (!c.deleted) {
      CHECK(DosLastError() == kDosSharingViolation, c.what);
      CHECK(fake.deleted.empty(), "Windows is not asked to delete it");
    }
  }

  // Once deleted, the name stands for no file of that moment, even one
  // that looks alike in every stamp.
  Reset({x});
  DosFixDeletableFiles("C:\\OUT\\");
  CHECK(DosDelete("C:\\OUT\\X.WUX"), "the first delete");
  fake.entries.push_back(x);
  CHECK(!DosDelete("C:\\OUT\\X.WUX") && DosLastError() == kDosSharingViolation, "its double");

  // Another folder is not judged; a folder that could not be read at that
  // moment had nothing the run may delete.
  Reset({x});
  DosFixDeletableFiles("C:\\ELSE\\");
  CHECK(DosDelete("C:\\OUT\\X.WUX"), "a delete outside the fixed folder");
  Reset({x});
  fake.failFindOf = "*";
  fake.failFindWith = ERROR_ACCESS_DENIED;
  fake.failDirectoryRead = true;
  DosFixDeletableFiles("C:\\OUT\\");
  fake.failFindOf.clear();
  CHECK(!DosDelete("C:\\OUT\\X.WUX") && DosLastError() == kDosSharingViolation, "unread folder");
  // Lets the later tests delete in C:\OUT\ freely.
  DosFixDeletableFiles("C:\\ELSE\\");
}

// The same with the identities a folder read gives: X.WUX's file index and
// change time, and what happens to them after the record.
static void TestDeletesOnlyOfTheSameFile() {
  const uint64_t t0 = FileTimeAt(2026, 12, 24, 3, 0, 0);
  FakeEntry x = {"X.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "xx", t0, t0 + 5};
  x.index = 0x0005000000000123;
  x.changed = t0 + 5;
  struct Case {
    const char* what;
    void (*arrange)();  // before the record
    void (*change)();   // after it
    bool deleted;
    uint16_t error;  // when not
  } cases[] = {
      {"unchanged", [] {}, [] {}, true, 0},
      // Another run restores this run's held file: the same file under the
      // same name, and every stamp as before, but for its change time.
      {"renamed away and back", [] {}, [] { fake.entries[0].changed += 1000; }, false,
       kDosSharingViolation},
      {"another file under its name, alike in every stamp", [] {}, [] { fake.entries[0].index += 1; },
       false, kDosSharingViolation},
      {"a file system without change times: another file", [] { fake.entries[0].changed = 0; },
       [] { fake.entries[0].index += 1; }, false, kDosSharingViolation},
      {"a file system without indexes: renamed away and back", [] { fake.entries[0].index = 0; },
       [] { fake.entries[0].changed += 1000; }, false, kDosSharingViolation},
      // Windows 2000 gives no ids with a folder read: the change time still
      // tells a rename away and back.
      {"no ids in a folder read: unchanged", [] { fake.noIds = true; }, [] {}, true, 0},
      {"no ids in a folder read: renamed away and back", [] { fake.noIds = true; },
       [] { fake.entries[0].changed += 1000; }, false, kDosSharingViolation},
      // A folder that cannot be read so is read as before, by its stamps.
      {"no folder read with identities: unchanged", [] { fake.failDirectoryRead = true; }, [] {}, true,
       0},
      {"no folder read with identities: written to since", [] { fake.failDirectoryRead = true; },
       [] { fake.entries[0].written += 1; }, false, kDosSharingViolation},
      {"its identity cannot be seen now", [] {}, [] { fake.failFileQuery = true; }, false,
       kDosSharingViolation},
  };
  for (const Case& c : cases) {
    Reset({x, {"Y.WUX", "", FILE_ATTRIBUTE_ARCHIVE, "y", t0, t0}});
    c.arrange();
    DosFixDeletableFiles("C:\\OUT\\");
    c.change();
    bool deleted = DosDelete("C:\\OUT\\X.WUX");
    CHECK(deleted == c.deleted, c.what);
    if (!c.deleted) {
      CHECK(DosLastError() == c.error, c.what);
      CHECK(fake.deleted.empty(), "Windows is not asked to delete it");
    }
    CHECK(fake.closes == static_cast<int>(fake.opened.size()), "no file is left open");
    CHECK(fake.folderCloses == fake.folderOpens, "no folder is left open");
  }
  // Lets the later tests delete in C:\OUT\ freely.
  DosFixDeletableFiles("C:\\ELSE\\");
}

static void TestFolderLockName() {
  // Spellings of one folder, as Windows resolves them.
  auto folderSpellings = [] {
    fake.folders = {"C:\\Mail\\Outbound\\", "C:\\Mail\\Outbound", "C:\\MAIL\\OUTBOU~1\\",
                    "C:\\Mail\\Other\\"};
    fake.fullPaths = {{"C:\\MAIL\\OUTBOUND\\", "C:\\MAIL\\OUTBOUND\\"},
                      {"OUTBOUND\\", "C:\\Mail\\Outbound\\"},
                      {"C:\\MAIL\\OUTBOUND\\.\\", "C:\\Mail\\Outbound\\"},
                      {"C:/MAIL/OUTBOU~1/", "C:\\MAIL\\OUTBOU~1\\"},
                      {"C:\\MAIL\\OTHER\\", "C:\\Mail\\Other\\"}};
    fake.longPaths = {{"C:\\MAIL\\OUTBOUND\\", "C:\\Mail\\Outbound\\"},
                      {"C:\\Mail\\Outbound\\", "C:\\Mail\\Outbound\\"},
                      {"C:\\MAIL\\OUTBOU~1\\", "C:\\Mail\\Outbound\\"},
                      {"C:\\Mail\\Other\\", "C:\\Mail\\Other\\"}};
    fake.folders.push_back("C:\\MAIL\\OUTBOUND\\");
  };
  std::vector<std::string> names;
  for (const char* spelling : {"C:\\MAIL\\OUTBOUND\\", "OUTBOUND\\", "C:\\MAIL\\OUTBOUND\\.\\",
                               "C:/MAIL/OUTBOU~1/", "C:\\MAIL\\OTHER\\"}) {
    Reset({});
    folderSpellings();
    allocationsLeft = 0;  // a lock needs no heap
    DosLockFolder(spelling);
    allocationsLeft = -1;
    CHECK(fake.mutexes.size() == 1 && fake.waits == 1, spelling);
    names.push_back(fake.mutexes.empty() ? "" : fake.mutexes[0]);
    CHECK(fake.closes == 0, "the mutex is held until the process ends");
  }
  CHECK(names[0].compare(0, 11, "Global\\wux-") == 0 && names[0].find('\\', 7) == std::string::npos,
        names[0].c_str());
  CHECK(names[1] == names[0] && names[2] == names[0] && names[3] == names[0],
        "one mutex for every spelling of one folder");
  CHECK(names[4] != names[0], "another folder, another mutex");

  // Where the long form cannot be had, the full path names the folder; it
  // differs from the long form only in letter case here.
  Reset({});
  fake.folders = {"C:\\MAIL\\OUTBOUND\\"};
  DosLockFolder("C:\\MAIL\\OUTBOUND\\");
  CHECK(fake.mutexes.size() == 1 && fake.mutexes[0] == names[0], "without the long form");

  // Without the right to a global one, the session's; abandoned is free.
  Reset({});
  folderSpellings();
  fake.noGlobalMutex = true;
  fake.waitResult = WAIT_ABANDONED;
  DosLockFolder("C:\\MAIL\\OUTBOUND\\");
  CHECK(fake.mutexes.size() == 2 && fake.mutexes[1] == "Local" + names[0].substr(6), "local");
  CHECK(fake.waits == 1 && fake.closes == 0, "an abandoned mutex is taken and kept");

  // No folder, no lock; a file is no folder.
  for (const char* missing : {"C:\\NOWHERE\\", "C:\\OUT\\A.CLO\\"}) {
    Reset({});
    fake.fullPaths = {{"C:\\OUT\\A.CLO\\", "C:\\OUT\\A.CLO"}};
    DosLockFolder(missing);
    CHECK(fake.mutexes.empty() && fake.waits == 0, missing);
  }
}

static void TestFolderLockByIdentity() {
  // One folder by every way there is to it, beside others; each path is
  // opened as given.
  const DWORD volume = 0x1234ABCD;
  const uint64_t index = 0x0001000000000042;
  auto identities = [&] {
    fake.identities = {{"C:\\MAIL\\OUTBOUND\\", volume, index},
                       {"D:\\OUTBOUND\\", volume, index},
                       {"\\\\SERVER\\MAIL\\OUTBOUND\\", volume, index},
                       {"OUTBOUND\\", volume, index},
                       {"E:\\OUTBOUND\\", volume + 1, index},
                       {"C:\\MAIL\\OTHER\\", volume, index + 1},
                       {"C:\\MAIL\\HIGHER\\", volume, index + (uint64_t{1} << 32)}};
  };
  struct Case {
    const char* spelling;
    const char* name;  // the mutex
  } cases[] = {
      {"C:\\MAIL\\OUTBOUND\\", "Global\\wux-1234ABCD-0001000000000042"},
      {"D:\\OUTBOUND\\", "Global\\wux-1234ABCD-0001000000000042"},
      {"\\\\SERVER\\MAIL\\OUTBOUND\\", "Global\\wux-1234ABCD-0001000000000042"},
      {"OUTBOUND\\", "Global\\wux-1234ABCD-0001000000000042"},
      {"E:\\OUTBOUND\\", "Global\\wux-1234ABCE-0001000000000042"},
      {"C:\\MAIL\\OTHER\\", "Global\\wux-1234ABCD-0001000000000043"},
      {"C:\\MAIL\\HIGHER\\", "Global\\wux-1234ABCD-0001000100000042"},
  };
  for (const Case& c : cases) {
    Reset({});
    identities();
    allocationsLeft = 0;  // a lock needs no heap
    DosLockFolder(c.spelling);
    allocationsLeft = -1;
    CHECK(fake.mutexes.size() == 1 && fake.mutexes[0] == c.name && fake.waits == 1, c.spelling);
    CHECK(fake.folderOpens == 1 && fake.folderCloses == 1, "the folder's handle is closed");
    CHECK(fake.mutexCloses == 0, "the mutex is held until the process ends");
  }

  // Where the identity cannot be had, the path names the lock, as the
  // lock by path does: no index, a failed query, a handle of no folder, a
  // folder that cannot be opened.
  Reset({});
  fake.folders = {"C:\\MAIL\\OUTBOUND\\"};
  DosLockFolder("C:\\MAIL\\OUTBOUND\\");
  const std::string byPath = fake.mutexes.empty() ? "" : fake.mutexes[0];
  CHECK(byPath.size() == 27 && byPath.compare(0, 11, "Global\\wux-") == 0 &&
            byPath.find('-', 11) == std::string::npos,
        byPath.c_str());
  struct Fallback {
    const char* what;
    void (*arrange)();
  } fallbacks[] = {
      {"no file index",
       [] {
         fake.identities = {{"C:\\MAIL\\OUTBOUND\\", 7, 0}};
       }},
      {"the query fails",
       [] {
         fake.identities = {{"C:\\MAIL\\OUTBOUND\\", 7, 9}};
         fake.failInformation = true;
       }},
      {"not a folder",
       [] {
         fake.identities = {{"C:\\MAIL\\OUTBOUND\\", 7, 9, FILE_ATTRIBUTE_ARCHIVE}};
       }},
      {"cannot be opened", [] {}},
  };
  for (const Fallback& f : fallbacks) {
    Reset({});
    fake.folders = {"C:\\MAIL\\OUTBOUND\\"};
    f.arrange();
    DosLockFolder("C:\\MAIL\\OUTBOUND\\");
    CHECK(fake.mutexes.size() == 1 && fake.mutexes[0] == byPath && fake.waits == 1, f.what);
    CHECK(fake.folderCloses == fake.folderOpens, f.what);
  }
}

// Each service, made to run out of memory at its first allocation, its
// second and so on, until it has enough: until then it fails with
// "insufficient memory" and has no effect; no exception leaves it.
static void TestRunningOutOfMemory() {
  struct Case {
    const char* what;
    bool (*service)();
  } cases[] = {
      {"find first of a pattern", [] { return DosFindFirst("C:\\OUT\\*.WUX", kDosAnyFile); }},
      {"find first of a name", [] { return DosFindFirst("C:\\OUT\\00A1FF02.WUX", kDosAnyFile); }},
      {"find next",
       [] {
         static DosFindData area;
         DosSetTransferArea(&area);
         long limit = allocationsLeft;
         allocationsLeft = -1;
         bool first = DosFindFirst("C:\\OUT\\*.WUX", kDosAnyFile);
         allocationsLeft = limit;
         return first && DosFindNext() && strcmp(area.name, "00A1FF03.WUX") == 0;
       }},
      {"delete", [] { return DosDelete("C:\\OUT\\00A1FF02.WUX"); }},
      {"rename", [] { return DosRename("C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF02.WU_"); }},
      {"open",
       [] {
         DosHandle handle;
         return DosOpen("C:\\OUT\\A.CLO", kDosOpenReadOnly, &handle) && DosClose(handle);
       }},
      // A record of the folder that could not be made: its deletes fail.
      {"fix the deletable files",
       [] {
         DosFixDeletableFiles("C:\\OUT\\");
         allocationsLeft = -1;
         return DosDelete("C:\\OUT\\00A1FF02.WUX");
       }},
  };
  for (const Case& c : cases) {
    bool succeeded = false, ranOut = false;
    for (long limit = 0; limit < 1000 && !succeeded; ++limit) {
      Reset(MixedFolder());
      static DosFindData area;
      DosSetTransferArea(&area);
      allocationsLeft = limit;
      succeeded = c.service();
      allocationsLeft = -1;
      if (succeeded) break;
      CHECK(DosLastError() == kDosInsufficientMemory, c.what);
      CHECK(fake.deleted.empty() && fake.moved.empty(), c.what);
      CHECK(fake.closes == static_cast<int>(fake.opened.size()), "no file is left open");
      CHECK(fake.folderCloses == fake.folderOpens, "no folder is left open");
      ranOut = true;
    }
    CHECK(ranOut && succeeded, c.what);
  }
  DosFixDeletableFiles("C:\\ELSE\\");
}

// ---- the folder lock between processes, on the real Windows -------------

// This program again, as a second process: `hold FOLDER LOCKED RELEASE`
// takes the lock, sets the event LOCKED and ends when RELEASE is set;
// `take FOLDER` takes the lock and ends. FOLDER has no trailing backslash,
// which a quoted argument could not end in.
static int RunAsSecondProcess(int argc, char** argv) {
  std::string command = argv[1];
  std::string folder = std::string(argv[2]) + "\\";
  DosLockFolder(folder.c_str());
  if (command == "take" && argc == 3) return 0;
  if (command != "hold" || argc != 5) return 2;
  HANDLE locked = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
  if (locked == nullptr || release == nullptr) return 3;
  SetEvent(locked);
  WaitForSingleObject(release, 60000);
  // Ends without letting go: the mutex is abandoned.
  return 0;
}

static std::string self;

static HANDLE Start(const std::string& arguments) {
  std::string line = "\"" + self + "\" " + arguments;
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

static bool EndedWell(HANDLE process, DWORD milliseconds) {
  DWORD code = 1;
  return process != nullptr && WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0 &&
         GetExitCodeProcess(process, &code) && code == 0;
}

static bool StillWaiting(HANDLE process) {
  return process != nullptr && WaitForSingleObject(process, 700) == WAIT_TIMEOUT;
}

// A holder of `folder`, once it holds it; with the event that lets it end.
static HANDLE StartHolder(const std::string& folder, HANDLE* release) {
  static int count = 0;
  std::string id = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
  std::string lockedName = "wux-test-locked-" + id, releaseName = "wux-test-release-" + id;
  HANDLE locked = CreateEventA(nullptr, TRUE, FALSE, lockedName.c_str());
  *release = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
  HANDLE holder = Start("hold \"" + folder + "\" " + lockedName + " " + releaseName);
  HANDLE both[] = {locked, holder};
  bool holds = holder != nullptr && WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
  CloseHandle(locked);
  CHECK(holds, "the first process holds the lock");
  return holder;
}

static void TestLockBetweenProcesses(const Win32Syscalls& real) {
  win32Syscalls = real;
  char buffer[MAX_PATH];
  GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  self = buffer;
  GetTempPathA(sizeof buffer, buffer);
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string folder = std::string(buffer) + "wux lock folder " + pid;
  const std::string other = std::string(buffer) + "wux other folder " + pid;
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA(other.c_str(), nullptr);

  std::string lower = folder, slashes = folder;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (char& c : slashes)
    if (c == '\\') c = '/';
  std::string shortForm = folder;
  if (GetShortPathNameA(folder.c_str(), buffer, sizeof buffer) != 0) shortForm = buffer;
  CHECK(shortForm != folder, shortForm.c_str());

  // The second process waits, by any name of the folder; another folder's
  // lock is another.
  HANDLE release;
  HANDLE holder = StartHolder(folder, &release);
  std::vector<HANDLE> takers;
  for (const std::string& spelling : {folder, lower, shortForm, folder + "\\.", slashes}) {
    takers.push_back(Start("take \"" + spelling + "\""));
    CHECK(StillWaiting(takers.back()), spelling.c_str());
  }
  CHECK(EndedWell(Start("take \"" + other + "\""), 20000), "another folder does not wait");
  // The holder ends without letting go; each waiting one takes it in turn.
  SetEvent(release);
  CHECK(EndedWell(holder, 20000), "the holder ends");
  for (HANDLE taker : takers) CHECK(EndedWell(taker, 20000), "then each waiting one runs");

  // A killed holder's lock is free, and is then held as any other.
  holder = StartHolder(folder, &release);
  TerminateProcess(holder, 9);
  WaitForSingleObject(holder, 20000);
  DosLockFolder((folder + "\\").c_str());
  HANDLE taker = Start("take \"" + folder + "\"");
  CHECK(StillWaiting(taker), "an abandoned mutex, once taken, is held");
  TerminateProcess(taker, 9);
  WaitForSingleObject(taker, 20000);

  // No such folder: no lock, and no wait.
  DosLockFolder((folder + " gone\\").c_str());
  RemoveDirectoryA(other.c_str());
  RemoveDirectoryA(folder.c_str());
}

int main(int argc, char** argv) {
  if (argc > 2) return RunAsSecondProcess(argc, argv);
  const Win32Syscalls real = win32Syscalls;
  TestCommandTail();
  TestSearchSeesOnlyRealShortNames();
  TestNamesOnlyReachRealFiles();
  TestDeviceNamesShowOnlyToStampedSearches();
  TestFailedMovesTellWhatFailed();
  TestLongNamesNeverReachWindows();
  TestOpenOnlyDiskFiles();
  TestAFailedReadGivesTheBytesBeforeIt();
  TestWritePassesBytesAndShortCounts();
  TestStampsInEverySearch();
  TestIdentitiesOfStampedFiles();
  TestLookUpsAskWindows();
  TestDeletesOnlyOfFilesThatStoodThere();
  TestDeletesOnlyOfTheSameFile();
  TestFolderLockName();
  TestFolderLockByIdentity();
  TestRunningOutOfMemory();
  TestLockBetweenProcesses(real);
  printf("win32 layer: %s\n", failures == 0 ? "all checks passed" : "checks FAILED");
  return failures == 0 ? 0 : 1;
}

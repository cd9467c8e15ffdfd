// SPDX-License-Identifier: MIT
// The program with every file call of the Windows layer counted by kind,
// through the layer's system call table; at the end of the run the counts
// go to standard error, one `count<TAB>kind` line each. It takes the place
// of platform/win32/startup.cpp; tests/bench/windows_outbound.py
// --count-calls builds it against the objects of `make win` and runs it
// on the bench's outbounds.
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include "../../../platform/dos.h"
#include "../../../platform/win32/syscalls.h"

extern "C" {
// Read by the mingw-w64 runtime before main: 0 keeps it from expanding * and ? in the arguments
// into file names. The C linkage around it gives the symbol the name the runtime looks for.
int _dowildcard = 0;
}

namespace {

// The layer's table as it stood before main put the wrappers in. Each wrapper reaches Windows
// through this copy; through win32Syscalls it would call itself without end.
Win32Syscalls real;
// Made in main before the first wrapper is installed, since Count uses it unchecked, and never
// freed, so it is still there when Exit prints it.
std::map<std::string, unsigned long>* counts;

// A kind's first call adds it at 0 and raises it to 1, so a kind that never occurred has no line
// in the report.
void Count(const char* kind) { ++(*counts)[kind]; }

bool HasWildcard(LPCSTR name) { return strpbrk(name, "*?") != nullptr; }

HANDLE WINAPI FindFirst(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  HANDLE search = real.FindFirstFileA(pattern, found);
  // Tested before the result: a pattern counts as a walk even when nothing matches. For a plain
  // name, any failure counts as missing, whatever the error.
  if (HasWildcard(pattern))
    Count("FindFirstFileA of a pattern (a walk of the folder)");
  else if (search != INVALID_HANDLE_VALUE)
    Count("FindFirstFileA of a name, found");
  else
    Count("FindFirstFileA of a name, missing");
  return search;
}

BOOL WINAPI FindNext(HANDLE search, LPWIN32_FIND_DATAA found) {
  // Counts the call that finds no more entries too: a pattern with 3 matches, walked to its end,
  // gives one FindFirstFileA and 3 of these.
  Count("FindNextFileA");
  return real.FindNextFileA(search, found);
}

BOOL WINAPI Delete(LPCSTR name) {
  // Called before counting, because the result chooses the kind; Move, Create and Attributes do
  // the same.
  BOOL done = real.DeleteFileA(name);
  Count(done ? "DeleteFileA, done" : "DeleteFileA, failed");
  return done;
}

BOOL WINAPI Move(LPCSTR from, LPCSTR to, DWORD flags) {
  BOOL done = real.MoveFileExA(from, to, flags);
  Count(done ? "MoveFileExA, done" : "MoveFileExA, failed");
  return done;
}

HANDLE WINAPI Create(LPCSTR name, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
                     DWORD disposition, DWORD flags, HANDLE templateFile) {
  HANDLE file = real.CreateFileA(name, access, sharing, security, disposition, flags, templateFile);
  Count(file != INVALID_HANDLE_VALUE ? "CreateFileA, opened" : "CreateFileA, failed");
  return file;
}

DWORD WINAPI Attributes(LPCSTR name) {
  DWORD attributes = real.GetFileAttributesA(name);
  Count(attributes != INVALID_FILE_ATTRIBUTES ? "GetFileAttributesA, found"
                                              : "GetFileAttributesA, missing");
  return attributes;
}

DWORD WINAPI FullPath(LPCSTR name, DWORD capacity, LPSTR full, LPSTR* lastPart) {
  Count("GetFullPathNameA");
  return real.GetFullPathNameA(name, capacity, full, lastPart);
}

DWORD WINAPI LongPath(LPCSTR name, LPSTR longName, DWORD capacity) {
  Count("GetLongPathNameA");
  return real.GetLongPathNameA(name, longName, capacity);
}

BOOL WINAPI Read(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
  // Counts calls, not bytes: a read of 10 bytes and one of 4096 each add 1, as does one at the end
  // of the file.
  Count("ReadFile");
  return real.ReadFile(file, buffer, count, got, overlapped);
}

DWORD WINAPI Pointer(HANDLE file, LONG low, PLONG high, DWORD origin) {
  Count("SetFilePointer");
  return real.SetFilePointer(file, low, high, origin);
}

BOOL WINAPI Close(HANDLE handle) {
  // Counts every handle closed through the table, whatever it stands for. Searches end by
  // FindClose, which main leaves alone, so they add nothing here.
  Count("CloseHandle");
  return real.CloseHandle(handle);
}

DWORD WINAPI FileType(HANDLE file) {
  Count("GetFileType");
  return real.GetFileType(file);
}

BOOL WINAPI LocalTime(const FILETIME* universal, LPFILETIME local) {
  Count("FileTimeToLocalFileTime");
  return real.FileTimeToLocalFileTime(universal, local);
}

BOOL WINAPI Information(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  Count("GetFileInformationByHandle");
  return real.GetFileInformationByHandle(file, information);
}

NTSTATUS NTAPI QueryDirectory(HANDLE folder, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext,
                              PIO_STATUS_BLOCK status, PVOID buffer, ULONG length,
                              FILE_INFORMATION_CLASS kind, BOOLEAN oneEntry, PUNICODE_STRING pattern,
                              BOOLEAN restart) {
  // One call can fill the buffer with many entries, so this tells how often the folder was asked,
  // not how many files it holds.
  Count("NtQueryDirectoryFile");
  return real.NtQueryDirectoryFile(folder, event, apc, apcContext, status, buffer, length, kind,
                                   oneEntry, pattern, restart);
}

NTSTATUS NTAPI QueryFile(HANDLE file, PIO_STATUS_BLOCK status, PVOID buffer, ULONG length,
                         FILE_INFORMATION_CLASS kind) {
  Count("NtQueryInformationFile");
  return real.NtQueryInformationFile(file, status, buffer, length, kind);
}

void WINAPI Exit(UINT code) {
  // The only place the counts are printed, so a run that ends without the table's ExitProcess
  // reports nothing. The map keeps the lines sorted by kind.
  for (const auto& count : *counts) fprintf(stderr, "%lu\t%s\n", count.second, count.first.c_str());
  fflush(stderr);
  real.ExitProcess(code);
}

}  // namespace

int main() {
  // Makes critical device errors and failed opens come back to the caller as errors instead of
  // stopping the run at a message box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  counts = new std::map<std::string, unsigned long>;
  // Must come before the assignments below, or the copy would hold wrappers instead of the
  // system's calls. Entries not replaced below go uncounted.
  real = win32Syscalls;
  win32Syscalls.FindFirstFileA = FindFirst;
  win32Syscalls.FindNextFileA = FindNext;
  win32Syscalls.DeleteFileA = Delete;
  win32Syscalls.MoveFileExA = Move;
  win32Syscalls.CreateFileA = Create;
  win32Syscalls.GetFileAttributesA = Attributes;
  win32Syscalls.GetFullPathNameA = FullPath;
  win32Syscalls.GetLongPathNameA = LongPath;
  win32Syscalls.ReadFile = Read;
  win32Syscalls.SetFilePointer = Pointer;
  win32Syscalls.CloseHandle = Close;
  win32Syscalls.GetFileType = FileType;
  win32Syscalls.FileTimeToLocalFileTime = LocalTime;
  win32Syscalls.GetFileInformationByHandle = Information;
  win32Syscalls.NtQueryDirectoryFile = QueryDirectory;
  win32Syscalls.NtQueryInformationFile = QueryFile;
  win32Syscalls.ExitProcess = Exit;
  WuxMain();
}

// SPDX-License-Identifier: MIT
#include "syscalls.h"

// Windows' own calls are taken from ntdll.dll, which every Windows process
// has loaded, as its import library is no part of every tool chain. Where
// one cannot be found, it fails as a call Windows does not know.
template <typename Call>
static Call FromNtdll(const char* name) {
  // GetModuleHandleA takes no reference to the module, so there is nothing to free. The step
  // through void (*)() keeps compilers from warning about a cast between unlike function types. A
  // null from GetProcAddress stays null through both casts, and the callers test for it.
  return reinterpret_cast<Call>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

// Has the exact signature of the table's member, so it can stand there like a direct import, while
// the look-up waits until the first call.
static NTSTATUS NTAPI QueryDirectoryFile(HANDLE folder, HANDLE event, PIO_APC_ROUTINE apc,
                                         PVOID apcContext, PIO_STATUS_BLOCK status, PVOID buffer,
                                         ULONG length, FILE_INFORMATION_CLASS kind, BOOLEAN oneEntry,
                                         PUNICODE_STRING pattern, BOOLEAN restart) {
  // A static local is set once, on the first call, and a null is kept too: a failed look-up is not
  // tried again. The decltype takes the pointer type from the table, so the two cannot drift
  // apart.
  static const auto call =
      FromNtdll<decltype(Win32Syscalls::NtQueryDirectoryFile)>("NtQueryDirectoryFile");
  // The top bit is set, so the value is negative as an NTSTATUS and NT_SUCCESS rejects it. Neither
  // the status block nor the buffer has been written by then.
  if (call == nullptr) return static_cast<NTSTATUS>(0xC0000002L);  // not implemented
  return call(folder, event, apc, apcContext, status, buffer, length, kind, oneEntry, pattern, restart);
}

static NTSTATUS NTAPI QueryInformationFile(HANDLE file, PIO_STATUS_BLOCK status, PVOID buffer,
                                           ULONG length, FILE_INFORMATION_CLASS kind) {
  // Looked up apart from the directory call, so either can be missing while the other works.
  static const auto call =
      FromNtdll<decltype(Win32Syscalls::NtQueryInformationFile)>("NtQueryInformationFile");
  if (call == nullptr) return static_cast<NTSTATUS>(0xC0000002L);
  // The status goes back unchanged; it is an NTSTATUS, not an error for GetLastError.
  return call(file, status, buffer, length, kind);
}

// Filled by name, so that no two entries of one type can change places.
Win32Syscalls win32Syscalls = {
    .FindFirstFileA = ::FindFirstFileA,
    .FindNextFileA = ::FindNextFileA,
    .FindClose = ::FindClose,
    .DeleteFileA = ::DeleteFileA,
    .MoveFileExA = ::MoveFileExA,
    .CreateFileA = ::CreateFileA,
    .GetFileType = ::GetFileType,
    .GetFileSizeEx = ::GetFileSizeEx,
    .ReadFile = ::ReadFile,
    .SetFilePointer = ::SetFilePointer,
    .CloseHandle = ::CloseHandle,
    .GetStdHandle = ::GetStdHandle,
    .WriteFile = ::WriteFile,
    .GetCommandLineA = ::GetCommandLineA,
    .ExitProcess = ::ExitProcess,
    .SetConsoleCtrlHandler = ::SetConsoleCtrlHandler,
    .GetFullPathNameA = ::GetFullPathNameA,
    .GetLongPathNameA = ::GetLongPathNameA,
    .GetFileAttributesA = ::GetFileAttributesA,
    .GetFileInformationByHandle = ::GetFileInformationByHandle,
    .LCMapStringA = ::LCMapStringA,
    .CreateMutexA = ::CreateMutexA,
    .WaitForSingleObject = ::WaitForSingleObject,
    .FileTimeToLocalFileTime = ::FileTimeToLocalFileTime,
    .FileTimeToDosDateTime = ::FileTimeToDosDateTime,
    .NtQueryDirectoryFile = QueryDirectoryFile,
    .NtQueryInformationFile = QueryInformationFile,
    .WideCharToMultiByte = ::WideCharToMultiByte,
    .CreateEventA = ::CreateEventA,
    .ResetEvent = ::ResetEvent,
    .SetEvent = ::SetEvent,
    .ReadDirectoryChangesW = ::ReadDirectoryChangesW,
    .GetOverlappedResult = ::GetOverlappedResult,
    .CancelIo = ::CancelIo,
    .QueryPerformanceCounter = ::QueryPerformanceCounter,
    .QueryPerformanceFrequency = ::QueryPerformanceFrequency,
    .Sleep = ::Sleep,
    .OpenProcess = ::OpenProcess,
};

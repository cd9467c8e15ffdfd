// SPDX-License-Identifier: MIT
// Every Win32 call of the Windows layer goes through this one table, so that
// a test can put a failing call in place of any of them.
#ifndef WUX_PLATFORM_WIN32_SYSCALLS_H
#define WUX_PLATFORM_WIN32_SYSCALLS_H

#include <windows.h>
#include <winternl.h>

struct Win32Syscalls {
  HANDLE(WINAPI* FindFirstFileA)(LPCSTR pattern, LPWIN32_FIND_DATAA found);
  BOOL(WINAPI* FindNextFileA)(HANDLE search, LPWIN32_FIND_DATAA found);
  BOOL(WINAPI* FindClose)(HANDLE search);
  BOOL(WINAPI* DeleteFileA)(LPCSTR name);
  BOOL(WINAPI* MoveFileExA)(LPCSTR oldName, LPCSTR newName, DWORD flags);
  HANDLE(WINAPI* CreateFileA)
  (LPCSTR name, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE templateFile);
  DWORD(WINAPI* GetFileType)(HANDLE file);
  BOOL(WINAPI* GetFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
  BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped);
  DWORD(WINAPI* SetFilePointer)(HANDLE file, LONG low, PLONG high, DWORD origin);
  BOOL(WINAPI* CloseHandle)(HANDLE handle);
  HANDLE(WINAPI* GetStdHandle)(DWORD which);
  BOOL(WINAPI* WriteFile)
  (HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
  LPSTR(WINAPI* GetCommandLineA)();
  void(WINAPI* ExitProcess)(UINT exitCode);
  BOOL(WINAPI* SetConsoleCtrlHandler)(PHANDLER_ROUTINE handler, BOOL add);
  // The outbound lock (folder_lock.cpp).
  DWORD(WINAPI* GetFullPathNameA)(LPCSTR name, DWORD capacity, LPSTR full, LPSTR* lastPart);
  DWORD(WINAPI* GetLongPathNameA)(LPCSTR name, LPSTR longName, DWORD capacity);
  DWORD(WINAPI* GetFileAttributesA)(LPCSTR name);
  // What a handle tells of a file or folder, for the lock, the record of
  // deletable files and the stamps alike (InformationByHandle, host_folder.cpp).
  BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  int(WINAPI* LCMapStringA)(LCID locale, DWORD flags, LPCSTR from, int fromLength, LPSTR to,
                            int toCapacity);
  HANDLE(WINAPI* CreateMutexA)(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCSTR name);
  DWORD(WINAPI* WaitForSingleObject)(HANDLE object, DWORD milliseconds);
  // The time stamps of a search (search.cpp).
  BOOL(WINAPI* FileTimeToLocalFileTime)(const FILETIME* universal, LPFILETIME local);
  BOOL(WINAPI* FileTimeToDosDateTime)(const FILETIME* local, LPWORD date, LPWORD time);
  // The identities of the files a run may delete (deletable_files.cpp,
  // host_folder.cpp):
  // Windows' own calls, which every Windows NT has; the Win32 ones that give
  // a file's change time, or an index with each entry of a folder, came only
  // with Windows Vista.
  NTSTATUS(NTAPI* NtQueryDirectoryFile)
  (HANDLE folder, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext, PIO_STATUS_BLOCK status,
   PVOID buffer, ULONG length, FILE_INFORMATION_CLASS kind, BOOLEAN oneEntry, PUNICODE_STRING pattern,
   BOOLEAN restart);
  NTSTATUS(NTAPI* NtQueryInformationFile)
  (HANDLE file, PIO_STATUS_BLOCK status, PVOID buffer, ULONG length, FILE_INFORMATION_CLASS kind);
  int(WINAPI* WideCharToMultiByte)(UINT codePage, DWORD flags, LPCWCH from, int fromLength, LPSTR to,
                                   int toCapacity, LPCCH defaultChar, LPBOOL usedDefaultChar);
  // The interrupt hold (interrupts.cpp).
  HANDLE(WINAPI* CreateEventA)
  (LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
  BOOL(WINAPI* ResetEvent)(HANDLE event);
  BOOL(WINAPI* SetEvent)(HANDLE event);
  // The watch on the flow files and the clock that spaces the looks at
  // them (file_watch.cpp).
  BOOL(WINAPI* ReadDirectoryChangesW)
  (HANDLE folder, LPVOID buffer, DWORD capacity, BOOL subtree, DWORD filter, LPDWORD got,
   LPOVERLAPPED overlapped, LPOVERLAPPED_COMPLETION_ROUTINE done);
  BOOL(WINAPI* GetOverlappedResult)(HANDLE file, LPOVERLAPPED overlapped, LPDWORD got, BOOL wait);
  BOOL(WINAPI* CancelIo)(HANDLE file);
  BOOL(WINAPI* QueryPerformanceCounter)(LARGE_INTEGER* count);
  BOOL(WINAPI* QueryPerformanceFrequency)(LARGE_INTEGER* frequency);
  // The pause between two tries of a busy outbound (clock.cpp), and which
  // processes run (process.cpp).
  void(WINAPI* Sleep)(DWORD milliseconds);
  HANDLE(WINAPI* OpenProcess)(DWORD access, BOOL inherit, DWORD id);
};
// Not in the table: GetLastError, which only reads the error the call before
// left, SetErrorMode at start-up, which sets a process flag and cannot fail,
// and GetCurrentProcessId, which cannot fail either.

extern Win32Syscalls win32Syscalls;

#endif

#include "syscalls.h"

// Entries added after the first ones are filled by name.
Win32Syscalls win32Syscalls = {
    ::FindFirstFileA, ::FindNextFileA, ::FindClose,      ::DeleteFileA,
    ::MoveFileExA,    ::CreateFileA,   ::GetFileType,    ::GetFileSizeEx,
    ::ReadFile,       ::SetFilePointer, ::CloseHandle,   ::GetStdHandle,
    ::WriteFile,      ::GetCommandLineA, ::ExitProcess,  ::SetConsoleCtrlHandler,
    .GetFullPathNameA = ::GetFullPathNameA,
    .GetLongPathNameA = ::GetLongPathNameA,
    .GetFileAttributesA = ::GetFileAttributesA,
    .LCMapStringA = ::LCMapStringA,
    .CreateMutexA = ::CreateMutexA,
    .WaitForSingleObject = ::WaitForSingleObject,
    .FileTimeToLocalFileTime = ::FileTimeToLocalFileTime,
    .FileTimeToDosDateTime = ::FileTimeToDosDateTime,
};

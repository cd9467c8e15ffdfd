// SPDX-License-Identifier: MIT
#include "syscalls.h"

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
    .CreateEventA = ::CreateEventA,
    .ResetEvent = ::ResetEvent,
    .SetEvent = ::SetEvent,
};

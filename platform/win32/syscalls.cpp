#include "syscalls.h"

Win32Syscalls win32Syscalls = {
    ::FindFirstFileA, ::FindNextFileA, ::FindClose,      ::DeleteFileA,
    ::MoveFileExA,    ::CreateFileA,   ::GetFileType,    ::GetFileSizeEx,
    ::ReadFile,       ::SetFilePointer, ::CloseHandle,   ::GetStdHandle,
    ::WriteFile,      ::GetCommandLineA, ::ExitProcess,  ::SetConsoleCtrlHandler,
};

// SPDX-License-Identifier: MIT
// Windows folders as the DOS view shows them. Windows matches a name against
// real names and generated short names alike, and answers to device names;
// a DOS program may reach only entries whose real name is the 8.3 name it
// gave, so every look-up here checks the real name Windows reports.
#ifndef WUX_PLATFORM_WIN32_HOST_FOLDER_H
#define WUX_PLATFORM_WIN32_HOST_FOLDER_H

#include <stdint.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// A name split behind its last `\`, `/` or drive colon: the folder part
// keeps that byte, so folder + name is the name again. Empty for the
// current folder of the current drive.
struct HostPath {
  std::string folder;
  std::string name;
};
HostPath SplitHostPath(std::string_view path);

struct HostEntry {
  std::string realName;  // as Windows keeps it, in its own letter case
  uint8_t attributes;    // DOS attribute bits
  uint32_t size;
  // As Windows reports them, in universal time.
  FILETIME created;
  FILETIME lastWritten;
  // A symbolic link, a junction or another reparse point, as the listing
  // shows the entry itself.
  bool reparsePoint = false;
};

// Windows file attributes that DOS knows; the bits are the same.
uint8_t DosAttributesOf(DWORD win32Attributes);

// Whether a search with `mask` may return an entry with `attributes`: normal,
// read-only and archive files always; folders, hidden and system files only
// when the mask asks for them.
bool AllowedBy(uint8_t mask, uint8_t attributes);

// A file named by a full DOS name, as the DOS view sees it.
struct HostFile {
  HostPath path;
  std::string upperName;
  // A real entry with exactly this 8.3 name, in some letter case.
  bool visible;
  // Windows answers to the name with another entry: a device (CON.CLO is
  // the console in any folder), or a short name it made up for a long one.
  bool answeredByOther;
  HostEntry entry;
};

// False when the name is too long or its last component is not a valid 8.3
// name without wildcards. The last error is set whenever the result is false
// or the file is not visible.
bool LookUpFile(std::string_view dosName, HostFile* file);

// Whether Windows takes `path` for a device (CON, NUL, COM1 and the like,
// in any folder, with an extension too where the Windows version says so).
bool NamesDevice(const std::string& path);

// The name to hand to Windows for a visible file: its real name, so that
// Windows' own matching cannot pick another entry.
std::string RealPath(const HostFile& file);

// The real entries of `folder` (a folder part as SplitHostPath gives it)
// whose names are valid 8.3 names, in the host's directory order, from one
// read of the folder. False when nothing can be listed there.
bool ListFolder(const std::string& folder, std::vector<HostEntry>* entries);

// What a handle of an entry tells of it: its volume, index, attributes, size
// and times, and its change time where `changeKnown`.
struct HandleInformation {
  BY_HANDLE_FILE_INFORMATION file;
  uint64_t index;  // the file's number on its volume, both halves of it
  bool changeKnown;
  uint64_t changed;  // FILETIME units, universal time
};

// Opens the entry at `path` (a name for Windows) for its attributes only,
// with every sharing allowed, asks Windows what the handle tells of it, and
// closes it again. No sharing mode of another process refuses such an open,
// so the mailer's work on the file goes on undisturbed. `flags` are
// CreateFileA's: FILE_FLAG_BACKUP_SEMANTICS to open a folder too,
// FILE_FLAG_OPEN_REPARSE_POINT for the entry itself where it is a link.
// The change time comes from Windows' own call, which every Windows NT has;
// a file system that keeps none leaves changeKnown false. False, with the
// last error set, when the entry cannot be opened or Windows tells nothing
// of it.
bool InformationByHandle(const char* path, DWORD flags, HandleInformation* information);

// The Windows layer's one record of a file's identity: what the search
// gives as the identity of a match, what the snapshot of deletable files
// keeps of each file, and what a delete is judged by. Index, change time
// and volume are 0 where the host gave none.
struct FileIdentity {
  uint64_t created;  // FILETIME units, universal time
  uint64_t lastWritten;
  uint64_t size;
  uint64_t index;    // the file's number on its volume
  uint64_t changed;  // the change time
  uint64_t volume;   // the volume's serial number
};

// The identity a listing of the folder shows (a read with ids gives the
// index and change time too), or a handle of the file tells; only these two
// make one.
FileIdentity IdentityOf(const HostEntry& listed, uint64_t index = 0, uint64_t changed = 0);
FileIdentity IdentityOf(const HandleInformation& handle);

// The one rule of "the same file, unchanged": equal stamps, and an equal
// index, change time and volume wherever the recorded identity has one.
// Two identities that have every field are so when their bytes are equal,
// which is how the program compares the search's.
bool SameFile(const FileIdentity& recorded, const FileIdentity& now);

#endif

// Host folders as the DOS view shows them: found by a case-insensitive path
// that never guesses between two host entries, with an index of their 8.3
// names so that a look-up by name costs no scan of the folder.
#ifndef WUX_PLATFORM_POSIX_HOST_FOLDER_H
#define WUX_PLATFORM_POSIX_HOST_FOLDER_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class EntryKind { kFile, kFolder, kInvisible };

struct FolderEntry {
  std::string hostName;
  EntryKind kind;
  int hostEntries;  // host entries with this name in some letter case
};

struct HostFolder {
  int fd;
  bool indexed;
  // By upper-case 8.3 name. Host names that are not 8.3 names are left out:
  // no DOS name can reach them.
  std::unordered_map<std::string, FolderEntry> index;
};

// The folder a DOS path's folder part names, opened once per run and kept.
// Null when it names nothing.
HostFolder* ResolveFolder(std::string_view dosPath, bool rooted);

// Reads the folder once, rebuilding its index, and returns its 8.3 names,
// upper-cased, in the host's directory order. False when it cannot be read.
bool ReadFolder(HostFolder* folder, std::vector<std::string>* namesInOrder);

// The entry a DOS program can see under `upperName`: exactly one host entry
// of that name, a file or a folder. Null otherwise. Reads the folder only if
// it has never been read.
const FolderEntry* VisibleEntry(HostFolder* folder, const std::string& upperName);

// True when any host entry has this name in some letter case, visible or not.
bool NameTaken(HostFolder* folder, const std::string& upperName);

// Keeps the index in step with the layer's own changes.
void ForgetEntry(HostFolder* folder, const std::string& upperName);
void RecordEntry(HostFolder* folder, const std::string& upperName, const std::string& hostName,
                 EntryKind kind);

// A file named by a full DOS name, as the DOS view sees it.
struct HostFile {
  HostFolder* folder;
  std::string upperName;
  const FolderEntry* entry;  // null when no such visible entry exists
};

// False when the name's folder does not exist or its last component is not
// a valid 8.3 name without wildcards. The last error is set whenever the
// result is false or `entry` is null.
bool LookUpFile(const char* dosName, HostFile* file);

#endif

#include "host_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "syscalls.h"

static EntryKind KindOf(int folderFd, const char* name, unsigned char type) {
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kFolder;
  if (type != DT_LNK && type != DT_UNKNOWN) return EntryKind::kInvisible;
  // A link counts as what it points to; a dangling one is nothing.
  struct stat status;
  if (posixSyscalls.fstatat(folderFd, name, &status, 0) != 0) return EntryKind::kInvisible;
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
  return EntryKind::kInvisible;
}

// Calls `visit(name, type)` for every host entry but `.` and `..`. Reads
// with getdents64 itself: readdir takes an ENOENT from it (the answer for a
// folder that was removed) for the end of the folder, and then a folder
// that is still there, full of files, would look empty.
template <typename Visit>
static bool ListFolder(int folderFd, Visit visit) {
  int listFd = posixSyscalls.openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listFd < 0) return false;
  alignas(struct dirent64) static char block[32768];
  int readError = 0;
  for (;;) {
    ssize_t got = posixSyscalls.getdents64(listFd, block, sizeof block);
    if (got < 0) readError = errno;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(block + at);
      if (entry->d_reclen == 0 || at + entry->d_reclen > got) {
        readError = EIO;  // a record that runs past the block
        break;
      }
      std::string_view name(entry->d_name);
      if (name != "." && name != "..") visit(name, entry->d_type);
      at += entry->d_reclen;
    }
    if (readError != 0) break;
  }
  posixSyscalls.close(listFd);
  errno = readError;
  return readError == 0;
}

static int OpenFolderAt(int parentFd, const std::string& hostName) {
  return posixSyscalls.openat(parentFd, hostName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

// Opens the one host folder whose name equals `component` ignoring case.
static int OpenComponent(int parentFd, const std::string& component) {
  if (component == "." || component == "..") return OpenFolderAt(parentFd, component);
  std::string match;
  int matches = 0;
  bool listed = ListFolder(parentFd, [&](std::string_view name, unsigned char) {
    if (EqualIgnoringCase(name, component)) {
      match = std::string(name);
      ++matches;
    }
  });
  if (!listed) {
    // A folder that may be passed but not read: only the spellings of the
    // name itself can be tried, and only one of them may exist.
    std::string spellings[] = {component, UpperDosName(component)};
    for (char& c : spellings[1]) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    for (const std::string& spelling : spellings) {
      struct stat status;
      if (posixSyscalls.fstatat(parentFd, spelling.c_str(), &status, 0) == 0 && match != spelling) {
        match = spelling;
        ++matches;
      }
    }
  }
  // Two entries that differ only in case are a name DOS could not have.
  if (matches != 1) return -1;
  return OpenFolderAt(parentFd, match);
}

static std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

HostFolder* ResolveFolder(std::string_view dosPath, bool rooted) {
  // Folders on the way are resolved once per run.
  static std::map<std::string, std::unique_ptr<HostFolder>> resolved;
  std::string key = (rooted ? "/" : "") + UpperDosName(dosPath);
  auto known = resolved.find(key);
  if (known != resolved.end()) return known->second.get();

  int fd = posixSyscalls.openat(AT_FDCWD, rooted ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  for (const std::string& component : Components(dosPath)) {
    if (fd < 0) break;
    int next = OpenComponent(fd, component);
    posixSyscalls.close(fd);
    fd = next;
  }
  HostFolder* folder = nullptr;
  if (fd >= 0) folder = new HostFolder{fd, false, {}};
  resolved[key].reset(folder);
  return folder;
}

bool ReadFolder(HostFolder* folder, std::vector<std::string>* namesInOrder) {
  std::unordered_map<std::string, FolderEntry> index;
  std::vector<std::string> names;
  bool listed = ListFolder(folder->fd, [&](std::string_view name, unsigned char type) {
    if (!IsShortName(name)) return;
    std::string upper = UpperDosName(name);
    FolderEntry& entry = index[upper];
    if (++entry.hostEntries == 1) {
      entry.hostName = std::string(name);
      entry.kind = KindOf(folder->fd, entry.hostName.c_str(), type);
      names.push_back(std::move(upper));
    }
  });
  if (!listed) {
    // The folder is open, so a listing that fails never shows that nothing
    // matches: to a search, "not found" would read as "no such files".
    if (errno == ENOENT || errno == ENOTDIR) return Fail(kDosGeneralFailure);
    return FailWithErrno();
  }
  folder->index = std::move(index);
  folder->indexed = true;
  if (namesInOrder != nullptr) *namesInOrder = std::move(names);
  return true;
}

static const FolderEntry* IndexedEntry(HostFolder* folder, const std::string& upperName) {
  if (!folder->indexed && !ReadFolder(folder, nullptr)) return nullptr;
  auto found = folder->index.find(upperName);
  return found == folder->index.end() ? nullptr : &found->second;
}

const FolderEntry* VisibleEntry(HostFolder* folder, const std::string& upperName) {
  const FolderEntry* entry = IndexedEntry(folder, upperName);
  if (entry == nullptr || entry->hostEntries != 1 || entry->kind == EntryKind::kInvisible)
    return nullptr;
  return entry;
}

bool NameTaken(HostFolder* folder, const std::string& upperName) {
  // A folder that cannot be read cannot show that a name is free.
  if (!folder->indexed && !ReadFolder(folder, nullptr)) return true;
  return IndexedEntry(folder, upperName) != nullptr;
}

void ForgetEntry(HostFolder* folder, const std::string& upperName) {
  folder->index.erase(upperName);
}

void RecordEntry(HostFolder* folder, const std::string& upperName, const std::string& hostName,
                 EntryKind kind) {
  folder->index[upperName] = FolderEntry{hostName, kind, 1};
}

bool LookUpFile(const char* dosName, HostFile* file) {
  DosPath path = SplitDosPath(dosName);
  if (!path.valid) return Fail(kDosPathNotFound);
  // A name with a wildcard or a byte DOS forbids is no file's name.
  if (!IsShortName(path.name)) return Fail(kDosFileNotFound);
  file->folder = ResolveFolder(path.folder, path.rooted);
  if (file->folder == nullptr) return Fail(kDosPathNotFound);
  file->upperName = UpperDosName(path.name);
  file->entry = VisibleEntry(file->folder, file->upperName);
  if (file->entry == nullptr) Fail(kDosFileNotFound);
  return true;
}

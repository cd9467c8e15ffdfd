// SPDX-License-Identifier: MIT
#include "host_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../dos.h"
#include "../host/hash.h"
#include "deletable_files.h"
#include "errors.h"
#include "form.h"
#include "syscalls.h"

void HostNameOf(const FolderEntry& entry, char hostName[13]) {
  // Bit i of lowerLetters is byte i of the host name, the dot counted.
  const char* key = entry.key.bytes;
  size_t length = 0;
  auto put = [&](char c) {
    hostName[length] = (entry.lowerLetters >> length & 1) != 0 ? static_cast<char>(c | 0x20) : c;
    ++length;
  };
  for (size_t i = 0; i < 8 && key[i] != ' '; ++i) put(key[i]);
  if (key[8] != ' ') hostName[length++] = '.';
  for (size_t i = 8; i < 11 && key[i] != ' '; ++i) put(key[i]);
  hostName[length] = '\0';
}

static bool IsEmpty(const FolderEntry& slot) { return slot.key.bytes[0] == 0; }

// The key's 11 bytes as two words; the high half of the hash folded into
// the low, which the mask keeps.
static size_t HomeOf(const DosKey& key, size_t mask) {
  uint64_t low, high = 0;
  memcpy(&low, key.bytes, 8);
  memcpy(&high, key.bytes + 8, 3);
  uint64_t hash = HashWord(HashWord(kHashStart, low), high);
  return static_cast<size_t>(hash ^ hash >> 32) & mask;
}

// The slot that holds `key`, or the empty one where it would go.
size_t FolderIndex::SlotOf(const DosKey& key) const {
  size_t mask = slots_.size() - 1;
  for (size_t at = HomeOf(key, mask);; at = (at + 1) & mask)
    if (IsEmpty(slots_[at]) || slots_[at].key == key) return at;
}

FolderEntry* FolderIndex::Find(const DosKey& key) {
  FolderEntry* slot = slots_.empty() ? nullptr : &slots_[SlotOf(key)];
  return slot != nullptr && !IsEmpty(*slot) ? slot : nullptr;
}

FolderEntry* FolderIndex::Add(const DosKey& key, bool* added) {
  // At most three quarters full, so that every run of slots ends.
  if ((size_ + 1) * 4 > slots_.size() * 3) {
    std::vector<FolderEntry> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    for (const FolderEntry& entry : old)
      if (!IsEmpty(entry)) slots_[SlotOf(entry.key)] = entry;
  }
  FolderEntry& slot = slots_[SlotOf(key)];
  *added = IsEmpty(slot);
  if (*added) slot = FolderEntry{key, EntryKind::kInvisible, 0}, ++size_;
  return &slot;
}

// A held file and its restore each erase one name and add another: a slot
// left taken would fill the table on the way, so the entries after the
// erased one in its run move up where that keeps them reachable.
void FolderIndex::Erase(const DosKey& key) {
  FolderEntry* hole = Find(key);
  if (hole == nullptr) return;
  size_t mask = slots_.size() - 1, at = static_cast<size_t>(hole - slots_.data());
  for (size_t next = (at + 1) & mask; !IsEmpty(slots_[next]); next = (next + 1) & mask) {
    if (((next - HomeOf(slots_[next].key, mask)) & mask) >= ((next - at) & mask))
      slots_[at] = slots_[next], at = next;
  }
  slots_[at].key.bytes[0] = 0;
  --size_;
}

void FolderIndex::Clear() {
  for (FolderEntry& slot : slots_) slot.key.bytes[0] = 0;
  size_ = 0;
}

static int OpenFolderAt(int parentFd, const char* hostName) {
  return posixSyscalls.openat(parentFd, hostName, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

// Opens the one host folder whose name equals `component` ignoring case,
// in buffers of its own: resolving a folder asks for no memory.
static int OpenComponent(int parentFd, std::string_view component) {
  char given[256] = {}, lower[256] = {}, match[256] = {};  // a host name and its NUL
  if (component.size() >= sizeof given) return -1;
  for (size_t i = 0; i < component.size(); ++i)
    given[i] = component[i], lower[i] = LowerDosByte(component[i]);
  if (component == "." || component == "..") return OpenFolderAt(parentFd, given);
  int matches = 0;
  bool listed = ListFolder(parentFd, [&](const char* name, size_t size, ListedType) {
    if (EqualIgnoringCase(std::string_view(name, size), component)) memcpy(match, name, size), ++matches;
  });
  // A folder that may be passed but not read: only the spellings of the
  // name itself can be tried, and only one of them may exist.
  for (const char* spelling : {given, lower}) {
    struct stat status;
    if (!listed && posixSyscalls.fstatat(parentFd, spelling, &status, 0) == 0 &&
        (matches == 0 || strcmp(match, spelling) != 0))
      memcpy(match, spelling, sizeof match), ++matches;
  }
  // Two entries that differ only in case are a name DOS could not have.
  return matches == 1 ? OpenFolderAt(parentFd, match) : -1;
}

// A folder resolved once per run; null `folder` for a path that names none.
struct ResolvedFolder {
  std::string path;
  bool rooted;
  std::unique_ptr<HostFolder> folder;
};
static std::vector<ResolvedFolder> resolved;

HostFolder* ResolveFolder(std::string_view dosPath, bool rooted) {
  auto known = std::find_if(resolved.begin(), resolved.end(), [&](const ResolvedFolder& folder) {
    return folder.rooted == rooted && EqualIgnoringCase(folder.path, dosPath);
  });
  if (known != resolved.end()) {
    if (known->folder == nullptr) Fail(kDosPathNotFound);
    return known->folder.get();
  }
  ResolvedFolder added{std::string(dosPath), rooted, nullptr};
  std::unique_ptr<HostFolder> folder(new HostFolder());
  resolved.reserve(resolved.size() + 1);  // no throw once the folder is open
  int fd = OpenFolderAt(AT_FDCWD, rooted ? "/" : ".");
  for (size_t start = 0; start <= dosPath.size() && fd >= 0;) {
    size_t end = std::min(dosPath.find_first_of("\\/", start), dosPath.size());
    if (end > start) {
      int next = OpenComponent(fd, dosPath.substr(start, end - start));
      posixSyscalls.close(fd);
      fd = next;
    }
    start = end + 1;
  }
  if (fd >= 0) folder->fd = fd, added.folder = std::move(folder);
  resolved.push_back(std::move(added));
  return ResolveFolder(dosPath, rooted);
}

HostFolder* ResolveFolderPath(const char* folder) {
  DosPath path = SplitDosPath(folder);
  if (!path.valid) return nullptr;
  return ResolveFolder(path.name.empty() ? path.folder : std::string_view(folder), path.rooted);
}

// A link counts as what it points to; a dangling one is nothing. One that
// cannot be examined, or an entry gone since the read (a mailer rewrites its
// flow file by delete and create), may still be a flow file: as a file, its
// open fails, which is doubt, not a name nothing protects.
static EntryKind KindOf(int folderFd, const char* hostName, ListedType type) {
  if (type == ListedType::kFile) return EntryKind::kFile;
  if (type == ListedType::kFolder) return EntryKind::kFolder;
  if (type == ListedType::kOther) return EntryKind::kInvisible;
  struct stat status;
  if (posixSyscalls.fstatat(folderFd, hostName, &status, 0) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return EntryKind::kFile;
    bool dangling = posixSyscalls.fstatat(folderFd, hostName, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(status.st_mode);
    return dangling ? EntryKind::kInvisible : EntryKind::kFile;
  }
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
  return EntryKind::kInvisible;
}

bool ReadFolder(HostFolder* folder, const DosPattern* pattern, std::vector<DosKey>* matches) {
  if (matches != nullptr) matches->clear();
  const bool snapshot = BeginSnapshot(folder, folder->index.size());
  folder->indexed = false;
  folder->index.Clear();
  folder->listed = 0;
  // Asked once for the read: a failed allocation in it ends the read.
  if (!MemoryForFailures()) return FailForMemory();
  bool shortOfMemory = false;
  bool listed = ListFolder(folder->fd, [&](const char* hostName, size_t size, ListedType type) {
    ++folder->listed;
    DosKey key;
    uint16_t lowerLetters;
    if (shortOfMemory || !KeyOf(std::string_view(hostName, size), &key, &lowerLetters)) return;
    try {
      bool added;
      FolderEntry* entry = folder->index.Add(key, &added);
      if (snapshot) AddToSnapshot(folder, key, hostName, !added);
      *entry = FolderEntry{key, added ? KindOf(folder->fd, hostName, type) : EntryKind::kShared,
                           lowerLetters};
      if (added && matches != nullptr && (pattern == nullptr || MatchesDosPattern(*pattern, key)))
        matches->push_back(key);
    } catch (const std::bad_alloc&) {
      shortOfMemory = true;
    }
  });
  if (shortOfMemory) return FailForMemory();
  // The folder is open, so a listing that fails never shows that nothing
  // matches: to a search, "not found" would read as "no such files".
  if (!listed) return errno == ENOENT || errno == ENOTDIR ? Fail(kDosGeneralFailure) : FailWithErrno();
  if (snapshot) EndSnapshot();
  folder->indexed = true;
  return true;
}

static bool IsVisible(const FolderEntry* entry) {
  return entry != nullptr && (entry->kind == EntryKind::kFile || entry->kind == EntryKind::kFolder);
}

const FolderEntry* VisibleEntry(HostFolder* folder, const DosKey& key) {
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return nullptr;
  const FolderEntry* entry = folder->index.Find(key);
  return IsVisible(entry) ? entry : nullptr;
}

const FolderEntry* SharedEntry(HostFolder* folder, const DosKey& key) {
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return nullptr;
  const FolderEntry* entry = folder->index.Find(key);
  return entry != nullptr && entry->kind == EntryKind::kShared ? entry : nullptr;
}

bool NameTaken(HostFolder* folder, const DosKey& key) {
  // A folder that cannot be read cannot show that a name is free.
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return true;
  return folder->index.Find(key) != nullptr;
}

void RecordFile(HostFolder* folder, const DosKey& key, const char* hostName) {
  uint16_t lowerLetters = 0;
  for (size_t i = 0; hostName[i] != '\0'; ++i)
    if (hostName[i] >= 'a' && hostName[i] <= 'z')
      lowerLetters = static_cast<uint16_t>(lowerLetters | 1u << i);
  bool recorded = FailingOnNoMemory([&] {
    bool added;
    *folder->index.Add(key, &added) = FolderEntry{key, EntryKind::kFile, lowerLetters};
    return true;
  });
  // Else the next look-up reads the folder again rather than answer from it.
  folder->indexed = folder->indexed && recorded;
}

// Whether the host may have an entry the index lacks: a file written since
// the read. A miss is common (a flow line names a file already sent), so it
// asks only for the spellings a writer uses (as given, upper and lower
// case); any error but "no such entry" is a yes. A name written since in
// mixed case was not in the snapshot either, so no sweep deletes it.
static bool MayBeOnHost(HostFolder* folder, std::string_view givenName, const DosKey& key) {
  char spellings[3][13] = {};
  memcpy(spellings[0], givenName.data(), givenName.size());
  NameOf(key, spellings[1]);
  for (size_t i = 0; i < 13; ++i) spellings[2][i] = LowerDosByte(spellings[1][i]);
  for (int s = 0; s < 3; ++s) {
    bool tried = false;
    for (int t = 0; t < s; ++t) tried = tried || strcmp(spellings[t], spellings[s]) == 0;
    struct stat status;
    if (!tried && (posixSyscalls.fstatat(folder->fd, spellings[s], &status, AT_SYMLINK_NOFOLLOW) == 0 ||
                   errno != ENOENT))
      return true;
  }
  return false;
}

// The folder part of the last name looked up, separator included, and its
// folder: the run names nearly every file in its outbound, so a name that
// starts with the same bytes and has no separator after them is neither
// split nor resolved again.
static struct {
  char path[kDosNameCapacity];
  size_t size;
  HostFolder* folder;
} lastFolder;

static bool InLastFolder(const char* dosName, std::string_view* name) {
  if (lastFolder.folder == nullptr || strncmp(dosName, lastFolder.path, lastFolder.size) != 0)
    return false;
  const char* rest = dosName + lastFolder.size;
  size_t size = 0;
  for (; rest[size] != '\0'; ++size)
    if (rest[size] == '\\' || rest[size] == '/' || rest[size] == ':') return false;
  *name = std::string_view(rest, size);
  return true;
}

static void KeepLastFolder(const char* dosName, size_t nameStart, HostFolder* folder) {
  lastFolder.folder = nullptr;
  if (nameStart == 0 || nameStart >= sizeof lastFolder.path) return;
  memcpy(lastFolder.path, dosName, nameStart);
  lastFolder.size = nameStart;
  lastFolder.folder = folder;
}

bool LookUpFile(const char* dosName, HostFile* file, bool nameOnly) {
  std::string_view name;
  const bool known = InLastFolder(dosName, &name);
  DosPath path = {};
  if (!known) {
    path = SplitDosPath(dosName);
    if (!path.valid) return Fail(kDosPathNotFound);
    name = path.name;
  }
  // A name with a wildcard or a byte DOS forbids is no file's name.
  if (!KeyOf(name, &file->key)) return Fail(kDosFileNotFound);
  if (known) {
    file->folder = lastFolder.folder;
  } else {
    file->folder = ResolveFolder(path.folder, path.rooted);
    if (file->folder == nullptr) return false;  // with its error
    KeepLastFolder(dosName, static_cast<size_t>(path.name.data() - dosName), file->folder);
  }
  file->found = false;
  if (nameOnly) return true;
  HostFolder* folder = file->folder;
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return false;
  const FolderEntry* entry = folder->index.Find(file->key);
  // Only a name the index lacks altogether is asked of the host: a name two
  // host entries shared at the read stays unused even if one has gone.
  if (entry == nullptr && MayBeOnHost(folder, name, file->key)) {
    if (!ReadFolder(folder, nullptr, nullptr)) return false;
    entry = folder->index.Find(file->key);
  }
  if (!IsVisible(entry)) {
    Fail(kDosFileNotFound);
    return true;
  }
  file->found = true;
  file->kind = entry->kind;
  HostNameOf(*entry, file->hostName);
  return true;
}

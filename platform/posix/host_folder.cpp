#include "host_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <map>
#include <memory>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "folder_list.h"
#include "syscalls.h"

static EntryKind KindOf(int folderFd, const char* name, ListedType type) {
  if (type == ListedType::kFile) return EntryKind::kFile;
  if (type == ListedType::kFolder) return EntryKind::kFolder;
  if (type == ListedType::kOther) return EntryKind::kInvisible;
  // A link counts as what it points to; a dangling one is nothing. One that
  // cannot be examined (its target's folder may not be searched, a loop, a
  // failing disk), or an entry gone since the read (a mailer rewrites its
  // flow file by delete and create), may still be a flow file: as a file, a
  // search finds it and its open fails, which is doubt, not a name that
  // nothing protects.
  struct stat status;
  if (posixSyscalls.fstatat(folderFd, name, &status, 0) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return EntryKind::kFile;
    bool dangling = posixSyscalls.fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(status.st_mode);
    return dangling ? EntryKind::kInvisible : EntryKind::kFile;
  }
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
  return EntryKind::kInvisible;
}

static int OpenFolderAt(int parentFd, const std::string& hostName) {
  return posixSyscalls.openat(parentFd, hostName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

// Opens the one host folder whose name equals `component` ignoring case.
static int OpenComponent(int parentFd, const std::string& component) {
  if (component == "." || component == "..") return OpenFolderAt(parentFd, component);
  std::string match;
  int matches = 0;
  bool listed = ListFolder(parentFd, [&](std::string_view name, ListedType) {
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

// The index -------------------------------------------------------------

ShortName UpperShortName(std::string_view name) {
  ShortName upper{{}, 0};
  if (name.size() > 12) return upper;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    upper.text[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c & ~0x20 : c);
  }
  upper.text[name.size()] = '\0';
  upper.length = static_cast<uint8_t>(name.size());
  return upper;
}

static size_t HashOf(std::string_view name) {
  // Up to 12 bytes as two words, mixed: cheap and well spread for the hex
  // names outbounds are full of.
  uint64_t low = 0;
  uint32_t high = 0;
  memcpy(&low, name.data(), name.size() < 8 ? name.size() : 8);
  if (name.size() > 8) memcpy(&high, name.data() + 8, name.size() - 8);
  uint64_t h = (low ^ (uint64_t{high} << 29) ^ name.size()) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return static_cast<size_t>(h ^ (h >> 29));
}

static uint8_t TagOf(size_t hash) { return static_cast<uint8_t>(0x80 | (hash >> 57)); }

// The slot that holds `upperName` (`*found`), or else the one a new entry of
// it takes: the first erased slot on its way, or the empty slot that ends it.
size_t FolderIndex::SlotOf(std::string_view upperName, size_t hash, bool* found) const {
  // The run asks for the same name several times in a row (find, then
  // open, rename or delete it, then drop it from the index).
  if (hint_ < tags_.size() && (tags_[hint_] & kLive) != 0) {
    const Slot& slot = slots_[hint_];
    if (slot.length == upperName.size() && memcmp(slot.key, upperName.data(), slot.length) == 0) {
      *found = true;
      return hint_;
    }
  }
  *found = false;
  size_t mask = tags_.size() - 1;
  uint8_t tag = TagOf(hash);
  size_t free = tags_.size();
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    uint8_t seen = tags_[at];
    if (seen == kEmpty) return free != tags_.size() ? free : at;
    if (seen == kErased) {
      if (free == tags_.size()) free = at;
      continue;
    }
    if (seen != tag) continue;
    const Slot& slot = slots_[at];
    if (slot.length == upperName.size() && memcmp(slot.key, upperName.data(), slot.length) == 0) {
      *found = true;
      hint_ = at;
      return at;
    }
  }
}

void FolderIndex::Prefetch(std::string_view upperName) const {
  if (tags_.empty()) return;
  size_t at = HashOf(upperName) & (tags_.size() - 1);
  __builtin_prefetch(&tags_[at]);
  __builtin_prefetch(&slots_[at]);
}

const FolderEntry* FolderIndex::Find(std::string_view upperName) const {
  if (tags_.empty()) return nullptr;
  bool found;
  size_t at = SlotOf(upperName, HashOf(upperName), &found);
  return found ? &slots_[at].entry : nullptr;
}

void FolderIndex::Grow() {
  // Room for the live entries at a load of at most 5/8; Claim grows the
  // table again once 3/4 of it is in use, live or erased.
  size_t capacity = 64;
  while (capacity * 5 < (live_ + 1) * 8) capacity *= 2;
  std::vector<uint8_t> oldTags(capacity, kEmpty);
  std::vector<Slot> oldSlots(capacity);
  oldTags.swap(tags_);
  oldSlots.swap(slots_);
  live_ = used_ = 0;
  for (size_t i = 0; i < oldTags.size(); ++i) {
    if ((oldTags[i] & kLive) == 0) continue;
    const Slot& slot = oldSlots[i];
    Slot* moved = Claim(std::string_view(slot.key, slot.length));
    moved->generation = slot.generation;
    moved->entry = slot.entry;
  }
}

FolderIndex::Slot* FolderIndex::Claim(std::string_view upperName) {
  if (tags_.empty() || (used_ + 1) * 4 > tags_.size() * 3) Grow();
  size_t hash = HashOf(upperName);
  bool found;
  size_t at = SlotOf(upperName, hash, &found);
  Slot& slot = slots_[at];
  if (found) return &slot;
  if (tags_[at] == kEmpty) ++used_;
  tags_[at] = TagOf(hash);
  ++live_;
  memcpy(slot.key, upperName.data(), upperName.size());
  slot.length = static_cast<uint8_t>(upperName.size());
  slot.generation = generation_;
  slot.entry = FolderEntry{{}, EntryKind::kInvisible, 0};
  return &slot;
}

FolderEntry* FolderIndex::Add(std::string_view upperName) { return &Claim(upperName)->entry; }

void FolderIndex::Erase(std::string_view upperName) {
  if (tags_.empty()) return;
  bool found;
  size_t at = SlotOf(upperName, HashOf(upperName), &found);
  if (!found) return;
  tags_[at] = kErased;
  --live_;
}

FolderEntry* FolderIndex::MarkKnown(std::string_view upperName, bool* seen) {
  if (tags_.empty()) return nullptr;
  bool found;
  size_t at = SlotOf(upperName, HashOf(upperName), &found);
  if (!found) return nullptr;
  Slot& slot = slots_[at];
  *seen = slot.generation == generation_;
  slot.generation = generation_;
  return &slot.entry;
}

void FolderIndex::EndRefresh() {
  for (size_t i = 0; i < tags_.size(); ++i) {
    if ((tags_[i] & kLive) != 0 && slots_[i].generation != generation_) {
      tags_[i] = kErased;
      --live_;
    }
  }
}

// Folders ------------------------------------------------------------------

HostFolder* ResolveFolder(std::string_view dosPath, bool rooted) {
  // The run names one outbound again and again: the same text as last time
  // is the same folder, with no key to build.
  static std::string lastPath;
  static bool lastRooted;
  static HostFolder* lastFolder;
  static bool any;
  if (any && rooted == lastRooted && dosPath == lastPath) return lastFolder;

  // Folders on the way are resolved once per run.
  static std::map<std::string, std::unique_ptr<HostFolder>> resolved;
  std::string key = (rooted ? "/" : "") + UpperDosName(dosPath);
  auto known = resolved.find(key);
  HostFolder* folder = nullptr;
  if (known != resolved.end()) {
    folder = known->second.get();
  } else {
    int fd = posixSyscalls.openat(AT_FDCWD, rooted ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    for (const std::string& component : Components(dosPath)) {
      if (fd < 0) break;
      int next = OpenComponent(fd, component);
      posixSyscalls.close(fd);
      fd = next;
    }
    if (fd >= 0) folder = new HostFolder{fd, false, {}};
    resolved[key].reset(folder);
  }
  lastPath.assign(dosPath.data(), dosPath.size());
  lastRooted = rooted;
  lastFolder = folder;
  any = true;
  return folder;
}

namespace {

// Host entries of a folder read, taken a batch at a time, so that the index
// can fetch the slots of a whole batch at once instead of one after another.
struct ReadEntry {
  ShortName upper;
  char hostName[13];
  ListedType type;
};

enum : size_t { kReadBatch = 32 };

struct FolderRefresh {
  HostFolder* folder;
  const DosPattern* pattern;
  std::vector<ShortName>* matches;
  ReadEntry batch[kReadBatch];
  size_t batched = 0;

  void Take(std::string_view name, ListedType type) {
    if (name.size() > 12) return;  // longer than any 8.3 name
    ReadEntry& entry = batch[batched++];
    entry.upper = UpperShortName(name);
    memcpy(entry.hostName, name.data(), name.size());
    entry.hostName[name.size()] = '\0';
    entry.type = type;
    if (batched == kReadBatch) Flush();
  }

  void Flush() {
    for (size_t i = 0; i < batched; ++i) folder->index.Prefetch(batch[i].upper.view());
    for (size_t i = 0; i < batched; ++i) Apply(batch[i]);
    batched = 0;
  }

  void Apply(const ReadEntry& read) {
    FolderIndex& index = folder->index;
    std::string_view upper = read.upper.view();
    // A name already in the index is a valid 8.3 name; letter case does not
    // change that, since every byte DOS forbids is a non-letter.
    bool seen = false;
    FolderEntry* entry = index.MarkKnown(upper, &seen);
    if (entry == nullptr) {
      if (!IsShortName(std::string_view(read.hostName, upper.size()))) return;
      entry = index.Add(upper);
    }
    if (seen) {
      if (entry->hostEntries < 2) ++entry->hostEntries;
      return;
    }
    memcpy(entry->hostName, read.hostName, sizeof entry->hostName);
    entry->hostEntries = 1;
    entry->kind = KindOf(folder->fd, entry->hostName, read.type);
    if (matches != nullptr && (pattern == nullptr || MatchesDosPattern(*pattern, upper)))
      matches->push_back(read.upper);
  }
};

}  // namespace

bool ReadFolder(HostFolder* folder, const DosPattern* pattern, std::vector<ShortName>* matches) {
  if (matches != nullptr) matches->clear();
  folder->index.BeginRefresh();
  FolderRefresh refresh{folder, pattern, matches, {}, 0};
  bool listed = ListFolder(folder->fd, [&](std::string_view name, ListedType type) {
    refresh.Take(name, type);
  });
  if (!listed) {
    // What was read is kept; nothing is dropped from the index. The folder
    // is open, so a listing that fails never shows that nothing matches: to
    // a search, "not found" would read as "no such files".
    refresh.Flush();
    if (errno == ENOENT || errno == ENOTDIR) return Fail(kDosGeneralFailure);
    return FailWithErrno();
  }
  refresh.Flush();
  folder->index.EndRefresh();
  folder->indexed = true;
  return true;
}

static const FolderEntry* IndexedEntry(HostFolder* folder, std::string_view upperName) {
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return nullptr;
  return folder->index.Find(upperName);
}

const FolderEntry* VisibleEntry(HostFolder* folder, std::string_view upperName) {
  const FolderEntry* entry = IndexedEntry(folder, upperName);
  if (entry == nullptr || entry->hostEntries != 1 || entry->kind == EntryKind::kInvisible)
    return nullptr;
  return entry;
}

bool NameTaken(HostFolder* folder, std::string_view upperName) {
  // A folder that cannot be read cannot show that a name is free.
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return true;
  return IndexedEntry(folder, upperName) != nullptr;
}

void ForgetEntry(HostFolder* folder, std::string_view upperName) {
  folder->index.Erase(upperName);
}

void RecordEntry(HostFolder* folder, std::string_view upperName, std::string_view hostName,
                 EntryKind kind) {
  FolderEntry* entry = folder->index.Add(upperName);
  size_t length = hostName.size() < 12 ? hostName.size() : 12;
  memcpy(entry->hostName, hostName.data(), length);
  entry->hostName[length] = '\0';
  entry->kind = kind;
  entry->hostEntries = 1;
}

bool LookUpFile(const char* dosName, HostFile* file) {
  DosPath path = SplitDosPath(dosName);
  if (!path.valid) return Fail(kDosPathNotFound);
  // A name with a wildcard or a byte DOS forbids is no file's name.
  if (!IsShortName(path.name)) return Fail(kDosFileNotFound);
  file->folder = ResolveFolder(path.folder, path.rooted);
  if (file->folder == nullptr) return Fail(kDosPathNotFound);
  file->upperName = UpperShortName(path.name);
  file->entry = VisibleEntry(file->folder, file->upperName.view());
  if (file->entry == nullptr) Fail(kDosFileNotFound);
  return true;
}

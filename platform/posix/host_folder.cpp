// SPDX-License-Identifier: MIT
#include "host_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "folder_list.h"
#include "syscalls.h"

static EntryKind KindOf(int folderFd, const FolderEntry& entry, std::string_view upperName,
                        ListedType type) {
  if (type == ListedType::kFile) return EntryKind::kFile;
  if (type == ListedType::kFolder) return EntryKind::kFolder;
  if (type == ListedType::kOther) return EntryKind::kInvisible;
  char name[13];
  HostNameOf(upperName, entry, name);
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

static int OpenFolderAt(int parentFd, const char* hostName) {
  return posixSyscalls.openat(parentFd, hostName, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

enum : size_t { kHostNameBytes = 256 };  // a host name and its NUL

// Opens the one host folder whose name equals `component` ignoring case.
// Works in buffers of its own: resolving a folder asks for no memory.
static int OpenComponent(int parentFd, std::string_view component) {
  if (component.size() >= kHostNameBytes) {
    errno = ENAMETOOLONG;
    return -1;
  }
  char given[kHostNameBytes];
  memcpy(given, component.data(), component.size());
  given[component.size()] = '\0';
  if (component == "." || component == "..") return OpenFolderAt(parentFd, given);
  char match[kHostNameBytes];
  int matches = 0;
  bool listed = ListFolder(parentFd, [&](std::string_view name, ListedType) {
    if (EqualIgnoringCase(name, component)) {
      memcpy(match, name.data(), name.size());
      match[name.size()] = '\0';
      ++matches;
    }
  });
  if (!listed) {
    // A folder that may be passed but not read: only the spellings of the
    // name itself can be tried, and only one of them may exist.
    char lower[kHostNameBytes];
    for (size_t i = 0; i <= component.size(); ++i) {
      char c = given[i];
      lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    }
    for (const char* spelling : {static_cast<const char*>(given), static_cast<const char*>(lower)}) {
      struct stat status;
      if (posixSyscalls.fstatat(parentFd, spelling, &status, 0) == 0 &&
          (matches == 0 || strcmp(match, spelling) != 0)) {
        memcpy(match, spelling, component.size() + 1);
        ++matches;
      }
    }
  }
  // Two entries that differ only in case are a name DOS could not have.
  if (matches != 1) return -1;
  return OpenFolderAt(parentFd, match);
}

// Lists of names -------------------------------------------------------------

ShortNameList::ShortNameList(ShortNameList&& other) noexcept
    : items_(other.items_), size_(other.size_), capacity_(other.capacity_) {
  other.items_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

ShortNameList::~ShortNameList() { free(items_); }

void ShortNameList::Release() {
  free(items_);
  items_ = nullptr;
  size_ = capacity_ = 0;
}

bool ShortNameList::Push(const ShortName& name) {
  if (size_ == capacity_) {
    size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
    void* items = realloc(items_, capacity * sizeof(ShortName));
    if (items == nullptr) return false;
    items_ = static_cast<ShortName*>(items);
    capacity_ = capacity;
  }
  items_[size_++] = name;
  return true;
}

// Folders ------------------------------------------------------------------

namespace {

// A folder resolved once, by the upper-case text of the path that named it
// (with a leading `/` when rooted); null `folder` for a path that names none.
struct ResolvedFolder {
  char* key;
  size_t keyLength;
  HostFolder* folder;
};

// A run names a handful of folders: a short list, searched in turn, in
// memory from malloc, so that a failed allocation is an answer, not a throw.
ResolvedFolder* resolved;
size_t resolvedCount;
size_t resolvedCapacity;

bool SameKey(const ResolvedFolder& known, std::string_view dosPath, bool rooted) {
  size_t skip = rooted ? 1 : 0;
  if (known.keyLength != dosPath.size() + skip || (rooted && known.key[0] != '/')) return false;
  for (size_t i = 0; i < dosPath.size(); ++i) {
    char c = dosPath[i];
    if (static_cast<char>(c >= 'a' && c <= 'z' ? c & ~0x20 : c) != known.key[skip + i]) return false;
  }
  return true;
}

// False when memory for the list is short.
bool Remember(std::string_view dosPath, bool rooted, HostFolder* folder) {
  if (resolvedCount == resolvedCapacity) {
    size_t capacity = resolvedCapacity == 0 ? 8 : resolvedCapacity * 2;
    void* grown = realloc(resolved, capacity * sizeof(ResolvedFolder));
    if (grown == nullptr) return false;
    resolved = static_cast<ResolvedFolder*>(grown);
    resolvedCapacity = capacity;
  }
  size_t skip = rooted ? 1 : 0;
  char* key = static_cast<char*>(malloc(dosPath.size() + skip + 1));
  if (key == nullptr) return false;
  if (rooted) key[0] = '/';
  for (size_t i = 0; i < dosPath.size(); ++i) {
    char c = dosPath[i];
    key[skip + i] = static_cast<char>(c >= 'a' && c <= 'z' ? c & ~0x20 : c);
  }
  key[dosPath.size() + skip] = '\0';
  resolved[resolvedCount++] = ResolvedFolder{key, dosPath.size() + skip, folder};
  return true;
}

// The run names one outbound again and again, in the same bytes: the text
// of the last path resolved, as it was given, finds it with one compare.
char* lastText;
size_t lastLength = SIZE_MAX;  // none yet
size_t lastCapacity;
bool lastRooted;
size_t last;

void RememberLast(std::string_view dosPath, bool rooted, size_t known) {
  last = known;
  if (dosPath.size() > lastCapacity) {
    // Without memory for the copy the next look-up takes the longer way.
    void* grown = realloc(lastText, dosPath.size());
    if (grown == nullptr) {
      lastLength = SIZE_MAX;  // matches no path
      return;
    }
    lastText = static_cast<char*>(grown);
    lastCapacity = dosPath.size();
  }
  if (!dosPath.empty()) memcpy(lastText, dosPath.data(), dosPath.size());
  lastLength = dosPath.size();
  lastRooted = rooted;
}

}  // namespace

HostFolder* ResolveFolder(std::string_view dosPath, bool rooted) {
  if (last < resolvedCount && lastLength == dosPath.size() && lastRooted == rooted &&
      (dosPath.empty() || memcmp(lastText, dosPath.data(), dosPath.size()) == 0)) {
    if (resolved[last].folder == nullptr) Fail(kDosPathNotFound);
    return resolved[last].folder;
  }
  size_t known = resolvedCount;
  // Folders on the way are resolved once per run.
  for (size_t i = 0; i < resolvedCount && known == resolvedCount; ++i)
    if (SameKey(resolved[i], dosPath, rooted)) known = i;
  if (known < resolvedCount) {
    RememberLast(dosPath, rooted, known);
    if (resolved[known].folder == nullptr) Fail(kDosPathNotFound);
    return resolved[known].folder;
  }
  int fd = posixSyscalls.openat(AT_FDCWD, rooted ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  for (size_t start = 0; start <= dosPath.size() && fd >= 0;) {
    size_t end = dosPath.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = dosPath.size();
    if (end > start) {
      int next = OpenComponent(fd, dosPath.substr(start, end - start));
      posixSyscalls.close(fd);
      fd = next;
    }
    start = end + 1;
  }
  HostFolder* folder = nullptr;
  if (fd >= 0) {
    // From malloc: even a nothrow new goes through the throwing one.
    void* memory = malloc(sizeof(HostFolder));
    if (memory == nullptr) {
      posixSyscalls.close(fd);
      FailForMemory();
      return nullptr;
    }
    folder = new (memory) HostFolder();
    folder->fd = fd;
  }
  if (!Remember(dosPath, rooted, folder)) {
    // Resolved again next time, when memory may allow; never kept twice.
    if (folder != nullptr) {
      posixSyscalls.close(folder->fd);
      folder->~HostFolder();
      free(folder);
    }
    FailForMemory();
    return nullptr;
  }
  RememberLast(dosPath, rooted, resolvedCount - 1);
  if (folder == nullptr) Fail(kDosPathNotFound);
  return folder;
}

namespace {

// Host entries of a folder read, taken a batch at a time, so that the index
// can fetch the slots of a whole batch at once instead of one after another.
struct ReadEntry {
  FoldedName name;
  char hostName[13];
  ListedType type;
  size_t hash;
};

// The identity of a host entry for the snapshot of deletable files: one
// status call of the entry itself (a link's own, as a delete judges it).
// False when it has none to give (gone since the read, or it cannot be
// examined): then no file of that name is the run's to judge.
bool IdentityOf(int folderFd, const char* hostName, FileIdentity* identity) {
  struct stat status;
  if (posixSyscalls.fstatat(folderFd, hostName, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *identity = FileIdentity{static_cast<uint64_t>(status.st_ino), status.st_ctim};
  return true;
}

void CopyHostName(char (&to)[13], std::string_view name) {
  memcpy(to, name.data(), name.size());
  to[name.size()] = '\0';
}

enum : size_t { kReadBatch = 32 };

// Whether a name the index holds (a valid 8.3 name) matches a pattern. The
// run's patterns (`*.CLO`, `*.WUX`, `*.WU_`) take any base, so the
// extension alone is compared, as the full match would compare it.
struct NameFilter {
  const DosPattern* pattern;
  bool anyBase;

  explicit NameFilter(const DosPattern* given) : pattern(given), anyBase(false) {
    if (pattern == nullptr) return;
    anyBase = true;
    for (char c : pattern->base) anyBase = anyBase && c == '?';
  }

  bool Matches(const ShortName& name) const {
    if (pattern == nullptr) return true;
    if (!anyBase) return MatchesDosPattern(*pattern, name.view());
    return ExtensionMatches(name.view());
  }

  // Whether a host name, before it is upper-cased, may match: false only
  // when Matches would be false for it upper-cased.
  bool MayMatch(std::string_view hostName) const {
    return pattern == nullptr || !anyBase || ExtensionMatches(hostName);
  }

 private:
  // In either letter case: the pattern is upper case, and upper-casing
  // changes only letters.
  bool ExtensionMatches(std::string_view name) const {
    const char* dot = static_cast<const char*>(memchr(name.data(), '.', name.size()));
    const char* end = name.data() + name.size();
    const char* extension = dot == nullptr ? end : dot + 1;
    size_t length = static_cast<size_t>(end - extension);
    for (size_t i = 0; i < 3; ++i) {
      char actual = i < length ? extension[i] : ' ';
      if (actual >= 'a' && actual <= 'z') actual = static_cast<char>(actual & ~0x20);
      if (pattern->extension[i] != '?' && pattern->extension[i] != actual) return false;
    }
    return true;
  }
};

struct FolderRefresh {
  HostFolder* folder;
  NameFilter filter;
  ShortNameList* matches;
  FileIdentities* identities;  // the snapshot being taken, if any
  bool shortOfMemory;
  FolderDigest digest;
  bool examines;  // an entry's kind took a status call
  size_t sharedNames;  // names that two host entries have
  bool building;  // the index was empty when the read began
  ReadEntry batch[kReadBatch];
  size_t batched;

  void Take(std::string_view name, ListedType type) {
    AddEntry(&digest, name, type);
    if (type == ListedType::kLink || type == ListedType::kUnknown) examines = true;
    if (name.size() > 12) return;  // longer than any 8.3 name
    ReadEntry& entry = batch[batched++];
    entry.name = FoldName(name);
    CopyHostName(entry.hostName, name);
    entry.type = type;
    entry.hash = ShortNameHash(entry.name.upper.view());
    if (batched == kReadBatch) Flush();
  }

  void Flush() {
    for (size_t i = 0; i < batched; ++i) {
      folder->index.Prefetch(batch[i].hash);
      if (identities != nullptr) identities->PrefetchName(batch[i].name.upper.view());
    }
    for (size_t i = 0; i < batched; ++i) Apply(batch[i]);
    batched = 0;
  }

  void Apply(const ReadEntry& read) {
    FolderIndex& index = folder->index;
    std::string_view upper = read.name.upper.view();
    // A name already in the index is a valid 8.3 name; letter case does not
    // change that, since every byte DOS forbids is a non-letter.
    bool seen = false;
    // A read into an empty index adds every name at once: one met before in
    // this read is a second host entry of it.
    FolderEntry* entry = building ? nullptr : index.MarkKnown(upper, read.hash, &seen);
    if (entry == nullptr) {
      if (!IsShortName(upper)) return;
      bool added = false;
      entry = index.Add(upper, read.hash, &added);
      if (entry == nullptr) {
        shortOfMemory = true;
        return;
      }
      seen = !added;
    }
    if (identities != nullptr) {
      FileIdentity identity;
      bool added = IdentityOf(folder->fd, read.hostName, &identity)
                       ? identities->Add(upper, identity, seen)
                       : !seen || identities->AddShared(upper);
      if (!added) shortOfMemory = true;
    }
    if (seen) {
      if (entry->hostEntries < 2) {
        ++entry->hostEntries;
        ++sharedNames;
      }
      return;
    }
    entry->lowerLetters = read.name.lowerLetters;
    entry->hostEntries = 1;
    entry->kind = KindOf(folder->fd, *entry, upper, read.type);
    if (matches != nullptr && filter.Matches(read.name.upper) && !matches->Push(read.name.upper))
      shortOfMemory = true;
  }
};

// A read that expects the folder to hold what the index says: it sums the
// digest and collects the matches, and touches the index not at all. If the
// digest is the expected one, the index is up to date as it stands. Names
// that a whole read would leave out (not 8.3 names, or a second entry of a
// name in another letter case) may be among the matches here; the search
// passes over them as it passes over names gone since the read, since the
// index has no visible entry of them.
//
// It takes the snapshot of deletable files too, when one is pending and no
// name has two host entries (which only a whole read tells apart): every
// 8.3 name goes in with the identity of its file; other names are never
// asked about.
struct ExpectedRead {
  int folderFd;
  NameFilter filter;
  ShortNameList* matches;
  FileIdentities* identities;  // the snapshot being taken, if any
  bool shortOfMemory;
  FolderDigest digest;
  bool examines;
  struct Named {
    ShortName name;
    char hostName[13];
  } batch[kReadBatch];
  size_t batched;

  void Take(std::string_view name, ListedType type) {
    AddEntry(&digest, name, type);
    if (type == ListedType::kLink || type == ListedType::kUnknown) examines = true;
    if (name.size() > 12) return;
    if (identities != nullptr) {
      FoldedName folded = FoldName(name);
      if (IsShortName(folded.upper.view())) {
        Named& named = batch[batched++];
        named.name = folded.upper;
        CopyHostName(named.hostName, name);
        if (batched == kReadBatch) Flush();
      }
      if (matches != nullptr && filter.Matches(folded.upper) && !matches->Push(folded.upper))
        shortOfMemory = true;
      return;
    }
    if (matches == nullptr || !filter.MayMatch(name)) return;
    FoldedName folded = FoldName(name);
    if (filter.Matches(folded.upper) && !matches->Push(folded.upper)) shortOfMemory = true;
  }

  void Flush() {
    for (size_t i = 0; i < batched; ++i) identities->PrefetchName(batch[i].name.view());
    for (size_t i = 0; i < batched; ++i) {
      FileIdentity identity;
      if (IdentityOf(folderFd, batch[i].hostName, &identity) &&
          !identities->Add(batch[i].name.view(), identity, false))
        shortOfMemory = true;
    }
    batched = 0;
  }
};

// What a search makes of a listing that failed. The folder is open, so a
// listing that fails never shows that nothing matches: to a search, "not
// found" would read as "no such files".
bool ListingFailed(int listError) {
  if (listError == ENOENT || listError == ENOTDIR) return Fail(kDosGeneralFailure);
  errno = listError;
  return FailWithErrno();
}

}  // namespace

// The snapshot of deletable files begun afresh, with room for the folder
// as the index knows it (and a few more), or given up: then DosDelete
// deletes nothing there. A snapshot that missed some entries would leave
// them undeletable at best; with none at all, the run deletes nothing.
static void StartSnapshot(HostFolder* folder) {
  folder->deletableFiles.Clear();
  folder->deletableFiles.Reserve(folder->index.size() + folder->index.size() / 32);
}

static void LoseSnapshot(HostFolder* folder) {
  folder->deletableFiles.Clear();
  folder->deletable = Snapshot::kFailed;
}

enum class Expected : uint8_t { kFound, kChanged, kFailed };

// A read that expects the folder as the index has it. kFailed with the error
// set; kChanged when the folder is not what the layer expects, and a read
// that examines every entry must follow.
static Expected ReadAsExpected(HostFolder* folder, const DosPattern* pattern, ShortNameList* matches,
                               bool snapshot) {
  ExpectedRead read{folder->fd, NameFilter(pattern), matches, snapshot ? &folder->deletableFiles : nullptr,
                    false, {}, false, {}, 0};
  bool listed =
      ListFolder(folder->fd, [&](std::string_view name, ListedType type) { read.Take(name, type); });
  int listError = errno;
  if (snapshot) read.Flush();
  if (!listed || read.shortOfMemory) {
    if (snapshot) LoseSnapshot(folder);
    if (listed) FailForMemory();
    else ListingFailed(listError);
    return Expected::kFailed;
  }
  if (read.digest != folder->expected || read.examines) return Expected::kChanged;
  if (snapshot) folder->deletable = Snapshot::kTaken;
  return Expected::kFound;
}

// A read that brings the index up to date entry by entry.
static bool ReadEveryEntry(HostFolder* folder, const DosPattern* pattern, ShortNameList* matches,
                           bool snapshot) {
  folder->expectedKnown = false;
  folder->index.BeginRefresh();
  FolderRefresh refresh{folder, NameFilter(pattern), matches,
                        snapshot ? &folder->deletableFiles : nullptr, false, {}, false, 0,
                        folder->index.size() == 0, {}, 0};
  bool listed =
      ListFolder(folder->fd, [&](std::string_view name, ListedType type) { refresh.Take(name, type); });
  int listError = errno;
  refresh.Flush();
  if ((!listed || refresh.shortOfMemory) && snapshot) LoseSnapshot(folder);
  if (refresh.shortOfMemory) {
    // Some names read may be missing from the index: it must not answer
    // from it until a whole read has gone through.
    folder->indexed = false;
    return FailForMemory();
  }
  if (!listed) return ListingFailed(listError);  // what was read is kept: nothing is dropped
  folder->index.EndRefresh();
  folder->indexed = true;
  folder->expected = refresh.digest;
  folder->expectedKnown = !refresh.examines;
  folder->sharedNames = refresh.sharedNames;
  if (snapshot) folder->deletable = Snapshot::kTaken;
  return true;
}

bool ReadFolder(HostFolder* folder, const DosPattern* pattern, ShortNameList* matches) {
  if (matches != nullptr) matches->Clear();
  // The first read after DosFixDeletableFiles (the flow-file search that
  // follows it) is the snapshot of deletable files too: the folder is not
  // read twice for it.
  bool snapshot = folder->deletable == Snapshot::kPending;
  if (snapshot) StartSnapshot(folder);
  // Only a whole read tells the two host entries of a name apart.
  if (folder->indexed && folder->expectedKnown && (!snapshot || folder->sharedNames == 0)) {
    switch (ReadAsExpected(folder, pattern, matches, snapshot)) {
      case Expected::kFound: return true;
      case Expected::kFailed: return false;
      case Expected::kChanged:
        // Changed behind the layer's back: read again, every entry examined.
        if (matches != nullptr) matches->Clear();
        if (snapshot) StartSnapshot(folder);
        break;
    }
  }
  return ReadEveryEntry(folder, pattern, matches, snapshot);
}

static const FolderEntry* IndexedEntry(HostFolder* folder, std::string_view upperName) {
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return nullptr;
  return folder->index.Find(upperName);
}

static bool IsVisible(const FolderEntry* entry) {
  return entry != nullptr && entry->hostEntries == 1 && entry->kind != EntryKind::kInvisible;
}

const FolderEntry* VisibleEntry(HostFolder* folder, std::string_view upperName, size_t hash) {
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return nullptr;
  const FolderEntry* entry = folder->index.Find(upperName, hash);
  return IsVisible(entry) ? entry : nullptr;
}

const FolderEntry* VisibleEntry(HostFolder* folder, std::string_view upperName) {
  return VisibleEntry(folder, upperName, ShortNameHash(upperName));
}

// Whether the host may have an entry of this name that the index does not
// know: a file written since the folder was read. Asks for the spellings a
// writer uses (the name as the program gave it, upper case, lower case), one
// fstatat each, and answers yes also for any error but "no such entry".
//
// The choice, and what it costs: a miss is common (a flow line names a file
// already sent), so a miss must not read the whole folder again: it costs
// two fstatat (three when the program spells the name in mixed case), about
// two microseconds on tmpfs. The
// folder's change stamps cannot tell: they change with the layer's own
// renames too, and a coarse clock gives one stamp to changes close
// together. So a miss costs two or three fstatat, and a name that one of
// them finds costs one read of the folder, after which the index answers
// by the DOS rules (a name that two host entries share is still never
// used). What stays open: a name written behind the layer's back in mixed
// case (`Ab12Cd34.Wux`) is not found until the next read of the folder; it
// was not there when the run took its snapshot of deletable files either,
// so no sweep of the run deletes it.
static bool MayBeOnHost(HostFolder* folder, std::string_view givenName, std::string_view upperName) {
  char spellings[3][13];
  size_t length = upperName.size();
  for (size_t i = 0; i < length; ++i) {
    char upper = upperName[i];
    spellings[0][i] = givenName[i];
    spellings[1][i] = upper;
    spellings[2][i] = static_cast<char>(upper >= 'A' && upper <= 'Z' ? upper | 0x20 : upper);
  }
  for (int s = 0; s < 3; ++s) {
    spellings[s][length] = '\0';
    bool tried = false;
    for (int t = 0; t < s; ++t) tried = tried || memcmp(spellings[t], spellings[s], length) == 0;
    if (tried) continue;
    struct stat status;
    if (posixSyscalls.fstatat(folder->fd, spellings[s], &status, AT_SYMLINK_NOFOLLOW) == 0)
      return true;
    if (errno != ENOENT) return true;
  }
  return false;
}

bool CurrentEntry(HostFolder* folder, std::string_view givenName, std::string_view upperName,
                  const FolderEntry** entry) {
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return false;
  const FolderEntry* indexed = folder->index.Find(upperName);
  *entry = IsVisible(indexed) ? indexed : nullptr;
  // An entry that the index holds, visible or not, was read or made by the
  // layer itself; only a name it lacks altogether is asked of the host. (A
  // name that two host entries shared at the read stays unused even if one
  // of them has gone since: the snapshot of deletable files marks such a
  // name too, so no sweep deletes the one left either.)
  if (indexed != nullptr) return true;
  if (!MayBeOnHost(folder, givenName, upperName)) return true;
  if (!ReadFolder(folder, nullptr, nullptr)) return false;
  *entry = VisibleEntry(folder, upperName);
  return true;
}

bool NameTaken(HostFolder* folder, std::string_view upperName) {
  // A folder that cannot be read cannot show that a name is free.
  if (!folder->indexed && !ReadFolder(folder, nullptr, nullptr)) return true;
  return IndexedEntry(folder, upperName) != nullptr;
}

void ForgetEntry(HostFolder* folder, std::string_view upperName) {
  folder->index.Erase(upperName);
  folder->expectedKnown = false;
}

// The layer renames and deletes files only, and while the digest is known
// the folder holds no link and no entry of a kind the listing does not give
// (a read that met one examines every entry): a file the layer changes is
// one the listing calls a file.
void DropEntry(HostFolder* folder, std::string_view upperName) {
  FolderEntry erased;
  if (!folder->index.Erase(upperName, &erased)) {
    folder->expectedKnown = false;
    return;
  }
  char hostName[13];
  HostNameOf(upperName, erased, hostName);
  RemoveEntry(&folder->expected, hostName, ListedType::kFile);
}

void RecordFile(HostFolder* folder, std::string_view upperName, std::string_view hostName) {
  AddEntry(&folder->expected, hostName, ListedType::kFile);
  FolderEntry* entry = folder->index.Add(upperName);
  if (entry == nullptr) {
    // The host has changed and the index has no room to say so: the next
    // look-up reads the folder again rather than answer from it.
    folder->indexed = false;
    return;
  }
  if (!SetHostName(entry, upperName, hostName)) {
    // A spelling the index cannot keep: the entry goes, and the next
    // look-up reads the folder.
    folder->index.Erase(upperName);
    folder->indexed = false;
    return;
  }
  entry->kind = EntryKind::kFile;
  entry->hostEntries = 1;
}

bool LookUpFile(const char* dosName, HostFile* file, LookUp what) {
  try {
    DosPath path = SplitDosPath(dosName);
    if (!path.valid) return Fail(kDosPathNotFound);
    // A name with a wildcard or a byte DOS forbids is no file's name.
    if (!IsShortName(path.name)) return Fail(kDosFileNotFound);
    file->folder = ResolveFolder(path.folder, path.rooted);
    if (file->folder == nullptr) return false;  // with its error
    file->upperName = UpperShortName(path.name);
    file->entry = nullptr;
    if (what == LookUp::kNameOnly) return true;
    if (!CurrentEntry(file->folder, path.name, file->upperName.view(), &file->entry)) return false;
    if (file->entry == nullptr) {
      Fail(kDosFileNotFound);
      return true;
    }
    HostNameOf(file->upperName.view(), *file->entry, file->hostName);
    return true;
  } catch (const std::bad_alloc&) {
    return FailForMemory();
  }
}

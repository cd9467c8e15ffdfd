// SPDX-License-Identifier: MIT
// The POSIX layer on real folders: how it shows a Unix folder to a DOS program.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../../platform/dos.h"
#include "../../../platform/posix/form.h"
#include "../../../platform/posix/process.h"
#include "../../../platform/posix/syscalls.h"

namespace {

class PosixLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wux-posix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    saved = posixSyscalls;
  }
  void TearDown() override {
    posixSyscalls = saved;
    std::string command = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return root + "/" + name; }
  void Write(const std::string& name, const std::string& bytes = "x") const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool Exists(const std::string& name) const {
    struct stat status;
    return lstat(Path(name).c_str(), &status) == 0;
  }
  std::set<std::string> HostNames() const {
    std::set<std::string> names;
    std::string command = "ls -A '" + root + "'";
    FILE* list = popen(command.c_str(), "r");
    char line[4096];
    while (fgets(line, sizeof line, list)) names.insert(std::string(line, strcspn(line, "\n")));
    pclose(list);
    return names;
  }
  // The DOS view's name of a file in the test folder.
  std::string Dos(const std::string& name) const { return root + "\\" + name; }

  // The watch is set up only where a search at every look would cost more:
  // in a folder of many host entries, as the run's first search found them.
  // Long names count, since a search reads them too.
  void WatchLargeFolder() {
    for (int i = 0; i < 1500; ++i) Write("bundle-" + std::to_string(i) + ".tmp");
    Search("*.CLO");
    DosWatchFiles(Dos("*.CLO").c_str());
  }

  // Every name a search of `pattern` returns, in order.
  std::vector<std::string> Search(const std::string& pattern, uint8_t attributes = kDosAnyFile) {
    std::vector<std::string> names;
    DosFindData area;
    DosSetTransferArea(&area);
    for (bool found = DosFindFirst(Dos(pattern).c_str(), attributes); found; found = DosFindNext())
      names.push_back(area.name);
    return names;
  }

  std::string root;
  PosixSyscalls saved;
};

TEST_F(PosixLayerTest, OnlyShortNamesAreVisibleAndTheyShowUpperCase) {
  for (const char* name : {"00a1ff02.wux", "Ab12Cd34.Wux", "abcdefghij.wux", "x.wuxy", "bundle.wux.tmp",
                           "a b.wux", "00A1FF02.PKT"})
    Write(name);
  std::vector<std::string> found = Search("*.WUX");
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
            (std::set<std::string>{"00A1FF02.WUX", "AB12CD34.WUX"}));
  EXPECT_FALSE(DosDelete(Dos("ABCDEFGH.WUX").c_str()));
  EXPECT_TRUE(Exists("abcdefghij.wux"));
}

TEST_F(PosixLayerTest, TwoHostEntriesThatDifferOnlyInCaseAreNeitherSeen) {
  Write("a.wux", "lower");
  Write("A.WUX", "upper");
  Write("B.WUX");
  EXPECT_EQ(Search("*.WUX"), std::vector<std::string>{"B.WUX"});
  // A search that asks for stamps lists the flow files, each of which the
  // run must read: it shows the name, so that the open that fails puts the
  // run in doubt.
  std::vector<std::string> stamped = Search("*.WUX", kDosAnyFile | kDosWithStamp);
  EXPECT_EQ(std::set<std::string>(stamped.begin(), stamped.end()),
            (std::set<std::string>{"A.WUX", "B.WUX"}));
  DosHandle handle;
  EXPECT_FALSE(DosOpen(Dos("A.WUX").c_str(), kDosOpenReadOnly, &handle));
  EXPECT_FALSE(DosDelete(Dos("A.WUX").c_str()));
  EXPECT_FALSE(DosRename(Dos("A.WUX").c_str(), Dos("A.WU_").c_str()));
  EXPECT_FALSE(DosRename(Dos("B.WUX").c_str(), Dos("A.WUX").c_str()));
  EXPECT_EQ(HostNames(), (std::set<std::string>{"a.wux", "A.WUX", "B.WUX"}));
}

TEST_F(PosixLayerTest, FoldersOnTheWayAreFoundIgnoringCaseButNeverByGuessing) {
  mkdir(Path("Mail").c_str(), 0755);
  mkdir(Path("Mail/out").c_str(), 0755);
  Write("Mail/out/A.WUX");
  mkdir(Path("twin").c_str(), 0755);
  mkdir(Path("TWIN").c_str(), 0755);
  Write("twin/A.WUX");
  DosFindData area;
  DosSetTransferArea(&area);
  EXPECT_TRUE(DosFindFirst((root + "/MAIL\\OUT\\*.WUX").c_str(), kDosAnyFile));
  EXPECT_FALSE(DosFindFirst((root + "/TWIN\\*.WUX").c_str(), kDosAnyFile));
  EXPECT_FALSE(DosFindFirst("C:\\TMP\\*.WUX", kDosAnyFile));
}

TEST_F(PosixLayerTest, FoldersFifosSocketsAndDanglingLinksAreNoFiles) {
  mkdir(Path("D.WUX").c_str(), 0755);
  mkfifo(Path("F.WUX").c_str(), 0644);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("S.WUX").c_str());
  int bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(sock);
  ASSERT_EQ(bound, 0);
  symlink("GONE", Path("L.WUX").c_str());
  symlink("D.WUX", Path("K.WUX").c_str());
  EXPECT_TRUE(Search("*.WUX").empty());
  std::vector<std::string> withFolders = Search("*.WUX", kDosAnyFile | kDosDirectory);
  EXPECT_EQ(std::set<std::string>(withFolders.begin(), withFolders.end()),
            (std::set<std::string>{"D.WUX", "K.WUX"}));
  DosHandle handle;
  // Opening a FIFO would block until a writer comes; it is never tried.
  EXPECT_FALSE(DosOpen(Dos("F.WUX").c_str(), kDosOpenReadOnly, &handle));
  // Folders are the contract test's (tests/platform); these are Unix's own.
  for (const char* name : {"F.WUX", "S.WUX", "L.WUX"}) {
    EXPECT_FALSE(DosDelete(Dos(name).c_str())) << name;
    EXPECT_FALSE(DosRename(Dos(name).c_str(), Dos("Z.WU_").c_str())) << name;
    EXPECT_TRUE(Exists(name));
  }
}

// Opening a device, even with nothing read, can arm a watchdog, rewind a
// tape or hang up a modem: a found name that has become a link to one since
// the folder was read is never opened. Only a regular file is opened to be
// read, also when the name changes while the layer opens it.
namespace opened {
int devices;           // opens for reading that gave anything but a regular file
int deviceReads;       // reads of one
std::string swapName;  // replaced by a link to /dev/null by the first call on it
bool Other(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}
void SwapOnce(int folderFd, const char* name) {
  if (swapName.empty() || swapName != name) return;
  swapName.clear();
  unlinkat(folderFd, name, 0);
  symlinkat("/dev/null", folderFd, name);
}
int OpenAt(int folderFd, const char* name, int flags, mode_t mode) {
  int fd = openat(folderFd, name, flags, mode);
  if (fd >= 0 && (flags & O_PATH) == 0 && Other(fd)) ++devices;
  SwapOnce(folderFd, name);
  return fd;
}
ssize_t Read(int fd, void* buffer, size_t count) {
  if (Other(fd)) ++deviceReads;
  return read(fd, buffer, count);
}
int StatAt(int folderFd, const char* name, struct stat* status, int flags) {
  int result = fstatat(folderFd, name, status, flags);
  SwapOnce(folderFd, name);
  return result;
}
}  // namespace opened

TEST_F(PosixLayerTest, OnlyARegularFileIsEverOpenedForReading) {
  struct Case {
    const char* what;
    bool swapWhileOpening;  // else before the open, after the folder read
  } cases[] = {{"replaced by a link to a device since the folder was read", false},
               {"replaced by a link to a device while the layer opens it", true}};
  for (const Case& c : cases) {
    posixSyscalls = saved;
    Write("F.CLO", "flow");
    ASSERT_EQ(Search("*.CLO"), std::vector<std::string>{"F.CLO"}) << c.what;
    opened::devices = opened::deviceReads = 0;
    opened::swapName.clear();
    posixSyscalls.openat = opened::OpenAt;
    posixSyscalls.read = opened::Read;
    posixSyscalls.fstatat = opened::StatAt;
    if (c.swapWhileOpening) {
      opened::swapName = "F.CLO";
    } else {
      unlink(Path("F.CLO").c_str());
      symlink("/dev/null", Path("F.CLO").c_str());
    }
    DosHandle handle;
    bool open = DosOpen(Dos("F.CLO").c_str(), kDosOpenReadOnly, &handle);
    // The Linux form resolves the name once and opens what it found; the
    // portable one can only open the name again, and refuse what it got.
    if (WUX_POSIX_WATCHES || !c.swapWhileOpening) {
      EXPECT_EQ(opened::devices, 0) << c.what;
    } else {
      EXPECT_FALSE(open) << c.what;
    }
    if (open) {
      // Only the file the layer found: the one that stood under the name.
      char bytes[8];
      uint16_t got = 0;
      EXPECT_TRUE(DosRead(handle, bytes, sizeof bytes, &got)) << c.what;
      EXPECT_EQ(std::string(bytes, got), "flow") << c.what;
      DosClose(handle);
    } else {
      EXPECT_EQ(DosLastError(), kDosAccessDenied) << c.what;
    }
    EXPECT_EQ(opened::deviceReads, 0) << c.what;
    if (WUX_POSIX_WATCHES && c.swapWhileOpening) {
      EXPECT_TRUE(open) << c.what;
    }
    posixSyscalls = saved;
    unlink(Path("F.CLO").c_str());
  }
}

TEST_F(PosixLayerTest, AFileWithoutOwnerWriteIsReadOnlyEvenForRoot) {
  Write("R.WUX");
  chmod(Path("R.WUX").c_str(), 0444);
  Write("T.WUX");
  symlink("T.WUX", Path("L.WUX").c_str());
  symlink("R.WUX", Path("M.WUX").c_str());
  // A read-only file itself is the contract test's; a link to one is Unix's.
  EXPECT_FALSE(DosDelete(Dos("M.WUX").c_str()));
  // Only the link goes, never the file it points to.
  EXPECT_TRUE(DosDelete(Dos("L.WUX").c_str()));
  EXPECT_FALSE(Exists("L.WUX"));
  EXPECT_TRUE(Exists("T.WUX"));
}

TEST_F(PosixLayerTest, ARenameNeverReplacesAnEntryOfAnyKindInAnyCase) {
  Write("A.WUX", "a");
  Write("a.wu_", "held");
  mkfifo(Path("c.wu_").c_str(), 0644);
  Write("C.WUX", "c");
  Write("Q.WUX", "q");
  Write("q.wu_", "1");
  Write("Q.WU_", "2");
  // A file, a folder or a wildcard in the way are the contract test's; a
  // name taken in another letter case, a FIFO, or twice, are Unix's.
  for (const char* name : {"A", "C", "Q"})
    EXPECT_FALSE(
        DosRename(Dos(std::string(name) + ".WUX").c_str(), Dos(std::string(name) + ".WU_").c_str()));
  EXPECT_EQ(Read("A.WUX"), "a");
  EXPECT_EQ(Read("a.wu_"), "held");
  EXPECT_FALSE(DosRename(Dos("A.WUX").c_str(), Dos("A B.WU_").c_str()));
}

TEST_F(PosixLayerTest, ARenameKeepsTheHostNamesLetterCase) {
  Write("00a1ff02.wux", "one");
  Write("Ab12Cd34.Wux", "two");
  Write("00A1FF03.WUX", "three");
  for (const char* name : {"00A1FF02", "AB12CD34", "00A1FF03"})
    ASSERT_TRUE(
        DosRename(Dos(std::string(name) + ".WUX").c_str(), Dos(std::string(name) + ".WU_").c_str()));
  EXPECT_EQ(HostNames(), (std::set<std::string>{"00a1ff02.wu_", "Ab12Cd34.Wu_", "00A1FF03.WU_"}));
  for (const char* name : {"00A1FF02", "AB12CD34", "00A1FF03"})
    ASSERT_TRUE(
        DosRename(Dos(std::string(name) + ".WU_").c_str(), Dos(std::string(name) + ".WUX").c_str()));
  EXPECT_EQ(HostNames(), (std::set<std::string>{"00a1ff02.wux", "Ab12Cd34.Wux", "00A1FF03.WUX"}));
  EXPECT_EQ(Read("Ab12Cd34.Wux"), "two");
}

int FailWithEinval(int, const char*, int, const char*, unsigned) {
  errno = EINVAL;
  return -1;
}
int FailWithEperm(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

TEST_F(PosixLayerTest, WithoutAtomicNoReplaceTheLinkFallbackStillNeverReplaces) {
  posixSyscalls.renameat2 = FailWithEinval;
  Write("A.WUX", "a");
  Write("B.WUX", "b");
  Write("B.WU_", "held");
  EXPECT_TRUE(DosRename(Dos("A.WUX").c_str(), Dos("A.WU_").c_str()));
  EXPECT_FALSE(DosRename(Dos("B.WUX").c_str(), Dos("B.WU_").c_str()));
  EXPECT_EQ(HostNames(), (std::set<std::string>{"A.WU_", "B.WUX", "B.WU_"}));
  EXPECT_EQ(Read("A.WU_"), "a");
  EXPECT_EQ(Read("B.WU_"), "held");
}

TEST_F(PosixLayerTest, WithNeitherNoReplaceNorHardLinksARenameFailsRatherThanRisk) {
  // A FUSE FAT file system, say: no way to rename that refuses an existing
  // name, and a check before a plain rename would lose a file made between.
  posixSyscalls.renameat2 = FailWithEinval;
  posixSyscalls.linkat = FailWithEperm;
  Write("A.WUX", "a");
  Write("B.WU_", "b");
  EXPECT_FALSE(DosRename(Dos("A.WUX").c_str(), Dos("A.WU_").c_str()));
  EXPECT_EQ(DosLastError(), kDosAccessDenied);  // so a hold is doubt: nothing is deleted
  EXPECT_FALSE(DosRename(Dos("B.WU_").c_str(), Dos("B.WUX").c_str()));
  EXPECT_EQ(Read("A.WUX"), "a");
  EXPECT_EQ(Read("B.WU_"), "b");
  EXPECT_EQ(HostNames(), (std::set<std::string>{"A.WUX", "B.WU_"}));
}

// A rename that finds no room for the new name (ENOSPC, or EDQUOT for a
// user's share) says so by its own error, so that the run stops holding.
TEST_F(PosixLayerTest, ARenameWithoutRoomOnTheDiskSaysTheDiskIsFull) {
  for (int error : {ENOSPC, EDQUOT}) {
    static int injected;
    injected = error;
    // The Linux form's rename, and the hard link that the portable form
    // renames by.
    posixSyscalls.renameat2 = [](int, const char*, int, const char*, unsigned) {
      errno = injected;
      return -1;
    };
    posixSyscalls.linkat = [](int, const char*, int, const char*, int) {
      errno = injected;
      return -1;
    };
    Write("A.WUX", "a");
    EXPECT_FALSE(DosRename(Dos("A.WUX").c_str(), Dos("A.WU_").c_str()));
    EXPECT_EQ(DosLastError(), kDosDiskFull) << error;
    EXPECT_EQ(HostNames(), (std::set<std::string>{"A.WUX"}));
    posixSyscalls = saved;
  }
}

// An unlink that is done, but answered "no such file", as a network file
// system answers one that it was sent twice.
int UnlinkAnsweredTwice(int dirFd, const char* name, int flags) {
  if (unlinkat(dirFd, name, flags) != 0) return -1;
  errno = ENOENT;
  return -1;
}

TEST_F(PosixLayerTest, AHardLinkRenameWhoseOldNameIsGoneKeepsTheNewOne) {
  posixSyscalls.renameat2 = FailWithEinval;
  posixSyscalls.unlinkat = UnlinkAnsweredTwice;
  Write("A.WUX", "a");
  EXPECT_TRUE(DosRename(Dos("A.WUX").c_str(), Dos("A.WU_").c_str()));
  EXPECT_EQ(HostNames(), (std::set<std::string>{"A.WU_"}));
  EXPECT_EQ(Read("A.WU_"), "a");
}

TEST_F(PosixLayerTest, ARenameCutOffBetweenLinkAndUnlinkIsFinishedByTheNextRename) {
  // What a kill between the two steps of the hard-link fallback leaves.
  Write("A.WUX", "a");
  ASSERT_EQ(link(Path("A.WUX").c_str(), Path("A.WU_").c_str()), 0);
  Write("B.WUX", "b");
  Write("B.WU_", "b");  // same bytes, but another file: still blocks
  EXPECT_TRUE(DosRename(Dos("A.WU_").c_str(), Dos("A.WUX").c_str()));
  EXPECT_FALSE(DosRename(Dos("B.WU_").c_str(), Dos("B.WUX").c_str()));
  EXPECT_EQ(HostNames(), (std::set<std::string>{"A.WUX", "B.WUX", "B.WU_"}));
  EXPECT_EQ(Read("A.WUX"), "a");
  struct stat status;
  ASSERT_EQ(stat(Path("A.WUX").c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 1u);
}

TEST_F(PosixLayerTest, FlowFilesAreReadFromABufferWithExactDosPositions) {
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += "^" + std::to_string(10000000 + i) + ".WUX\r\n";
  Write("A.CLO", bytes);
  static int reads;
  reads = 0;
  posixSyscalls.read = [](int fd, void* buffer, size_t count) {
    ++reads;
    return read(fd, buffer, count);
  };
  DosHandle handle;
  ASSERT_TRUE(DosOpen(Dos("A.CLO").c_str(), kDosOpenReadOnly, &handle));
  std::string seen;
  char block[256];
  uint16_t got;
  uint32_t position = 0;
  // Read a block, keep 100 bytes of it, move back over the rest.
  while (DosRead(handle, block, sizeof block, &got) && got > 0) {
    uint16_t keep = got < 100 ? got : 100;
    seen.append(block, keep);
    ASSERT_TRUE(DosSeek(handle, keep - got, kDosFromCurrent, &position));
  }
  EXPECT_EQ(seen, bytes);
  // One read fills the buffer; the others find the end of the file. Nowhere
  // near one per block of the caller, let alone one per line.
  EXPECT_LE(reads, 8);
  // Exact positions, seeks from the end and reads after a close are the
  // contract test's. A seek before the start fails here, by the read-ahead's
  // rule; DOS itself would move there, so the contract leaves it out.
  EXPECT_FALSE(DosSeek(handle, -1, kDosFromStart, &position));
  EXPECT_TRUE(DosClose(handle));
}

TEST_F(PosixLayerTest, PathsOfSeveralHundredBytesWork) {
  std::string folder;
  for (int i = 0; i < 40; ++i) {
    folder += (i ? "/" : "") + std::string("folder") + std::to_string(100 + i);
    mkdir(Path(folder).c_str(), 0755);
  }
  Write(folder + "/A.WUX");
  ASSERT_GT((root + "/" + folder).size(), 400u);
  std::string dosName = root + "/" + folder + "\\A.WUX";
  EXPECT_TRUE(DosRename(dosName.c_str(), (root + "/" + folder + "\\A.WU_").c_str()));
  EXPECT_TRUE(Exists(folder + "/A.WU_"));
}

// The outbound lock, taken in child processes: a lock is the process's own.
// Every way of naming the folder must wait for the one lock.
TEST_F(PosixLayerTest, OneLockPerFolderWhateverPathNamesIt) {
  mkdir(Path("out").c_str(), 0755);
  symlink("out", Path("link").c_str());
  std::string first = root + "/out\\";
  for (std::string second :
       {root + "/out\\", root + "/OUT\\", root + "/link\\", root + "/out/.\\", root + "/out"}) {
    int ready[2], go[2], order[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(order), 0);
    pid_t holder = fork();
    if (holder == 0) {
      DosLockFolder(first.c_str());
      char byte = 'L';
      write(ready[1], &byte, 1);
      read(go[0], &byte, 1);
      byte = 'R';  // released as the process ends
      write(order[1], &byte, 1);
      _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    pid_t waiter = fork();
    if (waiter == 0) {
      DosLockFolder(second.c_str());
      char got = 'W';
      write(order[1], &got, 1);
      _exit(0);
    }
    close(order[1]);
    // Time enough for the waiter to get a lock that did not exclude it.
    usleep(100 * 1000);
    write(go[1], &byte, 1);
    std::string seen;
    while (read(order[0], &byte, 1) == 1) seen += byte;
    EXPECT_EQ(seen, "RW") << second;
    int status;
    waitpid(holder, &status, 0);
    waitpid(waiter, &status, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1], order[0]}) close(fd);
  }
}

int FailFlock(int, int) {
  errno = ENOLCK;
  return -1;
}

TEST_F(PosixLayerTest, WhereNoLockCanBeHadTheRunGoesOnWithout) {
  posixSyscalls.flock = FailFlock;
  DosLockFolder((root + "\\").c_str());
  DosLockFolder((root + "/none\\").c_str());  // no such folder
  Write("A.WUX");
  EXPECT_TRUE(DosDelete(Dos("A.WUX").c_str()));
}

// After DosFixDeletableFiles a delete goes through only for a file that
// stood in the folder then, under that name.
// The snapshot is taken by the read after the fix: one that examines every
// entry when the folder was not read before, or one that finds the folder as
// an earlier read left it, and one that examines every entry again when a
// name has two host entries.
TEST_F(PosixLayerTest, DeletesAfterTheFixJudgeOnlyFilesThatWereThere) {
  const std::string top = root;
  for (const char* before : {"no read", "a read", "a read, and twins"}) {
    root = top + "/" + before;
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    Write("OLD.WUX");
    Write("held.wux");
    Write("B.WUX", "the old B");
    Write("gone.wux");
    Write("AGAIN.WUX", "the old one");
    if (strstr(before, "twins") != nullptr) {
      Write("TWIN.WUX");
      Write("twin.wux");
    }
    if (strcmp(before, "no read") != 0) {
      EXPECT_EQ(Search("*.WU_"), std::vector<std::string>{});
    }
    DosFixDeletableFiles((root + "\\").c_str());
    EXPECT_EQ(Search("*.CLO"), std::vector<std::string>{});  // the read that takes the snapshot
    // A file's change time comes from a clock that may lag the host's by one
    // tick; the changes below come a few ticks after the fix, as a mailer's
    // would, so that their change time shows.
    usleep(30000);
    // A file whose status changed since (renamed and back, rewritten, or new
    // on a reused inode number) is not the run's to judge either.
    ASSERT_TRUE(DosRename(Dos("HELD.WUX").c_str(), Dos("HELD.WU_").c_str()));
    ASSERT_TRUE(DosRename(Dos("HELD.WU_").c_str(), Dos("HELD.WUX").c_str()));
    Write("NEW.WUX");
    // Deleted and queued again: ext4 gives the new file the freed inode number.
    ASSERT_EQ(unlink(Path("AGAIN.WUX").c_str()), 0);
    Write("AGAIN.WUX", "a new one");
    Write("b.tmp", "a new B");
    ASSERT_EQ(rename(Path("b.tmp").c_str(), Path("B.WUX").c_str()), 0);         // replaced by rename
    ASSERT_EQ(rename(Path("gone.wux").c_str(), Path("GONE2.WUX").c_str()), 0);  // moved by another
    struct Case {
      const char* name;
      bool deleted;
    } cases[] = {{"OLD.WUX", true}, {"HELD.WUX", false},  {"NEW.WUX", false},
                 {"B.WUX", false},  {"GONE2.WUX", false}, {"AGAIN.WUX", false}};
    for (const Case& c : cases) {
      EXPECT_EQ(DosDelete(Dos(c.name).c_str()), c.deleted) << before << ": " << c.name;
      if (!c.deleted) {
        EXPECT_EQ(DosLastError(), kDosSharingViolation) << before << ": " << c.name;
      }
    }
    std::set<std::string> left = {"held.wux", "NEW.WUX", "B.WUX", "GONE2.WUX", "AGAIN.WUX"};
    if (strstr(before, "twins") != nullptr) {
      // One of the two gone behind the layer's back: the other is still not
      // the run's to judge.
      ASSERT_EQ(unlink(Path("twin.wux").c_str()), 0);
      std::vector<std::string> found = Search("*.WUX");
      ASSERT_NE(std::find(found.begin(), found.end(), "TWIN.WUX"), found.end()) << before;
      EXPECT_FALSE(DosDelete(Dos("TWIN.WUX").c_str())) << before;
      left.insert("TWIN.WUX");
    }
    EXPECT_EQ(HostNames(), left) << before;
    EXPECT_EQ(Read("B.WUX"), "a new B") << before;
  }
  root = top;
}

// A file deleted and queued again at once under its name: the file system
// may give it the freed inode number (ext4 does) and stamp its change time
// from a clock that lags the host's, so that by the host's clock it seems to
// have changed before the fix. The status call reports just that for it.
struct stat queuedAgainAs;
int FreedInodeLaggingClock(int dirFd, const char* name, struct stat* status, int flags) {
  int result = fstatat(dirFd, name, status, flags);
  if (result == 0 && strcmp(name, "AGAIN.WUX") == 0) {
    status->st_ino = queuedAgainAs.st_ino;
    status->st_ctim = queuedAgainAs.st_ctim;
    if (++status->st_ctim.tv_nsec == 1000000000) {
      status->st_ctim.tv_nsec = 0;
      ++status->st_ctim.tv_sec;
    }
  }
  return result;
}

TEST_F(PosixLayerTest, AFileQueuedAgainOnTheFreedInodeIsNotJudgedWhateverItsChangeTime) {
  Write("AGAIN.WUX", "the old one");
  Write("OLD.WUX");
  ASSERT_EQ(stat(Path("AGAIN.WUX").c_str(), &queuedAgainAs), 0);
  DosFixDeletableFiles((root + "\\").c_str());
  EXPECT_EQ(Search("*.CLO"), std::vector<std::string>{});  // the read that takes the snapshot
  ASSERT_EQ(unlink(Path("AGAIN.WUX").c_str()), 0);
  Write("AGAIN.WUX", "a new one");
  posixSyscalls.fstatat = FreedInodeLaggingClock;
  EXPECT_FALSE(DosDelete(Dos("AGAIN.WUX").c_str()));
  EXPECT_EQ(DosLastError(), kDosSharingViolation);
  EXPECT_TRUE(DosDelete(Dos("OLD.WUX").c_str()));
  EXPECT_EQ(Read("AGAIN.WUX"), "a new one");
}

// A bundle written again in place after the snapshot, on a file system
// whose stamps are whole seconds (ext4 with 128-byte inodes): its change
// time still reads as it was, and only its size or modification time can
// tell. The status call reports the change time of the snapshot for it, and
// its modification time too where the case says so.
struct stat writtenInPlaceAs;
bool pinModified;
int CoarseChangeTime(int dirFd, const char* name, struct stat* status, int flags) {
  int result = fstatat(dirFd, name, status, flags);
  if (result == 0 && strcmp(name, "LATE.WUX") == 0) {
    status->st_ctim = writtenInPlaceAs.st_ctim;
    if (pinModified) status->st_mtim = writtenInPlaceAs.st_mtim;
  }
  return result;
}

TEST_F(PosixLayerTest, AFileWrittenInPlaceAfterTheSnapshotIsNotJudgedWhateverItsChangeTime) {
  struct Case {
    const char* what;
    const char* bytes;
    bool pinModified;
  } cases[] = {
      {"grown, within the second", "queued since the snapshot", true},
      {"same size, a new modification time", "the new one", false},
  };
  for (const Case& c : cases) {
    posixSyscalls = saved;
    Write("LATE.WUX", "the old one");
    Write("OLD.WUX");
    ASSERT_EQ(stat(Path("LATE.WUX").c_str(), &writtenInPlaceAs), 0);
    DosFixDeletableFiles((root + "\\").c_str());
    EXPECT_EQ(Search("*.CLO"), std::vector<std::string>{});  // the read that takes the snapshot
    {
      std::fstream inPlace(Path("LATE.WUX"), std::ios::in | std::ios::out | std::ios::binary);
      inPlace << c.bytes;
    }
    if (!c.pinModified) {
      struct timespec times[2] = {{0, UTIME_OMIT}, writtenInPlaceAs.st_mtim};
      times[1].tv_sec += 1;
      ASSERT_EQ(utimensat(AT_FDCWD, Path("LATE.WUX").c_str(), times, 0), 0);
    }
    pinModified = c.pinModified;
    posixSyscalls.fstatat = CoarseChangeTime;
    EXPECT_FALSE(DosDelete(Dos("LATE.WUX").c_str())) << c.what;
    EXPECT_EQ(DosLastError(), kDosSharingViolation) << c.what;
    EXPECT_TRUE(DosDelete(Dos("OLD.WUX").c_str())) << c.what;
    EXPECT_EQ(Read("LATE.WUX"), c.bytes) << c.what;
  }
}

TEST_F(PosixLayerTest, WithoutASearchTheFirstDeleteTakesTheSnapshot) {
  Write("A.WUX");
  Write("R.WUX");
  chmod(Path("R.WUX").c_str(), 0444);
  DosFixDeletableFiles((root + "\\").c_str());
  EXPECT_TRUE(DosDelete(Dos("A.WUX").c_str()));
  EXPECT_FALSE(DosDelete(Dos("R.WUX").c_str()));  // still read-only first of all
  EXPECT_EQ(DosLastError(), kDosAccessDenied);
}

int reads;
ssize_t CountedGetdents(int fd, void* buffer, size_t size) {
  ++reads;
  return getdents64(fd, buffer, size);
}

// A file written behind the layer's back after it read the folder: a
// look-up of its name asks the host before it answers "not found". A name
// that the host does not have costs no read of the folder.
TEST_F(PosixLayerTest, ANameTheIndexLacksIsAskedOfTheHost) {
  Write("A.WUX");
  ASSERT_EQ(Search("*.WUX"), std::vector<std::string>{"A.WUX"});
  posixSyscalls.getdents64 = CountedGetdents;
  reads = 0;
  DosHandle handle;
  EXPECT_FALSE(DosOpen(Dos("SENT.WUX").c_str(), kDosOpenReadOnly, &handle));
  EXPECT_EQ(DosLastError(), kDosFileNotFound);
  EXPECT_FALSE(DosRename(Dos("SENT.WUX").c_str(), Dos("SENT.WU_").c_str()));
  EXPECT_EQ(reads, 0);
  Write("n.wux", "new");
  Write("M.WUX", "new too");
  Write("0000000F.CLO", "^n.wux\r\n");
  Write("t.wux");
  Write("T.WUX");
  EXPECT_TRUE(DosRename(Dos("N.WUX").c_str(), Dos("N.WU_").c_str()));
  ASSERT_TRUE(DosOpen(Dos("M.WUX").c_str(), kDosOpenReadOnly, &handle));
  EXPECT_TRUE(DosClose(handle));
  ASSERT_TRUE(DosOpen(Dos("0000000f.clo").c_str(), kDosOpenReadOnly, &handle));
  EXPECT_TRUE(DosClose(handle));
  // Two host entries of one DOS name, however they came: neither is used.
  EXPECT_FALSE(DosDelete(Dos("T.WUX").c_str()));
  EXPECT_EQ(DosLastError(), kDosFileNotFound);
  EXPECT_EQ(HostNames(),
            (std::set<std::string>{"A.WUX", "n.wu_", "M.WUX", "0000000F.CLO", "t.wux", "T.WUX"}));
}

// Any change behind the layer's back, even one that keeps the number of
// entries, is seen by the next read, so the search and the look-ups after it
// see it, beside the layer's own renames and deletes.
TEST_F(PosixLayerTest, EveryChangeBehindTheLayersBackIsSeenByTheNextRead) {
  struct Case {
    const char* what;
    void (*change)(const std::string& root);
    std::set<std::string> found;  // by a search of *.WUX afterwards
    const char* deletable;        // a name that can be deleted afterwards, or null
    const char* undeletable;      // one that cannot be
  };
  static const Case cases[] = {
      {"renamed",
       [](const std::string& r) { rename((r + "/C.WUX").c_str(), (r + "/D.WUX").c_str()); },
       {"B.WUX", "D.WUX"},
       "D.WUX",
       "C.WUX"},
      {"replaced by a folder",
       [](const std::string& r) {
         unlink((r + "/C.WUX").c_str());
         mkdir((r + "/C.WUX").c_str(), 0755);
       },
       {"B.WUX"},
       "B.WUX",
       "C.WUX"},
      {"a twin in another case, one file fewer",
       [](const std::string& r) {
         unlink((r + "/B.WUX").c_str());
         std::ofstream(r + "/c.wux") << "twin";
       },
       {},
       nullptr,
       "C.WUX"},
      {"respelt",
       [](const std::string& r) { rename((r + "/C.WUX").c_str(), (r + "/c.wux").c_str()); },
       {"B.WUX", "C.WUX"},
       "C.WUX",
       nullptr},
  };
  for (const Case& c : cases) {
    std::string folder = Path(c.what);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"A.WUX", "B.WUX", "C.WUX"}) std::ofstream(folder + "/" + name) << "x";
    std::string dos = root + "\\" + c.what + "\\";
    auto search = [&dos]() {
      std::set<std::string> names;
      DosFindData area;
      DosSetTransferArea(&area);
      for (bool found = DosFindFirst((dos + "*.WUX").c_str(), kDosAnyFile); found; found = DosFindNext())
        names.insert(area.name);
      return names;
    };
    ASSERT_EQ(search(), (std::set<std::string>{"A.WUX", "B.WUX", "C.WUX"})) << c.what;
    // The layer's own change, which the index follows.
    ASSERT_TRUE(DosRename((dos + "A.WUX").c_str(), (dos + "A.WU_").c_str())) << c.what;
    c.change(folder);
    EXPECT_EQ(search(), c.found) << c.what;
    if (c.deletable != nullptr) {
      EXPECT_TRUE(DosDelete((dos + c.deletable).c_str())) << c.what;
    }
    if (c.undeletable != nullptr) {
      EXPECT_FALSE(DosDelete((dos + c.undeletable).c_str())) << c.what;
    }
    EXPECT_TRUE(DosRename((dos + "A.WU_").c_str(), (dos + "A.WUX").c_str())) << c.what;
  }
  EXPECT_TRUE(Exists("replaced by a folder/C.WUX"));
  EXPECT_TRUE(Exists("a twin in another case, one file fewer/C.WUX"));
  EXPECT_TRUE(Exists("a twin in another case, one file fewer/c.wux"));
}

// Renames back and forth, many times over, leave every name found.
TEST_F(PosixLayerTest, ManyRenamesKeepTheIndexWhole) {
  std::set<std::string> names;
  for (int i = 0; i < 300; ++i) {
    std::string name = std::to_string(10000000 + i) + ".WUX";
    Write(name);
    names.insert(name);
  }
  ASSERT_EQ(Search("*.WUX").size(), names.size());
  for (int round = 0; round < 20; ++round) {
    for (const std::string& name : names) {
      std::string held = name.substr(0, 9) + "WU_";
      ASSERT_TRUE(DosRename(Dos(name).c_str(), Dos(held).c_str())) << name << round;
      ASSERT_TRUE(DosRename(Dos(held).c_str(), Dos(name).c_str())) << name << round;
    }
  }
  std::vector<std::string> found = Search("*.WUX");
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), names);
}

// The stamps a search gives when asked for them: the modification time in
// DOS's packed local form and the size, clamped where DOS cannot say more.
TEST_F(PosixLayerTest, StampsAreGivenWhenTheSearchAsksForThem) {
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
    off_t size;
    uint16_t time, date;
    uint32_t dosSize;
  } cases[] = {
      {"A.CLO", 2024, 5, 6, 7, 8, 11, 1234, (7 << 11) | (8 << 5) | 5, (44 << 9) | (5 << 5) | 6, 1234},
      {"OLD.CLO", 1975, 1, 2, 3, 4, 5, 0, 0, (0 << 9) | (1 << 5) | 1, 0},
      {"BIG.CLO", 2107, 12, 31, 23, 59, 58, off_t{5} << 30, (23 << 11) | (59 << 5) | 29,
       (127 << 9) | (12 << 5) | 31, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Write(c.name, "");
    ASSERT_EQ(truncate(Path(c.name).c_str(), c.size), 0);
    struct tm local {};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    local.tm_isdst = -1;
    struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(c.name).c_str(), times, 0), 0);
  }
  for (uint8_t attributes : {uint8_t{kDosAnyFile | kDosWithStamp}, uint8_t{kDosAnyFile}}) {
    for (const Case& c : cases) {
      DosFindData area;
      DosSetTransferArea(&area);
      ASSERT_TRUE(DosFindFirst(Dos(c.name).c_str(), attributes)) << c.name;
      bool asked = (attributes & kDosWithStamp) != 0;
      EXPECT_EQ(area.stamp.time[0] | area.stamp.time[1] << 8, asked ? c.time : 0) << c.name;
      EXPECT_EQ(area.stamp.date[0] | area.stamp.date[1] << 8, asked ? c.date : 0) << c.name;
      uint32_t size = area.stamp.size[0] | area.stamp.size[1] << 8 | area.stamp.size[2] << 16 |
                      static_cast<uint32_t>(area.stamp.size[3]) << 24;
      EXPECT_EQ(size, asked ? c.dosSize : 0u) << c.name;
    }
  }
  std::vector<std::string> all = Search("*.CLO", kDosAnyFile | kDosWithStamp);
  EXPECT_EQ(all.size(), 3u);
}

// The identity of a found file tells a flow file replaced by rename-onto
// from the one read, where the DOS stamp cannot: the same size, and a time
// in the same two-second step, or one before 1980, which DOS shows as 1980.
TEST_F(PosixLayerTest, TheIdentityOfAFoundFileTellsAReplacedOneWhereTheDosStampCannot) {
  struct Case {
    const char* what;
    time_t before, after;  // the modification times of the old file and its replacement
    bool replaced;
  } cases[] = {
      {"unchanged", 1700000000, 1700000000, false},
      {"replaced by one of the same size and time", 1700000000, 1700000000, true},
      {"replaced within the same two-second step", 1700000000, 1700000001, true},
      {"replaced, both dated before 1980", 100000000, 200000000, true},
  };
  auto found = [this](DosFindData* area, DosFileIdentity* identity, uint8_t attributes) {
    DosSetTransferArea(area);
    EXPECT_TRUE(DosFindFirst(Dos("F.CLO").c_str(), attributes));
    DosFoundIdentity(area, identity);
  };
  auto dated = [this](const char* name, time_t modified) {
    struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
  };
  for (const Case& c : cases) {
    Write("F.CLO", "^0000000N.WUX\r\n");
    dated("F.CLO", c.before);
    DosFindData area, areaThen;
    DosFileIdentity then, now;
    found(&areaThen, &then, kDosAnyFile | kDosWithStamp);
    if (c.replaced) {
      Write("f.tmp", "^0000000M.WUX\r\n");
      dated("f.tmp", c.after);
      ASSERT_EQ(rename(Path("f.tmp").c_str(), Path("F.CLO").c_str()), 0);
    }
    found(&area, &now, kDosAnyFile | kDosWithStamp);
    EXPECT_EQ(memcmp(&area.stamp, &areaThen.stamp, sizeof area.stamp), 0)
        << c.what << ": the DOS stamps differ";
    EXPECT_EQ(memcmp(now.bytes, then.bytes, sizeof now.bytes) != 0, c.replaced) << c.what;
  }
}

// A flow file that goes between the folder read and its stamp (a mailer
// rewrites it by delete and create): the search fails rather than end
// without it, so that the run is in doubt instead of thinking there is one
// flow file fewer, or none.
int StampOfBGone(int dirFd, const char* name, struct stat* status, int flags) {
  if (strcmp(name, "B.CLO") == 0) {
    errno = ENOENT;
    return -1;
  }
  return fstatat(dirFd, name, status, flags);
}

TEST_F(PosixLayerTest, AMatchGoneBeforeItsStampFailsTheSearch) {
  Write("A.CLO", "a");
  Write("B.CLO", "b");
  Search("*.CLO");  // the folder read
  posixSyscalls.fstatat = StampOfBGone;
  std::vector<std::string> found = Search("*.CLO", kDosAnyFile | kDosWithStamp);
  EXPECT_EQ(std::count(found.begin(), found.end(), "B.CLO"), 0);
  EXPECT_NE(DosLastError(), kDosNoMoreFiles);
  EXPECT_NE(DosLastError(), kDosFileNotFound);
}

TEST(PosixCommandTail, TheWordsAreJoinedWithSingleBlanks) {
  const char* words[] = {"wux", "/tmp/out", "X", "", " y"};
  SetCommandLine(5, const_cast<char* const*>(words));
  char tail[64];
  uint32_t length = DosCommandTail(tail, sizeof tail);
  EXPECT_EQ(std::string(tail, length), "/tmp/out X   y");
  SetCommandLine(1, const_cast<char* const*>(words));
  EXPECT_EQ(DosCommandTail(tail, sizeof tail), 0u);
}

TEST_F(PosixLayerTest, AClosedOutputPipeDoesNotStopTheRun) {
  Write("A.WUX", "named");
  Write("B.WUX", "unnamed");
  Write("F.CLO", "A.WUX\r\n^" + std::string("0000000") + "A.WUX\r\n");
  Write("0000000A.WUX", "named");
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    signal(SIGPIPE, SIG_DFL);
    execl(WUX_PROGRAM, WUX_PROGRAM, root.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  int status;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(HostNames(), (std::set<std::string>{"F.CLO", "0000000A.WUX"}));
}

// Examining a link fails for a reason other than a missing target.
int LinkCannotBeExamined(int dirFd, const char* name, struct stat* status, int flags) {
  if (strcmp(name, "A.CLO") == 0 && (flags & AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EACCES;
    return -1;
  }
  return fstatat(dirFd, name, status, flags);
}

TEST_F(PosixLayerTest, OnlyALinkToNothingIsDanglingAnyOtherLinkThatCannotBeExaminedIsAFile) {
  Write("TARGET", "^00A1FF02.WUX\r\n");
  ASSERT_EQ(symlink("TARGET", Path("A.CLO").c_str()), 0);
  ASSERT_EQ(symlink("NOTHING", Path("B.CLO").c_str()), 0);
  posixSyscalls.fstatat = LinkCannotBeExamined;
  // Found, so that a run that cannot open it deletes nothing.
  EXPECT_EQ(Search("*.CLO"), (std::vector<std::string>{"A.CLO"}));
  DosHandle handle;
  EXPECT_FALSE(DosOpen(Dos("B.CLO").c_str(), kDosOpenReadOnly, &handle));
}

DIR* lastListing;
struct dirent* ReadThenFail(DIR* listing) {
  // The first entry, then an error: a folder not read to its end.
  if (listing == lastListing) {
    errno = EIO;
    return nullptr;
  }
  lastListing = listing;
  return readdir(listing);
}

// A listing finds each name's end from the size of its record: every length
// a host name can have, and bytes above 0x7F, come back exactly.
TEST_F(PosixLayerTest, AListingGivesEveryNameOfEveryLengthExactly) {
  std::set<std::string> written;
  for (size_t length = 1; length <= 255; ++length) {
    std::string name(length, 'n');
    name[length / 2] = static_cast<char>(0xE9);
    written.insert(name);
    Write(name);
  }
  int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::multiset<std::string> listed;
  EXPECT_TRUE(ListFolder(folder, [&](const char* name, size_t size, ListedType) {
    listed.insert(std::string(name, size));
  }));
  close(folder);
  EXPECT_EQ(listed, std::multiset<std::string>(written.begin(), written.end()));
}

TEST_F(PosixLayerTest, AFolderReadThatFailsIsAnErrorNotTheEndOfTheFolder) {
  for (const char* name : {"A.CLO", "B.CLO", "C.CLO"}) Write(name);
  // Each form of the layer reads with one of these.
  posixSyscalls.getdents64 = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  posixSyscalls.readdir = ReadThenFail;
  DosFindData area;
  DosSetTransferArea(&area);
  EXPECT_FALSE(DosFindFirst(Dos("*.CLO").c_str(), kDosAnyFile));
  EXPECT_EQ(DosLastError(), kDosGeneralFailure);
}

}  // namespace

namespace {

// The watch on the flow files: it must tell of every change a search of the
// pattern would show, and stay quiet through the run's own deletes and holds,
// or every look during the sweep would read the whole folder again.
TEST_F(PosixLayerTest, TheWatchTellsOfAChangedFlowFileAndNotOfTheRunsOwnWork) {
  if (!WUX_POSIX_WATCHES) GTEST_SKIP() << "the portable form has no watch: every look searches";
  enum class Change {
    kRunsOwnWork,
    kOtherKind,
    kLongName,
    kAppended,
    kNewFlowFile,
    kRenamedIntoPlace,
    kTouched
  };
  struct Case {
    const char* what;
    Change change;
    bool tells;
  } cases[] = {
      {"the run deletes and holds", Change::kRunsOwnWork, false},
      {"a file of another kind comes", Change::kOtherKind, false},
      {"a long name comes", Change::kLongName, false},
      {"a line is appended", Change::kAppended, true},
      {"a flow file comes", Change::kNewFlowFile, true},
      {"a flow file is renamed into place", Change::kRenamedIntoPlace, true},
      {"a flow file is touched", Change::kTouched, true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Write("a.clo", "^X.WUX\r\n");
    Write("U.WUX");
    Write("N.WUX");
    WatchLargeFolder();
    EXPECT_FALSE(DosWatchedFilesChanged()) << c.what;
    struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
    switch (c.change) {
      case Change::kRunsOwnWork:
        EXPECT_TRUE(DosDelete(Dos("U.WUX").c_str()));
        EXPECT_TRUE(DosRename(Dos("N.WUX").c_str(), Dos("N.WU_").c_str()));
        break;
      case Change::kOtherKind:
        Write("0001.PKT");
        break;
      case Change::kLongName:
        Write("outgoing.clo.tmp");
        break;
      case Change::kAppended:
        std::ofstream(Path("a.clo"), std::ios::binary | std::ios::app) << "^N.WUX\r\n";
        break;
      case Change::kNewFlowFile:
        Write("B.CLO", "^N.WUX\r\n");
        break;
      case Change::kRenamedIntoPlace:
        Write("c.tmp", "^N.WUX\r\n");
        EXPECT_EQ(rename(Path("c.tmp").c_str(), Path("C.CLO").c_str()), 0);
        break;
      case Change::kTouched:
        EXPECT_EQ(utimensat(AT_FDCWD, Path("a.clo").c_str(), times, 0), 0);
        break;
    }
    EXPECT_EQ(DosWatchedFilesChanged(), c.tells) << c.what;
    // Once told, it says so until it is started again.
    EXPECT_EQ(DosWatchedFilesChanged(), c.tells) << c.what;
    DosWatchFiles(Dos("*.CLO").c_str());
    EXPECT_FALSE(DosWatchedFilesChanged()) << c.what;
  }
  DosWatchFiles("");
  EXPECT_TRUE(DosWatchedFilesChanged());
}

// A flow file with another name, a symbolic or a hard link (00000001.CLO
// and 00000001.FLO), is written through a name the watch does not hear: the
// watch says it may have changed at every look that follows the search
// that lists it, and only then.
TEST_F(PosixLayerTest, TheWatchSaysALinkedFlowFileMayHaveChangedAtEveryLook) {
  if (!WUX_POSIX_WATCHES) GTEST_SKIP() << "the portable form has no watch: every look searches";
  struct Case {
    const char* what;
    int (*link)(const char* target, const char* name);
    bool tells;
  } cases[] = {
      {"a symbolic link", [](const char*, const char* name) { return symlink("00000001.FLO", name); },
       true},
      {"a hard link", [](const char* target, const char* name) { return link(target, name); }, true},
      {"a copy", [](const char*, const char*) { return 0; }, false},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Write("00000001.FLO", "^X.WUX\r\n");
    if (c.tells)
      ASSERT_EQ(c.link(Path("00000001.FLO").c_str(), Path("00000001.CLO").c_str()), 0) << c.what;
    else
      Write("00000001.CLO", "^X.WUX\r\n");
    WatchLargeFolder();
    EXPECT_FALSE(DosWatchedFilesChanged()) << c.what << ": before the search that lists it";
    EXPECT_EQ(Search("*.CLO", kDosAnyFile | kDosWithStamp), std::vector<std::string>{"00000001.CLO"});
    std::ofstream(Path("00000001.FLO"), std::ios::binary | std::ios::app) << "^N.WUX\r\n";
    EXPECT_EQ(DosWatchedFilesChanged(), c.tells) << c.what;
    // Watched again, and listed again: still.
    DosWatchFiles(Dos("*.CLO").c_str());
    Search("*.CLO", kDosAnyFile | kDosWithStamp);
    EXPECT_EQ(DosWatchedFilesChanged(), c.tells) << c.what;
  }
  DosWatchFiles("");
}

// In a small folder every look searches: no watch is set up, and the files
// may always have changed.
TEST_F(PosixLayerTest, ASmallFolderIsSearchedAtEveryLook) {
  Write("a.clo");
  Write("U.WUX");
  Search("*.CLO");
  posixSyscalls.inotify_init1 = [](int) -> int {
    ADD_FAILURE() << "a watch set up for a folder of two entries";
    return -1;
  };
  DosWatchFiles(Dos("*.CLO").c_str());
  EXPECT_TRUE(DosWatchedFilesChanged());
  DosWatchFiles("");
}

// A watch that cannot be set up, or that fails, always says the files may
// have changed.
TEST_F(PosixLayerTest, AWatchThatFailsSaysTheFilesMayHaveChanged) {
  Write("a.clo");
  posixSyscalls.inotify_init1 = [](int) {
    errno = EMFILE;
    return -1;
  };
  WatchLargeFolder();
  EXPECT_TRUE(DosWatchedFilesChanged());
  posixSyscalls = saved;
  posixSyscalls.inotify_add_watch = [](int, const char*, uint32_t) {
    errno = ENOSPC;
    return -1;
  };
  DosWatchFiles(Dos("*.CLO").c_str());
  EXPECT_TRUE(DosWatchedFilesChanged());
  posixSyscalls = saved;
  DosWatchFiles(Dos("*.CLO").c_str());
  posixSyscalls.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_TRUE(DosWatchedFilesChanged());
  posixSyscalls = saved;
  DosWatchFiles("");
}

}  // namespace

// SPDX-License-Identifier: MIT
// Preloaded into wux by bench/sweep_window.py: notes the moment of every look
// at the flow files (a status call of a *.CLO file, a read of the watch on
// the outbound), of every delete of a *.WUX file and of every rename, in a
// log file that is mapped into memory, so that noting one costs no system
// call of its own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct Note {
  uint64_t nanoseconds;
  // 'L': a status call of a flow file, part of a look at them all; 'W': a
  // read of the watch, a look on its own; 'D': a delete; 'R': a rename.
  uint64_t kind;
};

enum { kMostNotes = 1 << 22 };

static uint64_t* noted;
static struct Note* notes;
static int watchFd = -1;

__attribute__((constructor)) static void Start(void) {
  const char* path = getenv("WUX_WINDOW_LOG");
  if (path == NULL) return;
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t bytes = sizeof(uint64_t) * 2 + sizeof(struct Note) * kMostNotes;
  if (ftruncate(fd, (off_t)bytes) != 0) return;
  void* map = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return;
  noted = map;
  notes = (struct Note*)((char*)map + sizeof(uint64_t) * 2);
}

static void Note(char kind) {
  if (noted == NULL || *noted >= kMostNotes) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  notes[*noted].nanoseconds = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
  notes[*noted].kind = (uint64_t)kind;
  ++*noted;
}

static int EndsIn(const char* name, const char* extension) {
  size_t length = strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, extension) == 0;
}

int unlinkat(int dirFd, const char* name, int flags) {
  static int (*real)(int, const char*, int);
  if (real == NULL) real = dlsym(RTLD_NEXT, "unlinkat");
  int result = real(dirFd, name, flags);
  if (result == 0 && EndsIn(name, ".WUX")) Note('D');
  return result;
}

int fstatat(int dirFd, const char* name, struct stat* status, int flags) {
  static int (*real)(int, const char*, struct stat*, int);
  if (real == NULL) real = dlsym(RTLD_NEXT, "fstatat");
  if (EndsIn(name, ".CLO")) Note('L');
  return real(dirFd, name, status, flags);
}

int inotify_init1(int flags) {
  static int (*real)(int);
  if (real == NULL) real = dlsym(RTLD_NEXT, "inotify_init1");
  int fd = real(flags);
  if (fd >= 0) watchFd = fd;
  return fd;
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = dlsym(RTLD_NEXT, "read");
  if (fd == watchFd && watchFd >= 0) Note('W');
  return real(fd, buffer, count);
}

int renameat2(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (real == NULL) real = dlsym(RTLD_NEXT, "renameat2");
  Note('R');
  return real(oldDirFd, oldName, newDirFd, newName, flags);
}

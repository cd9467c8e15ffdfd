// SPDX-License-Identifier: MIT
// An allocator for a test build of the program that runs out of memory on
// purpose: allocation number WUX_FAIL_ALLOCATION (counted from 0) throws
// std::bad_alloc, as the standard allocator does when the heap is full; with
// WUX_FAIL_ONWARD set, every later one throws too. When it first throws it
// makes the file WUX_FAIL_MARK, so that the test knows the run got that far.
#include <windows.h>

#include <stdlib.h>

#include <new>

namespace {

long ReadNumber(const char* name, long otherwise) {
  char value[32];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? atol(value) : otherwise;
}

long failAt = ReadNumber("WUX_FAIL_ALLOCATION", -1);
bool onward = ReadNumber("WUX_FAIL_ONWARD", 0) != 0;
long made = 0;

void Mark() {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("WUX_FAIL_MARK", path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
}

}  // namespace

void* operator new(size_t size) {
  long number = made++;
  if (failAt >= 0 && (number == failAt || (onward && number > failAt))) {
    if (number == failAt) Mark();
    throw std::bad_alloc();
  }
  void* memory = malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// Not inlined, so that the compiler does not pair `new` with free().
__attribute__((noinline)) void operator delete(void* memory) noexcept { free(memory); }
__attribute__((noinline)) void operator delete(void* memory, size_t) noexcept { free(memory); }

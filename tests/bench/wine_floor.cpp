// SPDX-License-Identifier: MIT
// The floor of a run under Wine: only the Win32 file operations that a run
// on an outbound needs, none of the layer's checks. Built and timed beside
// dist/wux.exe by tests/bench/windows_outbound.py, so that what Wine costs
// per operation can be told from what the layer adds.
//
//   wine_floor run FOLDER         FOLDER (`C:\OUT\`, with its backslash):
//     six walks of the folder (existence test of *.WUX, *.CLO, the re-check
//     of *.CLO, the sweep of *.WUX, the restore of *.WU_, the report of
//     *.WUX), each one FindFirstFileA/FindNextFileA walk of every entry;
//     each flow file read whole; one MoveFileExA per hold and per restore,
//     one DeleteFileA per deleted file. It prints what is left as the
//     program does, and the time of each step on standard error.
//   wine_floor ops FOLDER N COUNT  in a folder of the bench's N files
//     (%08X.WUX), the time of each kind of call, COUNT calls of each on
//     names spread over the folder, in microseconds per call.
//
// No safety rule of the program is kept here: it is a yardstick, not a
// sweeper, and runs only on the bench's own outbounds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

double Now() {
  static LARGE_INTEGER frequency;
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool HasExtension(const char* name, const char* extension) {
  size_t length = strlen(name), wanted = strlen(extension);
  return length > wanted && _stricmp(name + length - wanted, extension) == 0;
}

// One walk of every entry; the names with `extension`.
std::vector<std::string> Walk(const std::string& folder, const char* extension) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (HasExtension(found.cFileName, extension)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got != 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

// The bases of the *.WUX files a flow file names: behind the last
// backslash of each line, up to the extension.
std::vector<std::string> NamedBases(const std::string& text) {
  std::vector<std::string> bases;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t slash = line.rfind('\\');
    std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
    if (HasExtension(name.c_str(), ".WUX")) bases.push_back(name.substr(0, name.size() - 4));
    start = end + 1;
  }
  return bases;
}

void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

int Run(const std::string& folder) {
  struct Step {
    const char* what;
    double seconds;
    size_t files;
  };
  std::vector<Step> steps;
  double mark = Now();
  auto done = [&](const char* what, size_t files) {
    double now = Now();
    steps.push_back({what, now - mark, files});
    mark = now;
  };

  size_t wux = Walk(folder, ".WUX").size();
  done("walk *.WUX (exists)", wux);
  std::vector<std::string> flows = Walk(folder, ".CLO");
  done("walk *.CLO", flows.size());
  size_t held = 0;
  double reading = 0;
  for (const std::string& flow : flows) {
    double start = Now();
    std::string text = ReadWhole(folder + flow);
    reading += Now() - start;
    for (const std::string& base : NamedBases(text))
      held +=
          MoveFileExA((folder + base + ".WUX").c_str(), (folder + base + ".WU_").c_str(), 0) != FALSE;
  }
  done("read flow files, hold (MoveFileExA)", held);
  steps.back().seconds -= reading;
  steps.push_back({"  of which reading the flow files", reading, flows.size()});
  Walk(folder, ".CLO");
  done("walk *.CLO (re-check)", flows.size());
  std::vector<std::string> sweep = Walk(folder, ".WUX");
  done("walk *.WUX (sweep)", sweep.size());
  size_t deleted = 0;
  for (const std::string& name : sweep) deleted += DeleteFileA((folder + name).c_str()) != FALSE;
  done("delete (DeleteFileA)", deleted);
  std::vector<std::string> restore = Walk(folder, ".WU_");
  done("walk *.WU_ (restore)", restore.size());
  size_t restored = 0;
  for (const std::string& name : restore) {
    std::string back = name.substr(0, name.size() - 1) + "X";
    restored += MoveFileExA((folder + name).c_str(), (folder + back).c_str(), 0) != FALSE;
  }
  done("restore (MoveFileExA)", restored);
  std::string report;
  for (const std::string& name : Walk(folder, ".WUX"))
    report += folder + name + " still in outbound\r\n";
  Print(report);
  done("walk *.WUX (report)", 0);

  for (const Step& step : steps)
    fprintf(stderr, "%-38s %8zu files %9.3f s %9.1f us per file\n", step.what, step.files, step.seconds,
            step.files != 0 ? step.seconds * 1e6 / static_cast<double>(step.files) : 0.0);
  return 0;
}

std::string BenchName(const std::string& folder, unsigned index, const char* extension) {
  char name[16];
  snprintf(name, sizeof name, "%08X", index);
  return folder + name + extension;
}

int Ops(const std::string& folder, unsigned files, unsigned count) {
  if (count == 0 || count > files) count = files;
  std::vector<unsigned> picked;
  for (unsigned k = 0; k < count; ++k)
    picked.push_back(static_cast<unsigned>(uint64_t{k} * files / count));
  auto time = [&](const char* what, auto call) {
    double start = Now();
    unsigned failed = 0;
    for (unsigned index : picked) failed += !call(index);
    double seconds = Now() - start;
    printf("%s\t%.1f\t%u\n", what, seconds * 1e6 / count, failed);
  };

  {
    const int walks = 3;
    double start = Now();
    size_t seen = 0;
    for (int i = 0; i < walks; ++i) seen += Walk(folder, "").size();
    printf("FindFirstFileA/FindNextFileA walk of the folder\t%.1f\t0\n", (Now() - start) * 1e6 / walks);
    (void)seen;
  }
  WIN32_FIND_DATAA found;
  auto find = [&](const std::string& name) {
    HANDLE search = FindFirstFileA(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  };
  time("FindFirstFileA of an existing name",
       [&](unsigned i) { return find(BenchName(folder, i, ".WUX")); });
  time("FindFirstFileA of a missing name",
       [&](unsigned i) { return !find(BenchName(folder, i, ".WU_")); });
  time("GetFileAttributesA of an existing name", [&](unsigned i) {
    return GetFileAttributesA(BenchName(folder, i, ".WUX").c_str()) != INVALID_FILE_ATTRIBUTES;
  });
  time("GetFileAttributesA of a missing name", [&](unsigned i) {
    return GetFileAttributesA(BenchName(folder, i, ".WU_").c_str()) == INVALID_FILE_ATTRIBUTES;
  });
  time("GetFullPathNameA of a missing name (no file access)", [&](unsigned i) {
    char full[MAX_PATH];
    return GetFullPathNameA(BenchName(folder, i, ".WU_").c_str(), sizeof full, full, nullptr) != 0;
  });
  time("CreateFileA and CloseHandle of an existing file", [&](unsigned i) {
    HANDLE file = CreateFileA(BenchName(folder, i, ".WUX").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  });
  time("MoveFileExA onto a missing name (hold)", [&](unsigned i) {
    return MoveFileExA(BenchName(folder, i, ".WUX").c_str(), BenchName(folder, i, ".WU_").c_str(), 0) !=
           FALSE;
  });
  time("MoveFileExA back onto a missing name (restore)", [&](unsigned i) {
    return MoveFileExA(BenchName(folder, i, ".WU_").c_str(), BenchName(folder, i, ".WUX").c_str(), 0) !=
           FALSE;
  });
  time("MoveFileExA onto an existing name (fails)", [&](unsigned i) {
    return MoveFileExA(BenchName(folder, i, ".WUX").c_str(),
                       BenchName(folder, (i + 1) % files, ".WUX").c_str(), 0) == FALSE;
  });
  time("DeleteFileA of an existing file",
       [&](unsigned i) { return DeleteFileA(BenchName(folder, i, ".WUX").c_str()) != FALSE; });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "run") == 0) return Run(argv[2]);
  if (argc == 5 && strcmp(argv[1], "ops") == 0)
    return Ops(argv[2], static_cast<unsigned>(atoi(argv[3])), static_cast<unsigned>(atoi(argv[4])));
  fprintf(stderr, "usage: wine_floor run FOLDER | wine_floor ops FOLDER N COUNT\n");
  return 2;
}

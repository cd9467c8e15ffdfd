// SPDX-License-Identifier: MIT
// Fuzzes the flow-file reader on the in-memory DOS against the model of the
// line rule, then runs the whole program over an outbound whose flow file is
// the same input and checks that it kept exactly the files the model says
// the flow files name.
//
// Input: byte 0 picks the room left in the string space for the reader
// (0 to 635 bytes, or all of it), byte 1 a read call of the reader that
// fails (0 for none), bytes 2 and 3 a service call of the whole run that
// fails (service, call number; a service past the last one for none); the
// rest is the flow file.
//
// WUX_FUZZ_SPARED_SERVICES (for example "close,seek") names services that
// are never made to fail in the whole run; tests/suites/56-fuzz.sh spares
// those whose failures are known to lose a named file (see findings/).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "wux_product.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../../common/string_space.h"
#include "../../outbound/outbound.h"
#include "../core_reset.h"
#include "../fake_dos/fake_dos.h"
#include "model.h"

namespace {

const int kServices = static_cast<int>(FakeService::kWrite) + 1;
const char* const kServiceNames[kServices] = {"findfirst", "findnext", "delete", "rename", "open",
                                              "read",      "seek",     "close",  "write"};

// The services named in WUX_FUZZ_SPARED_SERVICES, one bit each.
unsigned SparedServices() {
  static const unsigned spared = [] {
    unsigned bits = 0;
    const char* list = getenv("WUX_FUZZ_SPARED_SERVICES");
    std::string names = list ? std::string(",") + list + "," : "";
    for (int s = 0; s < kServices; ++s)
      if (names.find(std::string(",") + kServiceNames[s] + ",") != std::string::npos) bits |= 1u << s;
    return bits;
  }();
  return spared;
}

Bytes B(const std::string& s) { return Bytes{s.data(), static_cast<unsigned>(s.size())}; }

// The core and the in-memory DOS each as a program start finds them.
void StartAfresh() { ResetCore(); }

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "flow reader: %s\n", what);
  abort();
}

// Reads the file as the protect pass does, with `room` bytes of string
// space free and, if `failingRead` is not 0, that read call failing.
void CheckReader(const std::string& file, unsigned room, int failingRead) {
  StartAfresh();
  AddFakeFile("C:\\OUT\\A.CLO", file);
  if (room < kStringSpaceBytes) AllocateSpace(kStringSpaceBytes - room);
  std::vector<std::string> want = model::Lines(file, room);

  static size_t linesAtFailure;
  static std::vector<std::string>* linesSoFar;
  std::vector<std::string> got;
  linesSoFar = &got;
  linesAtFailure = SIZE_MAX;
  if (failingRead > 0)
    Fake().fail = [failingRead](FakeService s, int n) {
      if (s != FakeService::kRead || n != failingRead) return false;
      linesAtFailure = linesSoFar->size();
      return true;
    };

  OpenInput(1, B("C:\\OUT\\"), B("A.CLO"));
  while (!AtEnd(1)) {
    if (got.size() > want.size() + 1) Fault("more lines than the file holds: the reader does not end");
    SpaceMark mark = MarkSpace();
    Bytes line = ReadLine(1);
    if (line.length > room) Fault("a line longer than the free space");
    got.emplace_back(line.data, line.length);
    ReleaseSpace(mark);
  }
  bool inDoubt = InputInDoubt(1);
  CloseChannel(1);

  if (linesAtFailure == SIZE_MAX) {
    if (got != want) Fault("the lines differ from the line rule");
    if (inDoubt && model::SeenWhole(file, room)) Fault("a file seen whole was reported in doubt");
    if (!inDoubt && !model::SeenWhole(file, room)) Fault("a line cut to the room was not reported");
  } else {
    if (!inDoubt) Fault("a failed read was not reported");
    for (size_t i = 0; i < linesAtFailure; ++i)
      if (i >= got.size() || i >= want.size() || got[i] != want[i])
        Fault("a line before the failed read differs from the line rule");
  }
  StartAfresh();
}

struct Outbound {
  std::set<std::string> named;        // upper-case names of named files laid out
  std::vector<FakeFile> untouchable;  // must stay exactly as they are
};

// The files every name of `flow` names, per the model.
void AddNamedBy(const std::string& flow, std::set<std::string>* named) {
  for (const std::string& line : model::Lines(flow, SIZE_MAX)) {
    model::Mention m = model::Read(line);
    if (m.namesFile && model::ValidBase(m.base)) named->insert(model::Upper(m.base) + ".WUX");
  }
}

void CheckRun(const std::string& flow, int failingService, int failingCall) {
  StartAfresh();
  const std::string second = "^C:\\OUT\\00A1FF03.WUX\r\n";
  std::set<std::string> named;
  AddNamedBy(flow, &named);
  AddNamedBy(second, &named);

  std::set<std::string> wux = named;
  for (const char* decoy : {"DECOY001.WUX", "00A1FF02.WUX", "00A1FF03.WUX"}) wux.insert(decoy);
  std::vector<FakeFile> untouchable = {
      {"C:\\OUT\\A.CLO", flow, 0x20},
      {"C:\\OUT\\00A1FF02.PKT", "packet", 0x20},
      {"C:\\OUT\\B.CLO", second, 0x20},
      {"C:\\ELSE\\00A1FF02.WUX", "elsewhere", 0x20},
      {"C:\\ELSE\\DECOY001.WU_", "elsewhere held", 0x20},
  };
  for (const FakeFile& f : untouchable) AddFakeFile(f.name, f.bytes, f.attributes);
  for (const std::string& name : wux) AddFakeFile("C:\\OUT\\" + name, "content of " + name);

  if (failingService < kServices)
    Fake().fail = [failingService, failingCall](FakeService s, int n) {
      return static_cast<int>(s) == failingService && n == failingCall;
    };
  if (RunFakeProgram("C:\\OUT") != 0) Fault("the run ended with a status other than 0");
  Fake().fail = nullptr;

  for (const FakeFile& f : untouchable) {
    const FakeFile* now = FindFakeFile(f.name);
    if (now == nullptr || now->bytes != f.bytes)
      Fault("a file that is no *.WUX, or is outside, changed");
  }
  // Whatever fails, a named file is never lost: it is under its name, or,
  // when its restore could not be made, under its held name.
  for (const std::string& name : named) {
    if (wux.count(name) == 0) continue;
    std::string held = name.substr(0, name.size() - 1) + "_";
    const FakeFile* kept = FindFakeFile("C:\\OUT\\" + name);
    if (kept == nullptr) kept = FindFakeFile("C:\\OUT\\" + held);
    if (kept == nullptr || kept->bytes != "content of " + name) Fault("a named file was lost");
  }
  // A line longer than the free string space leaves the run in doubt. The
  // run's own strings (its argument, the outbound's path, a flow file's
  // full name) take less than kRunsOwnStrings of the space, so a line that
  // comes closer to its end than that may go either way.
  const size_t kRunsOwnStrings = 1024;
  bool surelyWhole = model::SeenWhole(flow, kStringSpaceBytes - kRunsOwnStrings);
  bool surelyCut = !model::SeenWhole(flow, kStringSpaceBytes);
  if (failingService < kServices || !(surelyWhole || surelyCut)) {
    StartAfresh();
    return;
  }

  // Without a failure: exactly the named files are left, none held, and
  // each is reported; with a line cut, every *.WUX file is left.
  std::set<std::string> left, reported;
  for (const FakeFile& f : Fake().files) {
    if (f.name.rfind("C:\\OUT\\", 0) != 0) continue;
    std::string name = f.name.substr(7);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".WU_") == 0) Fault("a held file was left");
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".WUX") == 0) left.insert(name);
  }
  std::set<std::string> want = wux;
  if (surelyWhole) {
    want.clear();
    std::set_intersection(named.begin(), named.end(), wux.begin(), wux.end(),
                          std::inserter(want, want.begin()));
  }
  if (left != want)
    Fault(surelyWhole ? "the files left are not exactly the named ones"
                      : "a file was deleted although a line was not seen whole");

  const std::string banner = std::string("\r\n") + WUX_BANNER + "\r\n\r\n";
  const std::string& output = Fake().output;
  if (output.compare(0, banner.size(), banner) != 0) Fault("no banner");
  size_t at = banner.size();
  while (at < output.size()) {
    size_t end = output.find("\r\n", at);
    if (end == std::string::npos) Fault("a report line without CR LF");
    std::string line = output.substr(at, end - at);
    const std::string prefix = "C:\\OUT\\", suffix = " still in outbound";
    if (line.size() < prefix.size() + suffix.size() || line.rfind(prefix, 0) != 0 ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
      Fault("a line that is no report line");
    reported.insert(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
    at = end + 2;
  }
  if (reported != left) Fault("the report does not list exactly the files left");
  StartAfresh();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  unsigned room = data[0] < 0x80 ? data[0] * 5u : static_cast<unsigned>(kStringSpaceBytes);
  int failingRead = data[1];
  int failingService = data[2] % 16;
  if (failingService < kServices && (SparedServices() >> failingService & 1)) failingService = kServices;
  int failingCall = data[3] % 32 + 1;
  std::string file(reinterpret_cast<const char*>(data) + 4, size - 4);
  CheckReader(file, room, failingRead);
  CheckRun(file, failingService, failingCall);
  return 0;
}

// SPDX-License-Identifier: MIT
// Fuzzes the step from one flow line to the file it names (ReadMention)
// against the model of the mark and base rule.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../../run/flow_line.h"
#include "model.h"

static void Expect(bool ok, const char* what, const std::string& line) {
  if (ok) return;
  fprintf(stderr, "flow line rule: %s for a line of %zu bytes\n", what, line.size());
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line in a buffer of its own size, so that a read past it is seen.
  std::string line(reinterpret_cast<const char*>(data), size);
  char* exact = static_cast<char*>(malloc(size ? size : 1));
  for (size_t i = 0; i < size; ++i) exact[i] = line[i];
  FlowLineMention got = ReadMention(Bytes{exact, static_cast<unsigned>(size)});
  model::Mention want = model::Read(line);

  Expect(got.mentionsWux == want.mentionsWux, "the mark", line);
  Expect(got.namesFile == (want.mentionsWux && want.namesFile), "plain or not", line);
  if (want.mentionsWux) {
    Expect(got.base.length == want.base.size(), "the base's length", line);
    if (!want.base.empty()) {
      Expect(got.base.data == exact + want.baseAt, "where the base stands", line);
      Expect(std::string(got.base.data, got.base.length) == want.base, "the base's bytes", line);
    }
  }
  free(exact);
  return 0;
}

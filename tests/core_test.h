// SPDX-License-Identifier: MIT
// What every unit test of the core starts from: the core and the in-memory
// DOS both as a program start finds them, and the step between the core's
// byte strings and the tests' strings.
#ifndef WUX_TESTS_CORE_TEST_H
#define WUX_TESTS_CORE_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/bytes.h"
#include "core_reset.h"
#include "fake_dos.h"

// The core's state lives on between runs in one test process, and so does
// the fake's: ResetCore resets both.
inline void StartAfresh() { ResetCore(); }

class CoreTest : public testing::Test {
 protected:
  void SetUp() override { StartAfresh(); }
  void TearDown() override { StartAfresh(); }
};

inline Bytes B(const std::string& s) { return Bytes{s.data(), static_cast<unsigned>(s.size())}; }

inline std::string Str(Bytes b) { return std::string(b.data, b.length); }

// The full names on the fake's disk, in search order.
inline std::vector<std::string> FakeNames() {
  std::vector<std::string> names;
  for (const FakeFile& f : Fake().files) names.push_back(f.name);
  return names;
}

#endif

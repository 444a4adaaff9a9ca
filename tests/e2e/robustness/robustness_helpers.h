// Shared pieces of the robustness tests: testkit's runner, started programs,
// lines and seeds, and a kit program's command line for a pty session.
#pragma once

#include <string>
#include <vector>

#include "lines.h"
#include "process.h"
#include "pty_harness.h"
#include "seeds.h"
#include "workdir.h"

namespace rob {

inline std::vector<std::string> WithBinary(const char* program, std::vector<std::string> args) {
  args.insert(args.begin(), testkit::KitBinary(program));
  return args;
}

}  // namespace rob

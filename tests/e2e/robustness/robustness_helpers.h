// Shared pieces of the robustness tests, all from testkit: running the coders
// with no terminal, a started program that can be paused (to change its input
// under it) and whose peak memory is measured, and the seeds of the
// randomised cases.
#pragma once

#include <string>
#include <vector>

#include "lines.h"
#include "process.h"
#include "pty_harness.h"
#include "seeds.h"
#include "workdir.h"

namespace rob {

constexpr int kTimeoutMs = testkit::kKitTimeoutMs;

inline std::vector<std::string> WithBinary(const char* program, std::vector<std::string> args) {
  args.insert(args.begin(), testkit::KitBinary(program));
  return args;
}

inline testkit::RunResult Run(const char* program, const std::string& cwd, std::vector<std::string> args) {
  return testkit::RunKit(program, cwd, std::move(args));
}

using testkit::AfterBanner;
using testkit::Replay;
using testkit::Seeds;
using testkit::SeedsFor;
using Child = testkit::Process;

}  // namespace rob

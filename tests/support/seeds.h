// The seeds of a randomised test. KIT_SEED=<n> replays the one case of seed
// n; otherwise the cases count up from a fresh base seed, and every failure
// message names its seed with Replay().
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace testkit {

struct Seeds {
  std::vector<uint64_t> list;
  bool replay = false;  // KIT_SEED chose the one seed
};

inline Seeds SeedsFor(size_t count) {
  Seeds s;
  if (const char* fixed = std::getenv("KIT_SEED"); fixed != nullptr && *fixed != '\0') {
    s.list.push_back(std::strtoull(fixed, nullptr, 10));
    s.replay = true;
    return s;
  }
  uint64_t base = (static_cast<uint64_t>(std::random_device{}()) << 20) % 1000000000u;
  for (size_t i = 0; i < count; ++i) s.list.push_back(base + i);
  return s;
}

inline std::string Replay(uint64_t seed) {
  return "seed " + std::to_string(seed) + " (replay with KIT_SEED=" + std::to_string(seed) + ")";
}

}  // namespace testkit

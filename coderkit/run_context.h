// What the shared prompts, guards and endings know of the coder that runs
// them: which program it is (their wording differs), the settings they read,
// and the two files the main run owns, which the endings close. Each main
// keeps one and passes it down.
#pragma once

#include "platform/files.h"

namespace coderkit {

enum class Coder { Encoder, Decoder };

struct RunContext {
  Coder coder = Coder::Encoder;
  bool askBeforeOverwrite = true;  // off with /O
  bool lotsOfFiles = false;        // the decoder's /L
  platform::InFile* input = nullptr;
  platform::OutFile* output = nullptr;
};

}  // namespace coderkit

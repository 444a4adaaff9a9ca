// The platform's running services as one small table: the console, the
// keyboard and the stop requests that the shared prompts and guards use.
// The programs use the real ones; a test puts in its own (a scripted
// keyboard, a console that records) and puts the real ones back after.
#pragma once

#include <string_view>

namespace platform {

struct Services {
  void (*consoleWrite)(std::string_view text);
  bool (*keyWaiting)();
  unsigned char (*readKey)();
  bool (*haveKeyboard)();
  void (*discardTypedAhead)();  // every key typed so far is thrown away
  bool (*pollStop)();
};

// The services in use.
const Services& Current();

// The real services, and the way to put others in (a test's doubles).
const Services& RealServices();
void UseServices(const Services& services);

// Through the services in use: a text, and a text ended by CR LF.
inline void Say(std::string_view text) { Current().consoleWrite(text); }
inline void SayLine(std::string_view text = {}) {
  Current().consoleWrite(text);
  Current().consoleWrite("\r\n");
}

}  // namespace platform

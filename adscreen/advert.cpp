#include "advert.h"

#include "advert_image.h"
#include "coderkit/contact.h"

namespace adscreen {
namespace {

// The PC spins on the key-waiting test; here each miss sleeps a little so a
// waiting advert does not keep a processor busy.
constexpr uint16_t kKeyPollMs = 10;

void WaitUntilKeyWaiting(PcServices& pc) {
  // With no keyboard no key can come: the wait ends at once.
  while (!pc.ConsoleKeyWaiting() && pc.ConsoleHasKeyboard()) pc.ConsoleDelay(kKeyPollMs);
}

void WriteContactLines(PcServices& pc) {
  pc.ConsoleWriteLineText(ContactLine());
  pc.ConsoleWriteLineText(coderkit::kContactWeb);
}

}  // namespace

std::string ContactLine() { return std::string("QUAYSIDE BBS -- ") + kBoardTelephone; }

bool IsMonochrome(PcServices& pc) { return pc.BiosVideoMode() == 7; }

void CloseAdvert(Advert& advert) {
  PcServices& pc = advert.pc;
  FadeOut(advert.palette, pc, 10);
  pc.ConsoleClear();
  pc.ConsoleCursorTo(1, 24);
  WriteContactLines(pc);
  FadeIn(advert.palette, pc, 0);
  pc.EndProgram(0);
}

void ColourPath(Advert& advert) {
  PcServices& pc = advert.pc;
  FadeOut(advert.palette, pc, 0);
  pc.CopyToTextMemory(AdvertImage);
  FadeIn(advert.palette, pc, 10);
  WaitUntilKeyWaiting(pc);
  [[maybe_unused]] unsigned char key = pc.ConsoleReadKey();
  CloseAdvert(advert);
}

void MonochromePath(Advert& advert) {
  PcServices& pc = advert.pc;
  pc.ConsoleClear();
  uint16_t index = 0;
  for (uint8_t row = 0; row <= 23; ++row) {
    for (uint8_t column = 0; column <= 79; ++column) {
      pc.ConsoleWriteCharacter(AdvertImage[index]);
      index = static_cast<uint16_t>(index + 2);  // past the attribute byte
    }
  }
  WaitUntilKeyWaiting(pc);
  pc.ConsoleClear();
  [[maybe_unused]] unsigned char key = pc.ConsoleReadKey();
  pc.ConsoleCursorTo(1, 24);
  pc.ConsoleWriteLineText("");
  WriteContactLines(pc);
  pc.EndProgram(0);
}

void RunAdvert(PcServices& pc) {
  Advert advert{pc, {}};
  CapturePalette(advert.palette, pc);
  pc.ConsoleBreakOff();
  if (IsMonochrome(pc)) MonochromePath(advert);
  ColourPath(advert);
}

}  // namespace adscreen

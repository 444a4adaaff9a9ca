#include "advert.h"

#include "advert_image.h"
#include "coderkit/contact.h"
#include "palette.h"
#include "pc_services.h"

namespace adscreen {
namespace {

// The PC spins on the key-waiting test; here each miss sleeps a little so a
// waiting advert does not keep a processor busy.
constexpr uint16_t kKeyPollMs = 10;

void WaitUntilKeyWaiting() {
  // With no keyboard no key can come: the wait ends at once.
  while (!ConsoleKeyWaiting() && ConsoleHasKeyboard()) ConsoleDelay(kKeyPollMs);
}

void WriteContactLines() {
  ConsoleWriteLineText(ContactLine());
  ConsoleWriteLineText(coderkit::kContactWeb);
}

}  // namespace

std::string ContactLine() { return std::string("QUAYSIDE BBS -- ") + kBoardTelephone; }

bool IsMonochrome() { return BiosVideoMode() == 7; }

void CloseAdvert() {
  FadeOut(10);
  ConsoleClear();
  ConsoleCursorTo(1, 24);
  WriteContactLines();
  FadeIn(0);
  EndProgram(0);
}

void ColourPath() {
  FadeOut(0);
  CopyToTextMemory(AdvertImage);
  FadeIn(10);
  WaitUntilKeyWaiting();
  [[maybe_unused]] unsigned char key = ConsoleReadKey();
  CloseAdvert();
}

void MonochromePath() {
  ConsoleClear();
  uint16_t index = 0;
  for (uint8_t row = 0; row <= 23; ++row) {
    for (uint8_t column = 0; column <= 79; ++column) {
      ConsoleWriteCharacter(AdvertImage[index]);
      index = static_cast<uint16_t>(index + 2);  // past the attribute byte
    }
  }
  WaitUntilKeyWaiting();
  ConsoleClear();
  [[maybe_unused]] unsigned char key = ConsoleReadKey();
  ConsoleCursorTo(1, 24);
  ConsoleWriteLineText("");
  WriteContactLines();
  EndProgram(0);
}

void RunAdvert() {
  CapturePalette();
  ConsoleBreakOff();
  if (IsMonochrome()) MonochromePath();
  ColourPath();
}

}  // namespace adscreen

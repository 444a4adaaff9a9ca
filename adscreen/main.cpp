// ADSCREEN: a full-screen advert for the QUAYSIDE bulletin board, faded in
// and out through the palette, ending with the board's contact lines.
#include "advert.h"
#include "platform/program_end.h"

int main() {
  platform::PlatformStart();
  adscreen::RunAdvert();
}

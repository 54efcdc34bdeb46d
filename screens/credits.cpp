// credits.cpp: the three credits pages shown at every start and from the title menu.
#include "assets/art.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/flow.h"
#include "screens/screens.h"

namespace {

struct CreditsPage {
  int state;            // the GameState showing this page
  const char* name;     // drawn at y 95
  int nameX;
  const char* handle;   // drawn at y 105
  int handleX;
  int next;
};

// The blanks are part of the texts: they shift the lines on screen.
const CreditsPage creditsPages[] = {
    {CreditsProgrammer, "Edric Vanmoorel", 35, "@quobb    edricv.io", 23, CreditsArt},
    {CreditsArt, " Pixel Art By: ", 37, "      @lindquo    ", 23, CreditsSound},
    {CreditsSound, " Music/SFX By:", 36, "  @harrowbeatsound  ", 21, TitleMenu},
};
static_assert(sizeof creditsPages / sizeof creditsPages[0] == 3, "one page per picture");

}  // namespace

void runCreditsPage() {
  for (int i = 0; i < 3; i++) {
    const CreditsPage& page = creditsPages[i];
    if (page.state != GameState) continue;
    blitPicture80(creditsPictures[i]);
    drawText(page.nameX, 95, page.name, paletteColour(15));
    drawText(page.handleX, 105, page.handle, paletteColour(15));
    if (buttonReleased(ButtonPrimary)) {
      playSound(Click);
      // Leaving the last page always puts the menu cursor back on "Play".
      if (page.next == TitleMenu) menuCursor = 0;
      GameState = page.next;
    }
    return;
  }
}

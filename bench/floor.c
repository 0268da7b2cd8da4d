// SPDX-License-Identifier: MIT
/* varnoka-floor: the least a program can do to show the viewer's menu. It
   puts the keyboard in raw mode, writes the menu screen, prepared when the
   program was built, in one write, waits for one key and hands the keyboard
   back. The whole-program benchmark measures the viewer against it. */
#include <termios.h>
#include <unistd.h>

#include "floor_screen.h"

int main(void) {
  struct termios saved;
  int keyboard = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (keyboard) {
    struct termios raw = saved;
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL);
    raw.c_lflag &= ~(tcflag_t)(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  }
  int status = write(STDOUT_FILENO, kMenuScreen, MENU_SCREEN_BYTES) == MENU_SCREEN_BYTES ? 0 : 1;
  char key;
  if (read(STDIN_FILENO, &key, 1) < 0) status = 1;
  if (keyboard) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
  return status;
}

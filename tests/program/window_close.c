/* Asks a window to close the way a window manager's close button does: a WM_DELETE_WINDOW
 * client message. Bare Xvfb has no window manager, and xdotool can only destroy a window or
 * kill its client, which is not what a user's close does.
 *
 * Usage: window_close WINDOW-ID   (decimal or 0x hex; DISPLAY from the environment)
 * Exits 0 once the message has been sent, 1 otherwise. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
    return 1;
  }
  char* end = NULL;
  const unsigned long id = strtoul(argv[1], &end, 0);
  if (!*argv[1] || *end) {
    fprintf(stderr, "window_close: not a window id: %s\n", argv[1]);
    return 1;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "window_close: cannot open display %s\n", XDisplayName(NULL));
    return 1;
  }
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = (Window)id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, (Window)id, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  if (!sent) {
    fprintf(stderr, "window_close: could not send to window %s\n", argv[1]);
    return 1;
  }
  return 0;
}

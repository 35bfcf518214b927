// Frames into an X11 window through shared memory, without waiting for the server.
//
// SDL's own window surface waits for the X server at every update: a round trip, during which
// the render threads sit idle. Here the frame is copied into one of two shared-memory images
// and handed to the server with a request for a completion event; the program goes on to render
// the next frame while the server copies. A block is written again only after the server has
// said it is done with it, so every frame reaches the window whole, and the requests of one
// connection are carried out in order, so the frames arrive in order.
//
// The presenter has a connection of its own, so that its completion events never pass through
// SDL's event queue. SDL keeps the window itself, its messages, caption and everything else.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/column_range.h"
#include "platform/dirty_columns.h"

struct _XDisplay;
struct _XImage;

class TX11Present {
 public:
  // Prepares presenting into Window (an X11 window id of SDL's connection Owner) whose client
  // area is Width x Height. Returns nullptr where it cannot: no MIT-SHM, a display on
  // another machine, a visual whose pixels are not the frame's B, G, R, X words. The caller then
  // presents another way.
  static std::unique_ptr<TX11Present> Open(_XDisplay* Owner, unsigned long Window, int Width,
                                           int Height);
  // To be destroyed after the window: the errors that SDL's clean-up of a window destroyed by
  // another program raises are taken here, before SDL puts back the handler that would end the
  // program.
  ~TX11Present();
  TX11Present(const TX11Present&) = delete;
  TX11Present& operator=(const TX11Present&) = delete;

  // Shows the image in the client area; returns once the image may be written again. Into the
  // block, and to the window, go only the columns where what they hold may differ from it
  // (platform/dirty_columns.h).
  void Put(const TImage& Image);
  // Fills the client area with one pixel word.
  void Fill(uint32_t Word);
  // Returns once the server has carried out every put so far.
  void Finish();
  // Shows the last image put (or fill) again, after an exposure.
  void Repaint();
  // Handles what the server has sent; false once the window has been destroyed (by another
  // program, say): from then on nothing is drawn and no X error is raised about the window.
  bool Alive();

 private:
  struct TBlock;
  TX11Present() = default;
  bool Attach(TBlock& Block, void* Kind, int Depth);  // Kind: the window's Visual
  void Handle(const union _XEvent& Event);
  // Waits until the server is done with block B (or the window is gone).
  void WaitFree(int B);
  // Hands block B to the server: rows First..End-1 and the columns of Columns.
  void Send(int B, TColumnRange Columns, TColumnRange Rows);

  _XDisplay* FOwner = nullptr;    // SDL's connection
  _XDisplay* FDisplay = nullptr;  // ours
  unsigned long FWindow = 0;
  struct _XGC* FGC = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  int FCompletion = 0;  // event type of MIT-SHM's completion events
  std::unique_ptr<TBlock> FBlocks[2];
  int FNext = 0;   // block the next image goes into
  int FLast = -1;  // block last handed to the server, what the window shows; -1 before the first
};

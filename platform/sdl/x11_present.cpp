#include "platform/sdl/x11_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>


// One shared-memory image, and the number of the image it holds: the blocks take turns, so
// the one written next holds the image before last.
struct TX11Present::TBlock {
  XShmSegmentInfo Segment{};
  XImage* Image = nullptr;
  bool Attached = false;
  int Pending = 0;     // puts the server has not finished
  uint64_t Holds = 0;  // 0: no numbered image (nothing yet, or the background)
};

namespace {

// Xlib reports errors to one handler per process. Ours answers for the presenter's window:
// once another program has destroyed it, every request about it fails (the put, and SDL's
// caption and clean-up), and that is no fault of this program. Everything else goes on to the
// handler that was there before (SDL's, which ends the program).
unsigned long PresentedWindow = 0;
bool WindowDestroyed = false;
_XDisplay* Opening = nullptr;  // a connection whose every error means "cannot present here"
bool OpeningFailed = false;
XErrorHandler Previous = nullptr;

int OnXError(Display* Connection, XErrorEvent* Error) {
  if (Opening && Connection == Opening) {
    OpeningFailed = true;
    return 0;
  }
  if (PresentedWindow != 0 && Error->resourceid == PresentedWindow &&
      (Error->error_code == BadWindow || Error->error_code == BadDrawable)) {
    WindowDestroyed = true;
    return 0;
  }
  return Previous ? Previous(Connection, Error) : 0;
}

void InstallErrorHandler() {
  static bool Installed = false;
  if (Installed) return;
  Previous = XSetErrorHandler(OnXError);
  Installed = true;
}

// The frame's pixel word (B, G, R, X in memory) is the image's: 32 bits a pixel, red in bits
// 16-23, least significant byte first.
bool SameLayout(const XImage& Image) {
  return Image.bits_per_pixel == 32 && Image.byte_order == LSBFirst &&
         Image.red_mask == 0xFF0000 && Image.green_mask == 0xFF00 && Image.blue_mask == 0xFF;
}

}  // namespace

std::unique_ptr<TX11Present> TX11Present::Open(Display* Owner, unsigned long Window, int Width,
                                               int Height) {
  if (Width <= 0 || Height <= 0) return nullptr;
  std::unique_ptr<TX11Present> Present(new TX11Present());
  Present->FOwner = Owner;
  Present->FDisplay = XOpenDisplay(DisplayString(Owner));
  if (!Present->FDisplay || !XShmQueryExtension(Present->FDisplay)) return nullptr;
  Display* D = Present->FDisplay;
  InstallErrorHandler();
  // Attaching fails (asynchronously) where the server cannot see our memory: a remote display.
  Opening = D;
  OpeningFailed = false;
  XWindowAttributes Attributes;
  bool Ready = XGetWindowAttributes(D, Window, &Attributes) != 0;
  Present->FWindow = Window;
  Present->FWidth = Width;
  Present->FHeight = Height;
  for (auto& Block : Present->FBlocks) {
    Block = std::make_unique<TBlock>();
    Ready = Ready && Present->Attach(*Block, Attributes.visual, Attributes.depth);
  }
  if (Ready) {
    Present->FGC = XCreateGC(D, Window, 0, nullptr);
    // DestroyNotify tells this connection when another program destroys the window.
    XSelectInput(D, Window, StructureNotifyMask);
    XSync(D, False);
  }
  Opening = nullptr;
  if (!Ready || OpeningFailed) return nullptr;
  Present->FCompletion = XShmGetEventBase(D) + ShmCompletion;
  PresentedWindow = Window;
  WindowDestroyed = false;
  return Present;
}

bool TX11Present::Attach(TBlock& Block, void* Kind, int Depth) {
  Block.Image = XShmCreateImage(FDisplay, static_cast<Visual*>(Kind), unsigned(Depth), ZPixmap,
                                nullptr, &Block.Segment,
                                unsigned(FWidth), unsigned(FHeight));
  if (!Block.Image || !SameLayout(*Block.Image)) return false;
  Block.Segment.shmid = shmget(IPC_PRIVATE, size_t(Block.Image->bytes_per_line) * FHeight,
                               IPC_CREAT | 0600);
  if (Block.Segment.shmid < 0) return false;
  void* Memory = shmat(Block.Segment.shmid, nullptr, 0);
  // Marked for removal at once: the segment goes when the last attachment does, even if the
  // program is killed.
  shmctl(Block.Segment.shmid, IPC_RMID, nullptr);
  if (Memory == reinterpret_cast<void*>(-1)) return false;
  Block.Segment.shmaddr = Block.Image->data = static_cast<char*>(Memory);
  Block.Segment.readOnly = True;
  Block.Attached = XShmAttach(FDisplay, &Block.Segment) != 0;
  return Block.Attached;
}

TX11Present::~TX11Present() {
  if (!FDisplay) return;
  if (FBlocks[0] && FBlocks[1]) Finish();
  for (auto& Block : FBlocks) {
    if (!Block) continue;
    if (Block->Attached) XShmDetach(FDisplay, &Block->Segment);
    if (Block->Image) {
      Block->Image->data = nullptr;  // the segment is not Xlib's to free
      XDestroyImage(Block->Image);
    }
    if (Block->Segment.shmaddr) shmdt(Block->Segment.shmaddr);
  }
  if (FGC) XFreeGC(FDisplay, FGC);
  XSync(FDisplay, False);
  XCloseDisplay(FDisplay);
  XSync(FOwner, False);
}

void TX11Present::Handle(const XEvent& Event) {
  if (Event.type == FCompletion) {
    const auto& Done = reinterpret_cast<const XShmCompletionEvent&>(Event);
    for (auto& Block : FBlocks)
      if (Block->Segment.shmseg == Done.shmseg && Block->Pending > 0) --Block->Pending;
  } else if (Event.type == DestroyNotify && Event.xdestroywindow.window == FWindow) {
    WindowDestroyed = true;
  }
}

bool TX11Present::Alive() {
  while (!WindowDestroyed && XPending(FDisplay) > 0) {
    XEvent Event;
    XNextEvent(FDisplay, &Event);
    Handle(Event);
  }
  return !WindowDestroyed;
}

void TX11Present::WaitFree(int B) {
  while (FBlocks[B]->Pending > 0 && Alive()) {
    if (FBlocks[B]->Pending == 0 || XPending(FDisplay) > 0) continue;
    pollfd Connection{ConnectionNumber(FDisplay), POLLIN, 0};
    poll(&Connection, 1, 100);
  }
  if (WindowDestroyed) FBlocks[B]->Pending = 0;  // no completion comes for a failed put
}

void TX11Present::Finish() {
  WaitFree(0);
  WaitFree(1);
}

void TX11Present::Send(int B, TColumnRange Columns, TColumnRange Rows) {
  FLast = B;
  if (Columns.Count() == 0 || Rows.Count() == 0 || WindowDestroyed) return;
  XShmPutImage(FDisplay, FWindow, FGC, FBlocks[B]->Image, Columns.Low, Rows.Low, Columns.Low,
               Rows.Low, unsigned(Columns.Count()), unsigned(Rows.Count()), True);
  ++FBlocks[B]->Pending;
  XFlush(FDisplay);
}

void TX11Present::Put(const TImage& Image) {
  const int B = FNext;
  WaitFree(B);
  if (WindowDestroyed) return;
  TBlock& Block = *FBlocks[B];
  const uint64_t WindowHolds = FLast >= 0 ? FBlocks[FLast]->Holds : 0;
  const int Rows = std::min(Image.Height, FHeight);
  const auto* Source = static_cast<const uint8_t*>(Image.Bits);
  auto* Target = reinterpret_cast<uint8_t*>(Block.Image->data);
  const size_t Pitch = size_t(Block.Image->bytes_per_line);
  TDirtyColumns(Image, Block.Holds)
      .ForEachRow(FWidth, Rows, [&](int32_t Row, int32_t Y, TColumnRange Columns) {
        std::memcpy(Target + size_t(Y) * Pitch + 4 * size_t(Columns.Low),
                    Source + size_t(Row) * size_t(Image.Width) * 4 + 4 * size_t(Columns.Low),
                    size_t(Columns.Count()) * 4);
      });
  Block.Holds = Image.Number;
  const TWindowRect Sent = TDirtyColumns(Image, WindowHolds).Rect(FWidth, Rows);
  Send(B, Sent.Columns, Sent.Rows);
  FNext = 1 - B;
}

void TX11Present::Fill(uint32_t Word) {
  const int B = FNext;
  WaitFree(B);
  if (WindowDestroyed) return;
  TBlock& Block = *FBlocks[B];
  for (int Y = 0; Y < FHeight; ++Y) {
    auto* Row =
        reinterpret_cast<uint32_t*>(Block.Image->data + size_t(Y) * Block.Image->bytes_per_line);
    std::fill(Row, Row + FWidth, Word);
  }
  Block.Holds = 0;
  Send(B, TColumnRange{0, FWidth - 1}, TColumnRange{0, FHeight - 1});
  FNext = 1 - B;
}

void TX11Present::Repaint() {
  if (FLast >= 0) Send(FLast, TColumnRange{0, FWidth - 1}, TColumnRange{0, FHeight - 1});
}

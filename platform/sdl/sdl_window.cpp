#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/row_sharing.h"

// Frames go straight into SDL's window surface, which on X11 is a shared-memory image that
// SDL_UpdateWindowSurface hands to the server in one request. With the surface's format equal
// to the frame's (bytes B, G, R, X) a frame costs one row-reversing copy and one put. SDL would
// otherwise back the surface with an OpenGL texture; on a machine without a GPU that path runs
// through a software GL and is several times slower, so it is switched off below. (An
// SDL_FRAMEBUFFER_ACCELERATION set in the environment still wins; that path then presents
// without waiting for vertical sync.)

namespace {

bool IsSet(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value && *Value;
}

// SDL's messages are one line already; this keeps ours one line whatever SDL says.
std::string OneLine(std::string Text) {
  std::replace(Text.begin(), Text.end(), '\n', ' ');
  return Text;
}

}  // namespace

TSdlWindowSystem::TSdlWindowSystem() {
  const bool X11 = IsSet("DISPLAY");
  const bool Wayland = IsSet("WAYLAND_DISPLAY");
  if (!X11 && !Wayland && !IsSet("SDL_VIDEODRIVER"))
    throw Exception(
        "Cannot open a window: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // Left to choose, SDL falls back to its offscreen driver when no display answers, and the
  // demo would run with no window at all. An SDL_VIDEODRIVER in the environment still wins.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, X11 && Wayland ? "x11,wayland" : X11 ? "x11" : "wayland");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string Reason = OneLine(SDL_GetError());
    if (X11) Reason = "cannot connect to X display " + std::string(std::getenv("DISPLAY")) + ", " +
                      Reason;
    SDL_Quit();
    throw Exception("Cannot open a window: no display available (" + Reason + ")");
  }
}

TSdlWindowSystem::~TSdlWindowSystem() {
  if (FWindow) SDL_DestroyWindow(FWindow);
  SDL_Quit();
}

void TSdlWindowSystem::CreateWindow(int ClientWidth, int ClientHeight,
                                    const std::string& Caption, uint32_t Color) {
  if (FWindow) SDL_DestroyWindow(FWindow);
  // Without SDL_WINDOW_RESIZABLE SDL pins the size hints (minimum = maximum), which is what
  // keeps window managers from offering a resize. UTILITY asks for the small caption bar.
  FWindow = SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             ClientWidth, ClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY);
  if (!FWindow) throw Exception("Cannot create the window: " + OneLine(SDL_GetError()));
  FColor = Color;
  FPainted = false;
  FChangedFrom = nullptr;
  FShown = false;
  FClosed = false;
}

void TSdlWindowSystem::Show() {
  if (!FWindow) return;
  SDL_ShowWindow(FWindow);
  FShown = true;
  Repaint();
}

void TSdlWindowSystem::SetCaption(const std::string& Caption) {
  if (FWindow) SDL_SetWindowTitle(FWindow, Caption.c_str());
}

// The window surface doubles as the copy that exposures are repainted from, so no frame is
// kept anywhere else. Until the first frame it holds the form's background.
void TSdlWindowSystem::Repaint() {
  SDL_Surface* Surface = SDL_GetWindowSurface(FWindow);
  if (!Surface) return;
  if (!FPainted) {
    const Uint32 Fill = SDL_MapRGB(Surface->format, FColor & 0xFF, (FColor >> 8) & 0xFF,
                                   (FColor >> 16) & 0xFF);
    SDL_FillRect(Surface, nullptr, Fill);
    FPainted = true;
  }
  SDL_UpdateWindowSurface(FWindow);
}

namespace {

// The rows of a blit into the window surface: the columns each row sends, copied or converted.
struct TSurfaceCopy {
  const uint8_t* Source;
  size_t SourcePitch;
  uint8_t* Target;
  int TargetPitch;
  int Height;                   // of the image
  int Columns;                  // sent at most, from the left
  const TColumnRange* Changed;  // nullptr: every column
  Uint32 Format;
  bool SameLayout;

  TColumnRange Sent(int Y) const {
    return Changed ? Changed[Height - 1 - Y].Within(Columns) : TColumnRange{0, Columns - 1};
  }
};

// Bottom-up: the image's last row is the client area's top row.
void CopySurfaceRows(int First, int End, void* Context) {
  const TSurfaceCopy& Copy = *static_cast<const TSurfaceCopy*>(Context);
  for (int Y = First; Y < End; ++Y) {
    const TColumnRange Copied = Copy.Sent(Y);
    if (Copied.Count() == 0) continue;
    const uint8_t* Row = Copy.Source + static_cast<size_t>(Copy.Height - 1 - Y) * Copy.SourcePitch +
                         4 * size_t(Copied.Low);
    uint8_t* Out = Copy.Target + static_cast<size_t>(Y) * Copy.TargetPitch + 4 * size_t(Copied.Low);
    if (Copy.SameLayout)
      std::memcpy(Out, Row, static_cast<size_t>(Copied.Count()) * 4);
    else
      SDL_ConvertPixels(Copied.Count(), 1, SDL_PIXELFORMAT_RGB888, Row,
                        static_cast<int>(Copy.SourcePitch), Copy.Format, Out, Copy.TargetPitch);
  }
}

}  // namespace

void TSdlWindowSystem::Blit(int Width, int Height, const void* Bits, const TColumnRange* Changed) {
  // Until this blit has gone through, the surface holds no image to build on.
  const void* ChangedFrom = std::exchange(FChangedFrom, nullptr);
  if (!FWindow || Width <= 0 || Height <= 0 || !Bits) return;
  SDL_Surface* Surface = SDL_GetWindowSurface(FWindow);
  if (!Surface) return;
  if (SDL_MUSTLOCK(Surface) && SDL_LockSurface(Surface) != 0) return;

  // What lies beyond the client area is clipped, as a blit to (0, 0) would be. The surface still
  // holds the image last blitted with Changed: only the changed columns are copied, and only
  // the rectangle around them is sent to the server.
  const bool Partial = Changed && Bits == ChangedFrom && Surface == FChangedSurface;
  const Uint32 Format = Surface->format->format;
  // RGB888 is SDL's name for the 32-bit X, R, G, B word: the frame's own layout.
  const bool SameLayout = Format == SDL_PIXELFORMAT_RGB888 || Format == SDL_PIXELFORMAT_ARGB8888;
  TSurfaceCopy Copy{static_cast<const uint8_t*>(Bits), static_cast<size_t>(Width) * 4,
                          static_cast<uint8_t*>(Surface->pixels), Surface->pitch, Height,
                          std::min(Width, Surface->w), Partial ? Changed : nullptr, Format,
                          SameLayout};
  const int Rows = std::min(Height, Surface->h);
  TColumnRange Sent, SentRows;
  for (int Y = 0; Y < Rows; ++Y) {
    const TColumnRange Copied = Copy.Sent(Y);
    if (Copied.Count() == 0) continue;
    Sent.Add(Copied);
    SentRows.Add(Y, Y);
  }
  // Plain copies may go to the program's threads; conversions stay on this one.
  if (SameLayout)
    RunRows(Rows, CopySurfaceRows, &Copy);
  else
    CopySurfaceRows(0, Rows, &Copy);

  if (SDL_MUSTLOCK(Surface)) SDL_UnlockSurface(Surface);
  FPainted = true;
  FChangedFrom = Changed ? Bits : nullptr;
  FChangedSurface = Surface;
  if (!Partial) {
    SDL_UpdateWindowSurface(FWindow);
  } else if (Sent.Count() > 0) {
    const SDL_Rect Rect{Sent.Low, SentRows.Low, Sent.Count(), SentRows.Count()};
    SDL_UpdateWindowSurfaceRects(FWindow, &Rect, 1);
  }
}

bool TSdlWindowSystem::ProcessMessages() {
  bool Exposed = false;
  SDL_Event Event;
  // SDL turns SIGINT and SIGTERM into SDL_QUIT, so they end the program as a close does.
  while (SDL_PollEvent(&Event)) {
    if (Event.type == SDL_QUIT) {
      FClosed = true;
    } else if (Event.type == SDL_WINDOWEVENT) {
      switch (Event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          FClosed = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Exposed = true;
          break;
        default:
          break;
      }
    }
  }
  if (FClosed) {
    if (FWindow && FShown) SDL_HideWindow(FWindow);  // gone at once, not when the process ends
    FShown = false;
  } else if (Exposed && FWindow && FShown) {
    Repaint();
  }
  return !FClosed;
}

void TSdlWindowSystem::WaitMessage(int TimeoutMs) {
  SDL_WaitEventTimeout(nullptr, std::max(TimeoutMs, 0));
}

void TSdlWindowSystem::ShowError(const std::string& Text) {
  // A hidden parent would hide the box with it on some window managers. Where no box can be
  // shown SDL returns an error at once, and the text is on stderr already.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", Text.c_str(),
                           FShown ? FWindow : nullptr);
}

std::unique_ptr<TWindowSystem> CreateSdlWindowSystem() {
  return std::make_unique<TSdlWindowSystem>();
}

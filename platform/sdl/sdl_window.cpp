#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#if ORVANE_X11_PRESENT
#include "platform/sdl/x11_present.h"
#endif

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
  FX11.reset();  // after the window: see ~TX11Present
  SDL_Quit();
}

void TSdlWindowSystem::CreateWindow(int ClientWidth, int ClientHeight,
                                    const std::string& Caption, uint32_t Color) {
  if (FWindow) SDL_DestroyWindow(FWindow);
  FX11.reset();
  // Without SDL_WINDOW_RESIZABLE SDL pins the size hints (minimum = maximum), which is what
  // keeps window managers from offering a resize. UTILITY asks for the small caption bar.
  FWindow = SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             ClientWidth, ClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY);
  if (!FWindow) throw Exception("Cannot create the window: " + OneLine(SDL_GetError()));
  FColor = Color;
  FPainted = false;
  FShown = false;
  FClosed = false;
  FDestroyed = false;
  PresentOnX11();
}

// On X11 with shared memory the frames bypass SDL's window surface (see x11_present.h).
void TSdlWindowSystem::PresentOnX11() {
#if ORVANE_X11_PRESENT
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (!SDL_GetWindowWMInfo(FWindow, &Info) || Info.subsystem != SDL_SYSWM_X11) return;
  int Width = 0, Height = 0;
  SDL_GetWindowSize(FWindow, &Width, &Height);
  FX11 = TX11Present::Open(Info.info.x11.display, Info.info.x11.window, Width, Height);
#endif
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

// The window surface (on X11 the shared-memory image last put) doubles as the copy that
// exposures are repainted from, so no frame is kept anywhere else. Until the first frame it
// holds the form's background.
void TSdlWindowSystem::Repaint() {
#if ORVANE_X11_PRESENT
  if (FX11) {
    if (FPainted) return FX11->Repaint();
    // The form's background as a pixel word: red in bits 16-23.
    FX11->Fill(((FColor & 0xFF) << 16) | (FColor & 0xFF00) | ((FColor >> 16) & 0xFF));
    FPainted = true;
    return DropImage();
  }
#endif
  SDL_Surface* Surface = SDL_GetWindowSurface(FWindow);
  if (!Surface) return;
  if (!FPainted) {
    const Uint32 Fill = SDL_MapRGB(Surface->format, FColor & 0xFF, (FColor >> 8) & 0xFF,
                                   (FColor >> 16) & 0xFF);
    SDL_FillRect(Surface, nullptr, Fill);
    FPainted = true;
    DropImage();
  }
  SDL_UpdateWindowSurface(FWindow);
}

namespace {

// RGB888 is SDL's name for the 32-bit X, R, G, B word: the frame's own layout.
bool SameLayout(Uint32 Format) {
  return Format == SDL_PIXELFORMAT_RGB888 || Format == SDL_PIXELFORMAT_ARGB8888;
}

// Copies the given columns of one row of a bottom-up frame into the surface.
void CopyPixels(const uint8_t* Row, uint8_t* Out, TColumnRange Columns, Uint32 Format, int Pitch) {
  Row += 4 * size_t(Columns.Low);
  Out += 4 * size_t(Columns.Low);
  if (SameLayout(Format))
    std::memcpy(Out, Row, static_cast<size_t>(Columns.Count()) * 4);
  else
    SDL_ConvertPixels(Columns.Count(), 1, SDL_PIXELFORMAT_RGB888, Row, Pitch, Format, Out, Pitch);
}

}  // namespace

bool TSdlWindowSystem::Present(const TDirtyColumns& Dirty) {
  if (!FWindow || FDestroyed) return false;
#if ORVANE_X11_PRESENT
  if (FX11) {
    FX11->Put(Dirty.Image());
    FPainted = true;
    return true;
  }
#endif
  return CopyToSurface(Dirty);
}

bool TSdlWindowSystem::CopyToSurface(const TDirtyColumns& Dirty) {
  SDL_Surface* Surface = SDL_GetWindowSurface(FWindow);
  if (!Surface || (SDL_MUSTLOCK(Surface) && SDL_LockSurface(Surface) != 0)) return false;

  // Only the rectangle around the copied columns is sent to the server.
  const TImage& Image = Dirty.Image();
  const int Rows = std::min(Image.Height, Surface->h);
  const TWindowRect Sent = Dirty.Rect(Surface->w, Rows);
  const auto* Source = static_cast<const uint8_t*>(Image.Bits);
  const size_t SourcePitch = size_t(Image.Width) * 4;
  auto* Target = static_cast<uint8_t*>(Surface->pixels);
  const Uint32 Format = Surface->format->format;
  auto CopyRow = [&](int32_t Row, int32_t Y, TColumnRange Columns) {
    CopyPixels(Source + size_t(Row) * SourcePitch, Target + size_t(Y) * Surface->pitch, Columns,
               Format, Surface->pitch);
  };
  // Plain copies go to the band threads; conversions stay on this one.
  if (SameLayout(Format)) {
    Dirty.ForEachRow(Surface->w, Rows, CopyRow);
  } else {
    for (int32_t Y = 0; Y < Rows; ++Y) {
      const int32_t Row = Image.Height - 1 - Y;
      if (const TColumnRange Columns = Dirty.Row(Row, Surface->w); Columns.Count() > 0)
        CopyRow(Row, Y, Columns);
    }
  }
  if (SDL_MUSTLOCK(Surface)) SDL_UnlockSurface(Surface);
  FPainted = true;
  if (Sent.Columns.Count() == 0) return true;
  const SDL_Rect Rect{Sent.Columns.Low, Sent.Rows.Low, Sent.Columns.Count(), Sent.Rows.Count()};
  return SDL_UpdateWindowSurfaceRects(FWindow, &Rect, 1) == 0;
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
        case SDL_WINDOWEVENT_SIZE_CHANGED:  // a new window surface: the frame shown is gone
          DropImage();
          FPainted = false;
          Exposed = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          Exposed = true;
          break;
        default:
          break;
      }
    }
  }
#if ORVANE_X11_PRESENT
  // Destroyed by another program: the window is gone already, and SDL must not wait for it to
  // be hidden.
  if (FX11 && !FX11->Alive()) FClosed = FDestroyed = true;
#endif
  if (FClosed) {
    if (FWindow && FShown && !FDestroyed) SDL_HideWindow(FWindow);  // gone at once, not at exit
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

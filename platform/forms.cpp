#include "platform/forms.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "threads/bands.h"

TApplication Application;

// ---- offscreen window system -------------------------------------------------------------------

namespace {

// TColor keeps red in the low byte; a pixel word keeps blue there.
uint32_t PixelWordOf(uint32_t Color) {
  return ((Color & 0xFFu) << 16) | (Color & 0xFF00u) | ((Color >> 16) & 0xFFu);
}

}  // namespace

void TOffscreenWindowSystem::CreateWindow(int ClientWidth, int ClientHeight,
                                          const std::string& Caption, uint32_t Color) {
  FWidth = std::max(ClientWidth, 0);
  FHeight = std::max(ClientHeight, 0);
  FCaption = Caption;
  // Before the first blit the client area shows the form's background.
  FColor = PixelWordOf(Color);
  FFrame.assign(static_cast<size_t>(FWidth) * FHeight, FColor);
  DropImage();
}

void TOffscreenWindowSystem::ReplaceSurface() {
  std::fill(FFrame.begin(), FFrame.end(), FColor);
  DropImage();
}

bool TOffscreenWindowSystem::Present(const TDirtyColumns& Dirty) {
  const TImage& Image = Dirty.Image();
  if (FWidth == 0 && FHeight == 0) {  // presenting without a window: the image is the window
    FWidth = Image.Width;
    FHeight = Image.Height;
    FFrame.assign(static_cast<size_t>(FWidth) * FHeight, 0);
  }
  // The frame is bottom-up too: window row Y is row FHeight - 1 - Y of it.
  const auto* Source = static_cast<const uint32_t*>(Image.Bits);
  Dirty.ForEachRow(FWidth, FHeight, [&](int32_t Row, int32_t Y, TColumnRange Columns) {
    std::memcpy(&FFrame[static_cast<size_t>(FHeight - 1 - Y) * FWidth + Columns.Low],
                Source + static_cast<size_t>(Row) * Image.Width + Columns.Low,
                Columns.Count() * sizeof(uint32_t));
  });
  ++FBlitCount;
  if (OnBlit) OnBlit(FFrame.data(), FWidth, FHeight);
  return true;
}

bool TOffscreenWindowSystem::ProcessMessages() {
  if (FClosed) return false;
  if (OnProcessMessages && !OnProcessMessages()) FClosed = true;
  return !FClosed;
}

void TOffscreenWindowSystem::WaitMessage(int TimeoutMs) {
  if (TimeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(TimeoutMs));
}

// ---- SetDIBitsToDevice -------------------------------------------------------------------------

// Only the one image shape the demo presents is supported: a whole 32-bit BI_RGB bottom-up
// image placed at the client area's origin. Anything else draws nothing and returns 0, as
// GDI does for a call it cannot carry out, so that a wrong header shows up as a blank window
// rather than as a misread image.
int SetDIBitsToDevice(HDC DC, int XDest, int YDest, uint32_t Width, uint32_t Height, int XSrc,
                      int YSrc, uint32_t StartScan, uint32_t Lines, const void* Bits,
                      const TBitmapInfo* Info, uint32_t ColorUse, const TColumnRange* Dirty) {
  if (!DC || !Bits || !Info || ColorUse != DIB_RGB_COLORS) return 0;
  const TBitmapInfoHeader& Header = Info->bmiHeader;
  if (Header.biSize < sizeof(TBitmapInfoHeader) || Header.biPlanes != 1 ||
      Header.biBitCount != 32 || Header.biCompression != BI_RGB)
    return 0;
  if (Header.biWidth <= 0 || Header.biHeight <= 0) return 0;  // top-down images are refused
  if (static_cast<uint32_t>(Header.biWidth) != Width ||
      static_cast<uint32_t>(Header.biHeight) != Height)
    return 0;
  if (XDest != 0 || YDest != 0 || XSrc != 0 || YSrc != 0 || StartScan != 0 || Lines != Height)
    return 0;
  const TImage Image = NumberImage(Bits, Header.biWidth, Header.biHeight, Dirty);
  DC->FHolds = DC->Present(TDirtyColumns(Image, DC->FHolds)) ? Image.Number : 0;
  return static_cast<int>(Lines);
}

// ---- forms -------------------------------------------------------------------------------------

void TForm::SetCaption(const std::string& Caption) {
  FCaption = Caption;
  if (FWindow) FWindow->SetCaption(Caption);
}

// ---- the application ---------------------------------------------------------------------------

namespace {

using TClock = std::chrono::steady_clock;

// The longest sleep between two looks at the message queue while no timer is due, so that a
// quit request which does not wake the wait is still noticed promptly.
constexpr int MaxWaitMs = 50;

}  // namespace

void TApplication::Initialize(std::unique_ptr<TWindowSystem> WindowSystem) {
  Finalize();
  FWindowSystem = std::move(WindowSystem);
  FTerminated = false;
  FFailed = false;
}

void TApplication::AddForm(std::unique_ptr<TForm> Form) {
  if (!FWindowSystem) throw std::logic_error("TApplication::Initialize has not been called");
  TForm& Created = *Form;
  FForms.push_back(std::move(Form));
  FWindowSystem->CreateWindow(Created.ClientWidth, Created.ClientHeight, Created.Caption(),
                              Created.Color);
  Created.FWindow = FWindowSystem.get();
  // Timers loaded enabled with the form are armed from here, not from the first look at them.
  const auto Now = TClock::now();
  for (TTimer* Timer : Created.Timers) FArmed.push_back({Timer, Timer->Enabled, Now});
  try {
    Created.FormCreate();
  } catch (const std::exception& Error) {
    HandleException(Error);
    FFailed = true;
  }
}

void TApplication::HandleException(const std::exception& Error) {
  std::cerr << Error.what() << '\n';
  if (const auto* Platform = dynamic_cast<const Exception*>(&Error);
      Platform && !Platform->Detail.empty())
    std::cerr << Platform->Detail << '\n';
  std::cerr << std::flush;
  if (FWindowSystem) FWindowSystem->ShowError(Error.what());
}

bool TApplication::ProcessMessages() {
  if (!FTerminated && (!FWindowSystem || !FWindowSystem->ProcessMessages())) FTerminated = true;
  return !FTerminated;
}

// A timer's period counts from the moment it was enabled or last fired. Handlers run to the
// end before the next timer is looked at; the demo's one handler never returns while the
// program runs, and the message loop inside it never fires timers itself.
int TApplication::Run() {
  if (FForms.empty() || !FWindowSystem) return 0;
  // After a failed start-up the error has been reported and its box dismissed; there is no
  // scene to draw, so the program ends rather than showing an empty window.
  if (FFailed) return 1;
  FWindowSystem->Show();
  while (ProcessMessages()) {
    auto Now = TClock::now();
    auto NextDue = Now + std::chrono::milliseconds(MaxWaitMs);
    for (size_t I = 0; I < FArmed.size() && !FTerminated; ++I) {
      TTimer& Timer = *FArmed[I].Timer;
      if (Timer.Enabled != FArmed[I].Enabled) {
        FArmed[I].Enabled = Timer.Enabled;
        FArmed[I].Since = Now;
      }
      if (!Timer.Enabled || Timer.Interval == 0 || !Timer.OnTimer) continue;
      const auto Due = FArmed[I].Since + std::chrono::milliseconds(Timer.Interval);
      if (Now < Due) {
        NextDue = std::min(NextDue, Due);
        continue;
      }
      try {
        Timer.OnTimer();
      } catch (const std::exception& Error) {
        HandleException(Error);
        return 1;
      }
      Now = TClock::now();
      FArmed[I].Enabled = Timer.Enabled;
      FArmed[I].Since = Now;
      if (Timer.Enabled)
        NextDue = std::min(NextDue, Now + std::chrono::milliseconds(Timer.Interval));
    }
    if (FTerminated) break;
    const auto Wait = std::chrono::duration_cast<std::chrono::milliseconds>(NextDue - Now).count();
    if (Wait > 0) FWindowSystem->WaitMessage(static_cast<int>(Wait));
  }
  return 0;
}

void TApplication::Finalize() {
  FArmed.clear();
  FForms.clear();  // forms first: they hold the window system's handle
  FWindowSystem.reset();
}

// The application object, forms, the timer and the blit: what the demo needs of a window toolkit.
//
// A form is driven by a TWindowSystem, one of four backends: SDL (platform/sdl, on X11 with its
// own shared-memory present) and Windows' own window and GDI (platform/win32) show a real
// window; the web backend (platform/web) draws into the page's canvas; the offscreen backend
// (TOffscreenWindowSystem, below) keeps each presented frame in memory for the headless tool,
// the tests and the benchmarks.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/column_range.h"
#include "platform/dib.h"
#include "platform/dirty_columns.h"

// ---- the window system a form runs on -------------------------------------------------------

class TWindowSystem {
 public:
  virtual ~TWindowSystem() = default;
  // Creates the form's window, not yet shown: client area exactly ClientWidth x ClientHeight,
  // fixed size, tool-window style, background Color (0x00BBGGRR).
  virtual void CreateWindow(int ClientWidth, int ClientHeight, const std::string& Caption,
                            uint32_t Color) = 0;
  // Shows the window centred on the screen and paints its background.
  virtual void Show() = 0;
  virtual void SetCaption(const std::string& Caption) = 0;
  // Brings the client area, which holds image Holds(), up to Dirty.Image() at (0, 0) by copying
  // the columns Dirty gives of each row (platform/dirty_columns.h); what lies beyond the client
  // area is clipped. No waiting for vertical sync, and the image is the caller's again when
  // Present returns. False when the client area may not hold the image afterwards.
  virtual bool Present(const TDirtyColumns& Dirty) = 0;
  // Handles every pending message. Returns false once the window has been closed or the
  // process has been asked to end (SIGINT, SIGTERM).
  virtual bool ProcessMessages() = 0;
  // Sleeps until a message arrives or TimeoutMs has passed.
  virtual void WaitMessage(int TimeoutMs) = 0;
  // Shows Text in an error box and returns once it has been dismissed (or the window closed);
  // returns at once where no box can be shown.
  virtual void ShowError(const std::string& Text) = 0;

  // The number of the image the client area holds (platform/dirty_columns.h): that of the last
  // present, 0 before it and once the client area may hold something else.
  uint64_t Holds() const { return FHolds; }

 protected:
  // For backends: the client area may no longer hold the image last presented (a new surface,
  // an exposure not repainted from that image).
  void DropImage() { FHolds = 0; }

 private:
  friend int SetDIBitsToDevice(TWindowSystem* DC, int XDest, int YDest, uint32_t Width,
                               uint32_t Height, int XSrc, int YSrc, uint32_t StartScan,
                               uint32_t Lines, const void* Bits, const TBitmapInfo* Info,
                               uint32_t ColorUse, const TColumnRange* Dirty);
  uint64_t FHolds = 0;
};

// Keeps the frames in memory: the headless backend of tools and tests.
class TOffscreenWindowSystem : public TWindowSystem {
 public:
  void CreateWindow(int ClientWidth, int ClientHeight, const std::string& Caption,
                    uint32_t Color) override;
  void Show() override {}
  void SetCaption(const std::string& Caption) override { FCaption = Caption; }
  bool Present(const TDirtyColumns& Dirty) override;
  bool ProcessMessages() override;
  void WaitMessage(int TimeoutMs) override;  // sleeps: no message ever arrives
  void ShowError(const std::string& Text) override { FErrors.push_back(Text); }

  // What the window would show, bottom-up, Width x Height words: the background colour until
  // the first present, then the last present.
  const std::vector<uint32_t>& Frame() const { return FFrame; }
  const std::string& Caption() const { return FCaption; }
  const std::vector<std::string>& Errors() const { return FErrors; }
  int BlitCount() const { return FBlitCount; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Called on every ProcessMessages; returning false closes the window.
  std::function<bool()> OnProcessMessages;
  // Called after every present with the presented frame.
  std::function<void(const uint32_t* Bits, int Width, int Height)> OnBlit;
  // As when a window's surface is replaced: the frame shows the background colour again, and
  // the window holds no image.
  void ReplaceSurface();

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::string FCaption;
  std::vector<uint32_t> FFrame;
  uint32_t FColor = 0;  // of the background, as a pixel word
  std::vector<std::string> FErrors;
  int FBlitCount = 0;
  bool FClosed = false;  // once closed, a window stays closed
};

// ---- GDI's device-independent blit ------------------------------------------------------------


// The device context of a form's client area.
using HDC = TWindowSystem*;

// Presents Lines rows of a 32-bit BI_RGB image whose height is positive (bottom-up) into the
// client area. Returns the number of rows drawn, 0 when the header describes anything else.
// Dirty (ours, not GDI's) gives the image's dirty columns, one entry per row: the window then
// copies only those and the dirty columns of the image it holds (platform/dirty_columns.h);
// without them it copies every column. Afterwards DC->Holds() is the image's number, unless the
// copy failed.
int SetDIBitsToDevice(HDC DC, int XDest, int YDest, uint32_t Width, uint32_t Height, int XSrc,
                      int YSrc, uint32_t StartScan, uint32_t Lines, const void* Bits,
                      const TBitmapInfo* Info, uint32_t ColorUse,
                      const TColumnRange* Dirty = nullptr);

// ---- forms, timer and the application object -------------------------------------------------

constexpr uint32_t clBtnFace = 0x00F0F0F0;  // the light grey of dialog faces

class TTimer {
 public:
  uint32_t Interval = 1000;  // milliseconds
  bool Enabled = false;
  std::function<void()> OnTimer;
};

class TForm {
 public:
  virtual ~TForm() = default;
  // OnCreate: runs once, after the form and its components have been constructed.
  virtual void FormCreate() {}

  int ClientWidth = 0;
  int ClientHeight = 0;
  uint32_t Color = clBtnFace;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Caption);
  // Device context of the client area, for SetDIBitsToDevice.
  HDC CanvasHandle() const { return FWindow; }
  // The timers of the form; the application fires them from its message loop.
  std::vector<TTimer*> Timers;

 private:
  friend class TApplication;
  std::string FCaption;
  TWindowSystem* FWindow = nullptr;
};

class TApplication {
 public:
  // Takes the window system that every form of this application runs on.
  void Initialize(std::unique_ptr<TWindowSystem> WindowSystem);
  // Constructs the form, creates its window and runs its FormCreate. An error in FormCreate is
  // reported as by HandleException and remembered; the form is created all the same.
  template <class TFormClass>
  void CreateForm(TFormClass*& Reference) {
    auto Form = std::make_unique<TFormClass>();
    Reference = Form.get();
    AddForm(std::move(Form));
  }
  // Shows the main form and runs the message loop, firing enabled timers, until the window is
  // closed. Returns the process exit status: 0 after a close, 1 when start-up or a timer
  // handler failed (after the error box has been dismissed).
  int Run();
  // Handles every pending message; false once the application has been asked to end.
  bool ProcessMessages();
  bool Terminated() const { return FTerminated; }
  // The standard report of an error raised in an event handler: its text on stderr and in an
  // error box; the platform's detail line (Exception::Detail), where there is one, on stderr
  // after it.
  void HandleException(const std::exception& Error);
  TWindowSystem* WindowSystem() const { return FWindowSystem.get(); }
  // Releases every form and the window system.
  void Finalize();

 private:
  void AddForm(std::unique_ptr<TForm> Form);
  // What the message loop knows of each timer: whether it was enabled when last looked at,
  // and since when its current period runs.
  struct TArmedTimer {
    TTimer* Timer;
    bool Enabled;
    std::chrono::steady_clock::time_point Since;
  };
  std::unique_ptr<TWindowSystem> FWindowSystem;
  std::vector<std::unique_ptr<TForm>> FForms;
  std::vector<TArmedTimer> FArmed;
  bool FTerminated = false;
  bool FFailed = false;
};

extern TApplication Application;

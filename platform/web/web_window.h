// The window system of the program in a web browser: the page's canvas is the client area, the
// page's title and its caption line are the caption, and a line on the page is the error box.
//
// The page (platform/web/index.html) holds the elements this backend draws into, and fetches
// the textures into the program's current directory before the program starts.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms.h"

class TWebWindowSystem : public TWindowSystem {
 public:
  // Sizes the canvas and sets the caption; the canvas stays hidden until Show.
  void CreateWindow(int ClientWidth, int ClientHeight, const std::string& Caption,
                    uint32_t Color) override;
  // Shows the canvas, painted in the background colour, and under it how many threads render.
  void Show() override;
  void SetCaption(const std::string& Caption) override;
  // One copy into the canvas: the image's rows bottom-up, its last row at the canvas's top. The
  // canvas shows it once the browser is given control, or after ShowPresented.
  bool Present(const TDirtyColumns& Dirty) override;
  // Puts what was presented since the last call into the canvas: the program calls it where it
  // ends a turn of the browser's without ProcessMessages or WaitMessage (main returning).
  void ShowPresented();
  // Gives the browser control until it has handled what is pending (drawing the canvas, input,
  // timers), then returns. A page cannot be closed from inside: always true.
  bool ProcessMessages() override;
  // Gives the browser control for TimeoutMs milliseconds.
  void WaitMessage(int TimeoutMs) override;
  // Shows Text in the page's error line and returns at once: nothing waits to be dismissed.
  void ShowError(const std::string& Text) override;

  bool ErrorShown() const { return FErrorShown; }
  // Called at the end of every present with the image presented, whole: what a window holding it
  // shows (the page's benchmark hashes it as orvane-render --bench hashes its window's frame).
  std::function<void(const TImage& Image)> OnPresent;

 private:
  int FWidth = 0;
  int FHeight = 0;
  uint32_t FColor = 0;  // 0x00BBGGRR
  // What the canvas shows, as the canvas takes it: bytes R, G, B, A, top row first.
  std::vector<uint32_t> FPixels;
  TWindowRect FChanged;  // the canvas's rectangle that FPixels changed since the canvas took it
  bool FErrorShown = false;
};

std::unique_ptr<TWebWindowSystem> CreateWebWindowSystem();

// The still page, index.html?tick=T: the tick it asks for. Raises Exception when the page's
// tick is not a signed 32-bit number of milliseconds; nullopt on the running page.
std::optional<int32_t> PageStillTick();

// The page's benchmark, index.html?bench=N: its N frames. Raises Exception when N is not a whole
// number from 1 to 10000000 (orvane-render's --frames); nullopt without the parameter.
std::optional<int32_t> PageBenchFrames();
// Shows the benchmark's figures as the page's title and on the line under the canvas.
void ShowPageFigures(const std::string& Text);

#include "app/form.h"

#include "app/frame.h"
#include "platform/clock.h"
#include "renderer/spans.h"

TForm1* Form1 = nullptr;

TForm1::TForm1() {
  ClientWidth = FrameWidth;
  ClientHeight = FrameHeight;
  Color = clBtnFace;
  SetCaption(StartCaption);
  // The timer only starts the frame loop once the window is up and its message loop runs.
  Timer1.Interval = 1;
  Timer1.Enabled = true;
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Timers.push_back(&Timer1);
}

void TForm1::FormCreate() { StartRenderer(); }

// Keeps control for the rest of the run: frames back to back in batches of 20, the caption and
// the window's messages once per batch. Returns when the window has been closed.
void TForm1::Timer1Timer() {
  Timer1.Enabled = false;
  int32_t Fps = 0;
  uint32_t BatchStart = GetTickCount();
  for (;;) {
    for (int32_t Frame = 0; Frame < FramesPerBatch; ++Frame) {
      RenderFrame();
      PresentFrame(CanvasHandle());
    }
    const uint32_t End = GetTickCount();
    Fps = FramesPerSecond(End - BatchStart, Fps);  // modulo 2^32 across the wrap
    SetCaption(FrameCaption(Fps, PixelCount, SpareCount));
    if (!Application.ProcessMessages()) return;
    // Caption and messages count towards the next batch.
    BatchStart = End;
  }
}

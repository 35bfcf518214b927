// The demo without a window: started as the window program starts it, on an offscreen window
// that keeps each presented frame in memory, with a clock that stands wherever its caller sets
// it. The headless tool, the tests, the benchmarks and the browser's Node build run it so.
//
// The session starts no thread and waits for nothing: a single-threaded host (Node without
// workers) runs it as it is. The renderer's band threads follow SetRenderThreads, as ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"

// One turn of the camera in clock ticks: 2 pi x 10 s.
constexpr int32_t OrbitMs = 62832;
// The tick of frame Frame of an orbit drawn in Frames frames: Frame * 62832 / Frames, rounded
// down.
uint32_t OrbitTick(int32_t Frame, int32_t Frames);

// The clock the frame stages read (GetTickCount) while this object lives: it stands at the tick
// last set, 0 at first. The real clock is back once it is gone. One at a time: the clock, like
// the renderer, is the process's.
class TStillClock {
 public:
  TStillClock();
  ~TStillClock();
  TStillClock(const TStillClock&) = delete;
  TStillClock& operator=(const TStillClock&) = delete;
  void Set(uint32_t Tick);
};

// The window program's start-up on Window, without its frame loop: the application on Window,
// the form's window (800 x 600, the start caption, as Application.CreateForm(Form1) makes it),
// then the form's start-up (StartRenderer: the textures from the current directory, the back
// buffer, the scene). What start-up throws propagates, and then nothing stays started.
// THeadlessDemo starts so on an offscreen window, the web page's still frame on its canvas.
void StartWithoutFrameLoop(std::unique_ptr<TWindowSystem> Window);

// The stages of a frame, in order, as RenderStages runs them: View is SetUpView (the clock, the
// camera, the model-view matrix); Clear is ClearBackBuffer; Edges is the triangles' set-up and
// their edge scan (SetUpPolys, ScanEdges); Spans is span filling (RenderScanLines); Present is
// the frame loop's present.
enum class TFrameStage { View, Clear, Edges, Spans, Present };
constexpr int32_t FrameStages = 5;

class THeadlessDemo {
 public:
  // StartWithoutFrameLoop on an offscreen window: the caller renders and presents.
  THeadlessDemo();
  // Releases the renderer and the application, and gives the real clock back.
  ~THeadlessDemo();
  THeadlessDemo(const THeadlessDemo&) = delete;
  THeadlessDemo& operator=(const THeadlessDemo&) = delete;

  // Sets the clock; for callers that run the frame stages one by one.
  void SetTick(uint32_t Tick) { FClock.Set(Tick); }
  // Every stage of the frame at Tick but the present (RenderFrame); PixelCount then holds its
  // count.
  void Render(uint32_t Tick);
  // The frame loop's present: the window's memory shows plane 0, which is black again after.
  void Present();
  // The frame at Tick one stage at a time, each over all rows, from View up to and with Last:
  // the frame that Render and Present leave (the tests hold the two equal), in the form whose
  // stages can be timed. After, where given, is called as each stage ends.
  void RenderStages(uint32_t Tick, TFrameStage Last,
                    const std::function<void(TFrameStage)>& After = nullptr);
  // What the window shows: FrameWidth x FrameHeight pixel words, bottom row first.
  const std::vector<uint32_t>& Frame() const { return FWindow->Frame(); }
  TOffscreenWindowSystem& Window() { return *FWindow; }

 private:
  TStillClock FClock;
  TOffscreenWindowSystem* FWindow = nullptr;  // the application owns it
};

// What a run of presented frames adds up to. Two builds that present the same frames in the
// same order have the same tally.
struct TFramesTally {
  int32_t Frames = 0;
  int64_t Pixels = 0;  // the pixel counts (PixelCount) summed
  uint64_t Hash = 0xCBF29CE484222325ull;
  // Counts the frame the window shows, with the pixel count of the frame rendered last.
  void Add(const THeadlessDemo& Demo);
  // Counts a frame of Words pixel words, bottom row first (as a window holds it after a present)
  // whose pixel count is FramePixels: the page's benchmark counts its frames so.
  void Add(const uint32_t* Frame, size_t Words, int64_t FramePixels);
  // The hash as frames_hash= shows it: 16 lowercase hexadecimal digits.
  std::string HashText() const;
  bool operator==(const TFramesTally&) const = default;
};

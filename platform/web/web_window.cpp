#include "platform/web/web_window.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/web/canvas_rows.h"
#include "threads/bands.h"

// ---- the page ----------------------------------------------------------------------------------
// The elements of index.html: the canvas "canvas", the caption line "caption", the line under the
// canvas "threads", the benchmark's line "figures" and the error line "error".

// clang-format off
EM_JS(void, PageSizeCanvas, (int Width, int Height), {
  const canvas = document.getElementById('canvas');
  canvas.width = Width;
  canvas.height = Height;
  canvas.hidden = true;
  Module.orvaneContext = canvas.getContext('2d', {alpha: false, willReadFrequently: true});
});

EM_JS(void, PageShowCanvas, (int Red, int Green, int Blue), {
  const canvas = document.getElementById('canvas');
  const context = Module.orvaneContext;
  context.fillStyle = 'rgb(' + Red + ',' + Green + ',' + Blue + ')';
  context.fillRect(0, 0, canvas.width, canvas.height);
  canvas.hidden = false;
});

// How many threads render: more than one only in the threaded program (a cross-origin isolated
// page). The caption stays the desktop's, so the count has a line of its own.
EM_JS(void, PageShowThreads, (int Count), {
  const line = document.getElementById('threads');
  line.textContent = Count + (Count == 1 ? ' thread' : ' threads');
  line.hidden = false;
  document.getElementById('about-threads').textContent = Count == 1 ? 'one thread' :
                                                                      Count + ' threads';
});

EM_JS(void, PageSetCaption, (const char* Text), {
  const caption = UTF8ToString(Text);
  document.title = caption;
  document.getElementById('caption').textContent = caption;
});

// ImageData takes a view of the program's memory where that is an ArrayBuffer. Shared memory (the
// threaded build's) it does not take: there the rows that changed are copied into an ImageData
// kept for the purpose, with TypedArray.set, which copies as memcpy does (slice, on shared
// memory, took longer than a whole frame in Chromium).
EM_JS(void, PagePutImage, (const void* Pixels, int Width, int Height, int Left, int Top,
                           int Columns, int Rows), {
  const bytes = HEAPU8.subarray(Pixels, Pixels + Width * Height * 4);
  let image;
  if (bytes.buffer instanceof ArrayBuffer) {
    image = new ImageData(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length),
                          Width, Height);
  } else {
    image = Module.orvaneImage;
    if (!image || image.width != Width || image.height != Height)
      image = Module.orvaneImage = new ImageData(Width, Height);
    image.data.set(bytes.subarray(Top * Width * 4, (Top + Rows) * Width * 4), Top * Width * 4);
  }
  Module.orvaneContext.putImageData(image, 0, 0, Left, Top, Columns, Rows);
});

EM_JS(void, PageShowError, (const char* Text), {
  const line = document.getElementById('error');
  line.textContent = UTF8ToString(Text);
  line.hidden = false;
});

// Resumes the program once the browser has run what was queued before (drawing the canvas among
// it): by a message the page posts to itself, delivered as soon as the browser is free.
// emscripten_sleep(0) waits on setTimeout, which browsers hold back to 4 ms once timeouts nest,
// as the frame loop's do: a good share of the running page's time went there.
EM_ASYNC_JS(void, PageYield, (), {
  if (!Module.orvaneYield) {
    const channel = new MessageChannel();
    Module.orvaneYield = {port: channel.port2, resume: null};
    channel.port1.onmessage = () => Module.orvaneYield.resume();
  }
  await new Promise(resume => {
    Module.orvaneYield.resume = resume;
    Module.orvaneYield.port.postMessage(0);
  });
});

// The N of index.html?threads=N when it is a whole number above 0, otherwise 0.
EM_JS(int, PageThreadsParameter, (), {
  const threads = new URLSearchParams(location.search).get('threads');
  return threads !== null && /^[0-9]{1,3}$/.test(threads) ? +threads : 0;
});

// The value of index.html?Name=V, or null without one.
EM_JS(char*, PageParameter, (const char* Name), {
  const value = new URLSearchParams(location.search).get(UTF8ToString(Name));
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});

// The benchmark's figures, in the title and on a line under the canvas.
EM_JS(void, PageShowFigures, (const char* Text), {
  const figures = UTF8ToString(Text);
  document.title = figures;
  const line = document.getElementById('figures');
  line.textContent = figures;
  line.hidden = false;
});
// clang-format on

// ---- the window system -------------------------------------------------------------------------

void TWebWindowSystem::CreateWindow(int ClientWidth, int ClientHeight, const std::string& Caption,
                                    uint32_t Color) {
  FWidth = ClientWidth > 0 ? ClientWidth : 0;
  FHeight = ClientHeight > 0 ? ClientHeight : 0;
  FColor = Color;
  FPixels.assign(size_t(FWidth) * FHeight, CanvasPixel(0));
  PageSizeCanvas(FWidth, FHeight);
  // index.html?threads=N renders with fewer threads than the browser's cores, as orvane-render's
  // --threads does; never with more: the workers were started for the cores.
  if (const int Asked = PageThreadsParameter(); Asked > 0)
    SetRenderThreads(std::min(Asked, RenderThreads()));
  SetCaption(Caption);
  DropImage();
}

void TWebWindowSystem::Show() {
  PageShowCanvas(FColor & 0xFF, (FColor >> 8) & 0xFF, (FColor >> 16) & 0xFF);
  PageShowThreads(RenderThreads());
  DropImage();
}

void TWebWindowSystem::SetCaption(const std::string& Caption) { PageSetCaption(Caption.c_str()); }

// FPixels holds what the canvas shows, so only the dirty columns are converted. They are
// converted at once, as the image is cleared after its present; the canvas takes them when the
// browser is next given control (ShowPresented).
bool TWebWindowSystem::Present(const TDirtyColumns& Dirty) {
  if (!Dirty.Image().Bits || FWidth <= 0 || FHeight <= 0) return false;
  const TWindowRect Rect = CopyToCanvas(Dirty, FWidth, FHeight, FPixels.data());
  FChanged.Columns.Add(Rect.Columns);
  FChanged.Rows.Add(Rect.Rows);
  if (OnPresent) OnPresent(Dirty.Image());
  return true;
}

// The browser draws the canvas only when it has control, so of the frames presented in between
// it could only ever show the last: one copy into the canvas, of the rectangle they changed,
// stands for all of theirs. Putting every frame into the canvas took a tenth of the page's time.
void TWebWindowSystem::ShowPresented() {
  if (FChanged.Columns.Count() > 0 && FChanged.Rows.Count() > 0)
    PagePutImage(FPixels.data(), FWidth, FHeight, FChanged.Columns.Low, FChanged.Rows.Low,
                 FChanged.Columns.Count(), FChanged.Rows.Count());
  FChanged = TWindowRect();
}

bool TWebWindowSystem::ProcessMessages() {
  ShowPresented();
  PageYield();
  return true;
}

void TWebWindowSystem::WaitMessage(int TimeoutMs) {
  ShowPresented();
  emscripten_sleep(TimeoutMs > 0 ? unsigned(TimeoutMs) : 0);
}

void TWebWindowSystem::ShowError(const std::string& Text) {
  FErrorShown = true;
  ShowPresented();
  PageShowError(Text.c_str());
}

std::unique_ptr<TWebWindowSystem> CreateWebWindowSystem() {
  return std::make_unique<TWebWindowSystem>();
}

void ShowPageFigures(const std::string& Text) { PageShowFigures(Text.c_str()); }

namespace {

// The whole number of index.html?Name=V, from Low to High; nullopt without the parameter.
std::optional<int32_t> PageNumberParameter(const char* Name, int32_t Low, int32_t High) {
  char* Parameter = PageParameter(Name);
  if (!Parameter) return std::nullopt;
  const std::string Text = Parameter;
  std::free(Parameter);
  errno = 0;
  char* End = nullptr;
  const long long Number = std::strtoll(Text.c_str(), &End, 10);
  if (errno != 0 || Text.empty() || *End != '\0' || Number < Low || Number > High)
    throw Exception(std::string(Name) + " takes a whole number from " + std::to_string(Low) +
                    " to " + std::to_string(High) + ", not \"" + Text + "\"");
  return int32_t(Number);
}

}  // namespace

std::optional<int32_t> PageStillTick() {
  return PageNumberParameter("tick", INT32_MIN, INT32_MAX);
}

std::optional<int32_t> PageBenchFrames() { return PageNumberParameter("bench", 1, 10000000); }

// The window system of the real program: one SDL window on X11 or Wayland.
#pragma once
#include <memory>
#include <string>

#include "platform/forms.h"

struct SDL_Surface;
struct SDL_Window;
class TX11Present;

class TSdlWindowSystem : public TWindowSystem {
 public:
  // Starts SDL's video subsystem. Raises Exception with a one-line message when there is no
  // display to open a window on.
  TSdlWindowSystem();
  ~TSdlWindowSystem() override;
  TSdlWindowSystem(const TSdlWindowSystem&) = delete;
  TSdlWindowSystem& operator=(const TSdlWindowSystem&) = delete;

  void CreateWindow(int ClientWidth, int ClientHeight, const std::string& Caption,
                    uint32_t Color) override;
  void Show() override;
  void SetCaption(const std::string& Caption) override;
  bool Present(const TDirtyColumns& Dirty) override;
  bool ProcessMessages() override;
  void WaitMessage(int TimeoutMs) override;
  void ShowError(const std::string& Text) override;

 private:
  void Repaint();
  void PresentOnX11();
  bool CopyToSurface(const TDirtyColumns& Dirty);

  SDL_Window* FWindow = nullptr;
  uint32_t FColor = 0;    // 0x00BBGGRR
  bool FPainted = false;  // the window surface holds a frame (or the background)
  bool FShown = false;
  bool FClosed = false;
  bool FDestroyed = false;  // by another program
  std::unique_ptr<TX11Present> FX11;  // on X11 with shared memory; SDL's surface otherwise
};

std::unique_ptr<TWindowSystem> CreateSdlWindowSystem();

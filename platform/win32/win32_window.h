// The window system of the program on Windows: one tool window, presented with GDI.
#pragma once
#include <memory>
#include <string>

#include "platform/forms.h"

class TToolWindow;

class TWin32WindowSystem : public TWindowSystem {
 public:
  TWin32WindowSystem();
  // Defined in the .cpp, where TToolWindow is complete: the unique_ptr cannot delete an incomplete
  // type.
  ~TWin32WindowSystem() override;
  TWin32WindowSystem(const TWin32WindowSystem&) = delete;
  TWin32WindowSystem& operator=(const TWin32WindowSystem&) = delete;

  void CreateWindow(int ClientWidth, int ClientHeight, const std::string& Caption,
                    uint32_t Color) override;
  void Show() override;
  void SetCaption(const std::string& Caption) override;
  bool Present(const TDirtyColumns& Dirty) override;
  bool ProcessMessages() override;
  void WaitMessage(int TimeoutMs) override;
  void ShowError(const std::string& Text) override;

 private:
  // Null until CreateWindow succeeds. Until then Present and ProcessMessages return false,
  // ShowError opens a box without an owner, and the other calls do nothing.
  std::unique_ptr<TToolWindow> FWindow;
};

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem();

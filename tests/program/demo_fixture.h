// The demo headless on a clock of the test's own: the test runs in the assets folder, where
// StartRenderer finds its textures, and the frame loop reads the time from Tick, which stands
// still until the test moves it. Afterwards the real clock, the renderer, the application and
// the working directory are as they were.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "app/frame.h"
#include "platform/clock.h"
#include "platform/forms.h"

struct DemoFixture : ::testing::Test {
  void SetUp() override {
    Saved = std::filesystem::current_path();
    std::filesystem::current_path(ORVANE_ASSETS_DIR);
    SetTickSource(Clock);
  }
  void TearDown() override {
    SetTickSource(nullptr);
    ReleaseRenderer();
    Application.Finalize();
    std::filesystem::current_path(Saved);
  }

  static inline uint32_t Tick = 0;
  static uint32_t Clock() { return Tick; }

  std::filesystem::path Saved;
};

// The demo headless, for tests of the whole program: the test runs in the assets folder, where
// the demo finds its textures, and starts the demo with StartDemo (app/headless.h), on a clock
// that stands still until the test moves it. Afterwards the real clock, the renderer, the
// application and the working directory are as they were.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/headless.h"

struct DemoFixture : ::testing::Test {
  void SetUp() override {
    Saved = std::filesystem::current_path();
    std::filesystem::current_path(ORVANE_ASSETS_DIR);
  }
  void TearDown() override {
    Demo.reset();
    std::filesystem::current_path(Saved);
  }
  THeadlessDemo& StartDemo() { return Demo.emplace(); }

  std::optional<THeadlessDemo> Demo;
  std::filesystem::path Saved;
};

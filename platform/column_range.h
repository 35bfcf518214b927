// A run of columns of one row of an image.
#pragma once
#include <cstdint>

// Columns Low .. High; empty when Low > High.
struct TColumnRange {
  int32_t Low = INT32_MAX;
  int32_t High = INT32_MIN;
  void Add(int32_t From, int32_t To) {
    Low = From < Low ? From : Low;
    High = To > High ? To : High;
  }
  void Add(const TColumnRange& Other) { Add(Other.Low, Other.High); }
  // The columns of this range within 0 .. Width - 1, as many as Count() says.
  TColumnRange Within(int32_t Width) const {
    return TColumnRange{Low < 0 ? 0 : Low, High > Width - 1 ? Width - 1 : High};
  }
  int32_t Count() const { return Low > High ? 0 : High - Low + 1; }
};

#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/limits.h"

// One pixel column of a chart: the values a register took in the states the
// column covers, and whether a step into one of them wrapped around.
struct ChartColumn {
  int32_t first, min, max, last;
  bool wrapped;
};

// The values of some registers over the states 0..lastState of a run, kept as
// a min and max per column, so a run far longer than the chart is wide is drawn
// whole: a value that lasts one step still shows in its column. Column c covers
// the states k with k * columns / (lastState + 1) == c; there are at most
// `width` columns, and one per state when the run is shorter.
//
// A run feeds it in order: begin() with the starting registers, then for each
// step the state it leads to and the register it wrote.
//
// A register's starting value is often far from the values it then lives in
// (2004, then 0..10), so each series also keeps its starting value and the
// column of its first write: from that column on, the columns hold only
// written values, and the chart is scaled to them.
struct RunChart {
  RunChart(int64_t lastState, int width, const bool* charted);

  void begin(const int32_t* reg);
  // State `state` (from 1, in order) differs from the one before in register r.
  void step(int64_t state, int r, int32_t value, bool wrapped) {
    if (state >= nextBoundary) openColumn();
    int s = seriesOf[r];
    if (s < 0) return;
    ChartColumn& c = series[static_cast<size_t>(s)].back();
    int& first = firstWrite[static_cast<size_t>(s)];
    if (state == columnStart || first < 0) {
      // The column's first state, or the register's first write: the value
      // carried into the column is not one of its own.
      if (first < 0) first = opened - 1;
      c = ChartColumn{value, value, value, value, wrapped};
      return;
    }
    if (value < c.min) c.min = value;
    if (value > c.max) c.max = value;
    c.last = value;
    c.wrapped = c.wrapped || wrapped;
  }
  // The first state of the column after the one the last state fed is in.
  int64_t nextColumnAt() const { return nextBoundary; }
  // States after the last one fed, all in its column, in which the writes to
  // series s took values lo..hi (lo > hi: none wrote), wrapped or not, and
  // left it at `last`. A series with no write before has none among them.
  void spanned(size_t s, int32_t lo, int32_t hi, bool wrapped, int32_t last) {
    ChartColumn& c = series[s].back();
    if (lo <= hi) {
      c.min = std::min(c.min, lo);
      c.max = std::max(c.max, hi);
      c.wrapped = c.wrapped || wrapped;
    }
    c.last = last;
  }
  // Columns for the states no step reached (a run that ended early), at its
  // last values.
  void finish();
  // Drops the series of registers that never left their starting value.
  void dropUnchanged();

  int64_t lastState;
  int columns;
  std::vector<int> regs;                         // the charted registers, ascending
  std::vector<std::vector<ChartColumn>> series;  // per charted register, per column
  std::vector<int32_t> initial;                  // per series, the starting value
  std::vector<int> firstWrite;                   // per series, the column of its first write, or -1

  // The first state of column c (ceil(c * states / columns)); past the
  // last column INT64_MAX.
  int64_t firstStateOf(int c) const;

 private:
  int seriesOf[MAX_REG + 1];
  int opened = 0;            // columns opened so far
  int64_t columnStart = 0;   // the first state of the column being filled
  int64_t nextBoundary = 0;  // the first state of the next column
  void openColumn();
};

// The size a chart is drawn at, in the SVG's own units: its width and height
// and the size of its text; the margins grow with the text. With `pixels`
// the SVG says that size as its width and height too, so that where it is
// shown at that size a unit is a pixel and the text is `font` pixels high.
// With `tips` it also carries each column's tip, and its first and last
// state for a page that words the tips in another language.
struct ChartSize {
  double width = 900, height = 170, font = 11;
  bool pixels = false;
  bool tips = false;
};

// The first and the last state of column c, as the pointer reads them: the
// states k with k * columns / (lastState + 1) == c.
int64_t columnFirstState(const RunChart& chart, int c);
int64_t columnLastState(const RunChart& chart, int c);

// What the pointer shows at column c of series s, as the report says it:
// "po 5 do 9 korakih: od 3 do 7".
std::string columnTip(const RunChart& chart, size_t s, int c);

// The chart of series s as an inline SVG element, with axes, ticks inside its
// width, the register's name (already escaped for HTML) and the wrap-arounds
// marked. It is scaled to the values from the first write on; the starting
// value is marked at the left edge (at the edge, with its value, when it lies
// outside that scale). Each column's lowest and highest value are in
// data-min and data-max; with size.tips its tip in data-tips (split by "|")
// and its first and last state in data-first and data-last.
std::string chartSvg(const RunChart& chart, size_t s, const std::string& title,
                     const ChartSize& size = ChartSize());

#include "lab/analysis/RunChart.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "lab/common/words.h"

RunChart::RunChart(int64_t last, int width, const bool* charted)
    : lastState(last), columns(static_cast<int>(std::min<int64_t>(width, last + 1))) {
  for (int r = 0; r <= MAX_REG; ++r) {
    seriesOf[r] = -1;
    if (r == 0 || !charted[r]) continue;
    seriesOf[r] = static_cast<int>(regs.size());
    regs.push_back(r);
  }
  series.resize(regs.size());
  initial.resize(regs.size());
  firstWrite.assign(regs.size(), -1);
}

// ceil(c * states / columns): the first state k with k * columns / states >= c.
int64_t RunChart::firstStateOf(int c) const {
  if (c >= columns) return INT64_MAX;
  int64_t states = lastState + 1;
  return (c * states + columns - 1) / columns;
}

void RunChart::begin(const int32_t* reg) {
  for (size_t s = 0; s < regs.size(); ++s) {
    int32_t v = reg[regs[s]];
    series[s].assign(1, ChartColumn{v, v, v, v, false});
    initial[s] = v;
    firstWrite[s] = -1;
  }
  opened = 1;
  columnStart = 0;
  nextBoundary = firstStateOf(1);
}

void RunChart::openColumn() {
  for (std::vector<ChartColumn>& cols : series) {
    int32_t v = cols.back().last;
    cols.push_back(ChartColumn{v, v, v, v, false});
  }
  ++opened;
  columnStart = nextBoundary;
  nextBoundary = firstStateOf(opened);
}

void RunChart::finish() {
  while (opened < columns) openColumn();
}

void RunChart::dropUnchanged() {
  size_t kept = 0;
  for (size_t s = 0; s < regs.size(); ++s) {
    bool changed = std::any_of(series[s].begin(), series[s].end(), [&](const ChartColumn& c) {
      return c.min != initial[s] || c.max != initial[s];
    });
    seriesOf[regs[s]] = changed ? static_cast<int>(kept) : -1;
    if (!changed) continue;
    if (kept != s) {
      regs[kept] = regs[s];
      series[kept] = std::move(series[s]);
      initial[kept] = initial[s];
      firstWrite[kept] = firstWrite[s];
    }
    ++kept;
  }
  regs.resize(kept);
  series.resize(kept);
  initial.resize(kept);
  firstWrite.resize(kept);
}

int64_t columnFirstState(const RunChart& chart, int c) {
  return chart.firstStateOf(c);
}

int64_t columnLastState(const RunChart& chart, int c) {
  return c + 1 >= chart.columns ? chart.lastState : chart.firstStateOf(c + 1) - 1;
}

std::string columnTip(const RunChart& chart, size_t s, int c) {
  const ChartColumn& col = chart.series[s][static_cast<size_t>(c)];
  int64_t a = columnFirstState(chart, c), b = columnLastState(chart, c);
  std::string tip = "po ";
  if (a != b) tip += std::to_string(a) + " do ";
  tip += stepsLocative(b) + ": ";
  if (col.min == col.max)
    appendInt(tip, col.min);
  else
    tip += "od " + std::to_string(col.min) + " do " + std::to_string(col.max);
  return tip;
}

std::string chartSvg(const RunChart& chart, size_t s, const std::string& title,
                     const ChartSize& size) {
  // The drawing area inside the SVG's view box; the margins hold the text.
  const double scale = size.font / 11;
  const double WIDTH = size.width, HEIGHT = size.height;
  const double LEFT = 96 * scale, RIGHT = WIDTH - 16, TOP = 14, BOTTOM = HEIGHT - 44 * scale;
  const std::vector<ChartColumn>& cols = chart.series[s];
  const int32_t start = chart.initial[s];
  // Scaled to the values from the first write on; a register never written
  // keeps its starting value throughout.
  const size_t from = chart.firstWrite[s] < 0 ? 0 : static_cast<size_t>(chart.firstWrite[s]);
  int64_t lo = INT32_MAX, hi = INT32_MIN;
  for (size_t c = from; c < cols.size(); ++c) {
    lo = std::min<int64_t>(lo, cols[c].min);
    hi = std::max<int64_t>(hi, cols[c].max);
  }
  const double nCols = static_cast<double>(cols.size());
  auto x = [&](double c) { return LEFT + (c + 0.5) * (RIGHT - LEFT) / nCols; };
  auto y = [&](int64_t v) {
    if (hi == lo) return (TOP + BOTTOM) / 2;
    return BOTTOM - static_cast<double>(v - lo) / static_cast<double>(hi - lo) * (BOTTOM - TOP);
  };

  std::string out;
  out.reserve(1024 + 24 * cols.size() + 36 * (cols.size() - from));
  appendFormat(out,
               "<svg class=\"chart\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" data-states=\"%" PRId64
               "\" data-cols=\"%zu\" data-left=\"%.0f\" data-right=\"%.0f\"",
               WIDTH, HEIGHT, chart.lastState + 1, cols.size(), LEFT, RIGHT);
  if (size.pixels)
    appendFormat(out, " width=\"%.0f\" height=\"%.0f\" font-size=\"%.0f\"", WIDTH, HEIGHT,
                 size.font);
  out += " aria-label=\"" + title;
  const int n = static_cast<int>(cols.size());
  if (size.tips) {
    out += "\" data-tips=\"";
    for (int c = 0; c < n; ++c) {
      if (c) out += '|';
      out += columnTip(chart, s, c);
    }
  }
  auto list = [&](const char* name, auto value) {
    appendFormat(out, "\" %s=\"", name);
    for (int c = 0; c < n; ++c) {
      if (c) out += ',';
      appendInt(out, value(c));
    }
  };
  if (size.tips) {
    list("data-first", [&](int c) { return columnFirstState(chart, c); });
    list("data-last", [&](int c) { return columnLastState(chart, c); });
  }
  list("data-min", [&](int c) { return cols[static_cast<size_t>(c)].min; });
  list("data-max", [&](int c) { return cols[static_cast<size_t>(c)].max; });
  out += "\">\n";

  // Grid and ticks: five values, five steps.
  out += "<g class=\"axis\">";
  appendFormat(out, "<path d=\"M%.0f %.0fV%.0fH%.0f\"/>", LEFT, TOP, BOTTOM, RIGHT);
  int yTicks = hi == lo ? 1 : 5;
  for (int i = 0; i < yTicks; ++i) {
    int64_t v = yTicks == 1 ? lo : lo + (hi - lo) * i / 4;
    double ty = y(v);
    appendFormat(out, "<path class=\"grid\" d=\"M%.0f %.1fH%.0f\"/>", LEFT - 4, ty, RIGHT);
    appendFormat(out, "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%" PRId64 "</text>",
                 LEFT - 7, ty + 4 * scale, v);
  }
  int64_t states = chart.lastState + 1;
  int xTicks = chart.lastState == 0 ? 1 : 5;
  for (int i = 0; i < xTicks; ++i) {
    int64_t k = chart.lastState * i / 4;
    double tx = x(static_cast<double>(k * static_cast<int64_t>(cols.size()) / states));
    appendFormat(out, "<path d=\"M%.1f %.0fv5\"/>", tx, BOTTOM);
    // The last label ends at its tick, so that it stays inside the chart.
    const char* anchor = i == xTicks - 1 && xTicks > 1 ? "end" : "middle";
    appendFormat(out, "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"%s\">%" PRId64 "</text>", tx,
                 BOTTOM + 18 * scale, anchor, k);
  }
  appendFormat(out,
               "<text class=\"title\" x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">korak</text>",
               (LEFT + RIGHT) / 2, HEIGHT - 4);
  appendFormat(out,
               "<text class=\"title\" transform=\"rotate(-90)\" x=\"%.0f\" y=\"%.0f\" "
               "text-anchor=\"middle\">vrednost</text>",
               -(TOP + BOTTOM) / 2, 14 * scale);
  out += "</g>\n";

  // The values: in each column a stroke from its first value through its
  // lowest and highest to its last, joined to the next column.
  out += "<path class=\"line\" d=\"";
  for (size_t c = from; c < cols.size(); ++c) {
    const ChartColumn& col = cols[c];
    // A column's commands, then one append.
    char text[5 * (TENTHS_MAX + 1)];
    char* p = text;
    auto number = [&](char command, double v) {
      *p++ = command;
      p += formatTenths(p, v);
    };
    number(c == from ? 'M' : 'L', x(static_cast<double>(c)));
    number(' ', y(col.first));
    if (col.min != col.max) {
      number('V', y(col.min));
      number('V', y(col.max));
    }
    if (col.last != col.max) number('V', y(col.last));
    out.append(text, static_cast<size_t>(p - text));
  }
  out += "\"/>\n";

  // The starting value at the left edge, dashed up to the first write; at the
  // top or bottom edge, with its value, when it lies outside the scale.
  if (chart.firstWrite[s] >= 0) {
    bool inside = start >= lo && start <= hi;
    double sy = inside ? y(start) : start > hi ? TOP : BOTTOM;
    out += "<g class=\"initial\">";
    if (inside && from > 0)
      appendFormat(out, "<path d=\"M%.1f %.1fH%.1f\"/>", LEFT, sy, x(static_cast<double>(from)));
    appendFormat(out, "<path class=\"mark\" d=\"M%.0f %.1fl7 -4v8z\"/>", LEFT, sy);
    const char* arrow = inside ? "" : start > hi ? "&#8593; " : "&#8595; ";
    const double textY = start > hi ? sy + 12 * scale : sy - 4;
    std::string value = arrow + std::to_string(start);
    std::vector<std::string> words{value, "na zacetku"};
    if (!inside) words.push_back("(zunaj merila)");
    // Drawn in pixels, a label wider than the plot is broken between its
    // words, so that a narrow chart does not cut it at its right edge: at the
    // top edge downwards, elsewhere upwards. A character is taken as 0.6 of
    // the text's height wide (an entity one).
    auto shown = [](const std::string& t) {
      return static_cast<double>(t.size() - (t.find("&#") == 0 ? 6 : 0));
    };
    std::vector<std::string> lines;
    for (const std::string& w : words) {
      double wide = (shown(lines.empty() ? w : lines.back() + " " + w)) * 0.6 * size.font;
      if (lines.empty() || (size.pixels && LEFT + 10 + wide > RIGHT))
        lines.push_back(w);
      else
        lines.back() += " " + w;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      double lineY = start > hi ? textY + static_cast<double>(i) * 1.2 * size.font
                                : textY - static_cast<double>(lines.size() - 1 - i) * 1.2 * size.font;
      appendFormat(out, "<text x=\"%.0f\" y=\"%.1f\">%s</text>", LEFT + 10, lineY,
                   lines[i].c_str());
    }
    out += "</g>\n";
  }

  // Wrap-arounds: a mark at the top of their columns.
  std::string marks;
  for (size_t c = 0; c < cols.size(); ++c)
    if (cols[c].wrapped) {
      marks += 'M';
      appendTenths(marks, x(static_cast<double>(c)));
      appendFormat(marks, " %.0fv10", TOP - 10);
    }
  if (!marks.empty()) out += "<path class=\"wrap\" d=\"" + marks + "\"/>\n";
  out += "</svg>";
  return out;
}

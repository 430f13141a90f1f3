// plavec-lab report: the min/max columns of its charts, and its pages end to
// end (the browser's view of them is tests/lab/reportBrowser.py).
#include "lab/analysis/RunChart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lab/analysis/RunAnalysis.h"
#include "lab/common/loading.h"
#include "lab/common/words.h"
#include "runProgram.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(RunChart, OneStepSpikeInAMillionStepsShows) {
  bool charted[MAX_REG + 1] = {};
  charted[1] = true;
  RunChart chart(999999, 800, charted);
  int32_t reg[MAX_REG + 1] = {};
  chart.begin(reg);
  for (int64_t k = 1; k <= 999999; ++k) {
    if (k == 500000)
      chart.step(k, 1, 7, true);
    else if (k == 500001)
      chart.step(k, 1, 0, false);
    else
      chart.step(k, 2, static_cast<int32_t>(k), false);  // a register not charted
  }
  chart.finish();
  ASSERT_EQ(chart.columns, 800);
  ASSERT_EQ(chart.series.size(), 1u);
  const std::vector<ChartColumn>& cols = chart.series[0];
  ASSERT_EQ(cols.size(), 800u);
  for (size_t c = 0; c < cols.size(); ++c) {
    EXPECT_EQ(cols[c].max, c == 400 ? 7 : 0) << c;
    EXPECT_EQ(cols[c].min, 0) << c;
    EXPECT_EQ(cols[c].wrapped, c == 400) << c;
  }
}

// The charts' numbers are written without printf: byte for byte as it would.
TEST(RunChart, NumbersAsPrintfWritesThem) {
  std::vector<double> tenths = {0.0, -0.0, 0.05, 0.15, 0.25, 0.35, -0.05, -0.04, -0.06, 2.45,
                                126.0, 14.0, 883.95, 1e8 + 0.05, 99999999.95, 1e9, -1e9, 1e12};
  std::mt19937_64 rng(3);
  for (int i = 0; i < 200000; ++i) {
    double v = static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000) / 1000.0;
    tenths.push_back(i % 2 ? v : v + static_cast<double>(rng() % 1000) * 1e-7);
  }
  for (double v : tenths) {
    std::string got;
    appendTenths(got, v);
    char want[64];
    std::snprintf(want, sizeof want, "%.1f", v);
    ASSERT_EQ(got, want) << v;
  }
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{2147483647}, int64_t{-2147483647} - 1,
                    INT64_MIN, INT64_MAX}) {
    std::string got;
    appendInt(got, v);
    EXPECT_EQ(got, std::to_string(v));
  }
}

// The scale runs from the lowest to the highest value, wherever in its column
// each lies, not from the columns' last values.
TEST(RunChart, ScaleSpansTheHighestAndLowestValue) {
  bool charted[MAX_REG + 1] = {};
  charted[1] = true;
  RunChart chart(9, 2, charted);
  int32_t reg[MAX_REG + 1] = {};
  chart.begin(reg);
  const int32_t values[] = {1, 1000, 3, 4, 5, -70, 7, 8, 9};
  for (int64_t k = 1; k <= 9; ++k) chart.step(k, 1, values[k - 1], false);
  chart.finish();
  std::string svg = chartSvg(chart, 0, "r1");
  EXPECT_NE(svg.find("text-anchor=\"end\">1000</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("text-anchor=\"end\">-70</text>"), std::string::npos) << svg;
}

// Each column names the states it covers, k with k * columns / states == c,
// as the page shows them under the pointer; the tip agrees with its last step.
TEST(RunChart, ColumnsNameTheirStates) {
  bool charted[MAX_REG + 1] = {};
  charted[1] = true;
  int32_t reg[MAX_REG + 1] = {};
  for (int64_t last : {int64_t{0}, int64_t{1}, int64_t{101}, int64_t{799}, int64_t{800},
                       int64_t{250000}, int64_t{999999}}) {
    RunChart chart(last, 800, charted);
    chart.begin(reg);
    chart.finish();
    const int64_t states = last + 1;
    int64_t next = 0;
    for (int c = 0; c < chart.columns; ++c) {
      int64_t a = columnFirstState(chart, c), b = columnLastState(chart, c);
      ASSERT_EQ(a, next) << last << " column " << c;
      ASSERT_LE(a, b);
      ASSERT_EQ(a * chart.columns / states, c);
      ASSERT_EQ(b * chart.columns / states, c);
      next = b + 1;
    }
    EXPECT_EQ(next, states) << last;
  }
  RunChart chart(101, 800, charted);  // a column per state
  chart.begin(reg);
  chart.step(1, 1, 5, false);
  chart.step(2, 1, -3, false);
  chart.finish();
  EXPECT_EQ(columnTip(chart, 0, 1), "po 1 koraku: 5");
  EXPECT_EQ(columnTip(chart, 0, 2), "po 2 korakih: -3");
  EXPECT_EQ(columnTip(chart, 0, 101), "po 101 koraku: -3");
  RunChart wide(9, 2, charted);
  wide.begin(reg);
  for (int64_t k = 1; k <= 9; ++k) wide.step(k, 1, static_cast<int32_t>(k), false);
  wide.finish();
  EXPECT_EQ(columnTip(wide, 0, 0), "po 0 do 4 korakih: od 1 do 4");
  EXPECT_EQ(columnTip(wide, 0, 1), "po 5 do 9 korakih: od 5 do 9");
  // At the page's size the SVG says it in pixels and carries the tips.
  ChartSize size;
  size.width = 400;
  size.height = 222;
  size.font = 13;
  size.pixels = size.tips = true;
  std::string svg = chartSvg(wide, 0, "r1", size);
  EXPECT_NE(svg.find("viewBox=\"0 0 400 222\""), std::string::npos) << svg;
  EXPECT_NE(svg.find(" width=\"400\" height=\"222\" font-size=\"13\""), std::string::npos);
  EXPECT_NE(svg.find("data-tips=\"po 0 do 4 korakih: od 1 do 4|po 5 do 9 korakih: od 5 do 9\""),
            std::string::npos);
  EXPECT_NE(svg.find("data-first=\"0,5\" data-last=\"4,9\""), std::string::npos);
  EXPECT_EQ(chartSvg(wide, 0, "r1").find("data-tips"), std::string::npos);
}

// On a narrow page the starting value's label is broken between its words
// rather than cut at the chart's right edge; at the report's size it stays
// one line.
TEST(RunChart, StartLabelFitsANarrowPage) {
  bool charted[MAX_REG + 1] = {};
  charted[1] = true;
  for (int32_t startValue : {2004, -2004, -2147483647 - 1}) {
    SCOPED_TRACE(startValue);
    int32_t reg[MAX_REG + 1] = {};
    reg[1] = startValue;
    RunChart chart(10, 800, charted);
    chart.begin(reg);
    for (int64_t k = 1; k <= 10; ++k) chart.step(k, 1, static_cast<int32_t>(k), false);
    chart.finish();
    const std::string value = std::to_string(startValue);
    const std::string arrow = startValue > 0 ? "&#8593; " : "&#8595; ";
    EXPECT_NE(chartSvg(chart, 0, "r1").find(">" + arrow + value + " na zacetku (zunaj merila)</text>"),
              std::string::npos);
    for (double width : {330.0, 400.0, 900.0}) {
      SCOPED_TRACE(width);
      ChartSize size;
      size.width = width;
      size.height = 222;
      size.font = 13;
      size.pixels = true;
      std::string svg = chartSvg(chart, 0, "r1", size);
      size_t group = svg.find("<g class=\"initial\">");
      ASSERT_NE(group, std::string::npos);
      std::string initial = svg.substr(group, svg.find("</g>", group) - group);
      std::string words;
      double lastY = -1;
      for (size_t at = 0; (at = initial.find("<text x=\"", at)) != std::string::npos; ++at) {
        double x = std::stod(initial.substr(at + 9));
        size_t y = initial.find(" y=\"", at) + 4;
        double lineY = std::stod(initial.substr(y));
        size_t from = initial.find('>', at) + 1;
        std::string text = initial.substr(from, initial.find("</text>", from) - from);
        size_t shown = text.size() - (text.rfind("&#", 0) == 0 ? 6 : 0);
        // Inside the chart, at least a character of room to spare.
        EXPECT_LE(x + (static_cast<double>(shown) + 1) * 0.6 * 13, width - 16 + 13) << text;
        EXPECT_GT(lineY, lastY) << text;  // the lines in reading order, top to bottom
        EXPECT_GT(lineY, 0);
        EXPECT_LT(lineY, 222);
        lastY = lineY;
        words += (words.empty() ? "" : " ") + text;
      }
      EXPECT_EQ(words, arrow + value + " na zacetku (zunaj merila)");
    }
  }
}

// Random runs against columns worked out from every state's value; the column
// of the register's first write holds only the states from that write on.
TEST(RunChart, ColumnsHoldTheirStatesExtremes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    int64_t last = static_cast<int64_t>(rng() % 3000);
    int width = round % 3 == 0 ? 800 : 1 + static_cast<int>(rng() % 60);
    bool charted[MAX_REG + 1] = {};
    charted[3] = true;
    RunChart chart(last, width, charted);
    int32_t reg[MAX_REG + 1] = {};
    reg[3] = 5;
    std::vector<int32_t> value{5};
    std::vector<bool> wrap{false};
    int64_t firstWrite = -1;
    chart.begin(reg);
    for (int64_t k = 1; k <= last; ++k) {
      bool writes3 = rng() % 3 != 0;
      if (writes3 && firstWrite < 0) firstWrite = k;
      int32_t v = writes3 ? static_cast<int32_t>(rng() % 200) - 100 : value.back();
      bool w = writes3 && rng() % 50 == 0;
      chart.step(k, writes3 ? 3 : 4, v, w);
      value.push_back(v);
      wrap.push_back(w);
    }
    chart.finish();
    int64_t states = last + 1;
    int columns = static_cast<int>(std::min<int64_t>(width, states));
    ASSERT_EQ(chart.columns, columns);
    std::vector<ChartColumn> want;
    int firstColumn = firstWrite < 0 ? -1 : static_cast<int>(firstWrite * columns / states);
    EXPECT_EQ(chart.firstWrite[0], firstColumn);
    EXPECT_EQ(chart.initial[0], 5);
    for (int64_t k = 0; k < states; ++k) {
      size_t c = static_cast<size_t>(k * columns / states);
      int32_t v = value[static_cast<size_t>(k)];
      if (static_cast<int>(c) == firstColumn && k < firstWrite) continue;
      if (c == want.size())
        want.push_back(ChartColumn{v, v, v, v, wrap[static_cast<size_t>(k)]});
      ChartColumn& col = want[c];
      col.min = std::min(col.min, v);
      col.max = std::max(col.max, v);
      col.last = v;
      col.wrapped = col.wrapped || wrap[static_cast<size_t>(k)];
    }
    const std::vector<ChartColumn>& got = chart.series[0];
    ASSERT_EQ(got.size(), want.size()) << "last state " << last << ", width " << width;
    for (size_t c = 0; c < got.size(); ++c) {
      SCOPED_TRACE("column " + std::to_string(c) + " of " + std::to_string(got.size()));
      EXPECT_EQ(got[c].first, want[c].first);
      EXPECT_EQ(got[c].min, want[c].min);
      EXPECT_EQ(got[c].max, want[c].max);
      EXPECT_EQ(got[c].last, want[c].last);
      EXPECT_EQ(got[c].wrapped, want[c].wrapped);
    }
  }
}

TEST(LabReport, PageOfTheAverage) {
  TempDir dir;
  const std::string program = std::string(PLAVEC_EXAMPLES_DIR) + "/sbn-povprecje.txt";
  const std::vector<std::string> lists = {"1=100,2=101,3=123,4=456,5=576", "1-5,6=povp,7=vsota"};
  Ran ran = runLab(dir, {"report", "-o", "run.html", program, lists[0], lists[1]});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "");
  std::ifstream in(dir.path + "/run.html");
  std::stringstream page;
  page << in.rdbuf();
  std::string html = page.str();
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(count(html, "<tr class=\"src"), 12u);
  EXPECT_EQ(count(html, "<svg class=\"chart\""), 7u);
  EXPECT_NE(html.find("Program se konca po 823 korakih."), std::string::npos);
  EXPECT_NE(html.find("povp=271 vsota=1356"), std::string::npos);
  // Nothing from anywhere else.
  EXPECT_EQ(html.find("http:"), std::string::npos);
  EXPECT_EQ(html.find("https:"), std::string::npos);
  EXPECT_EQ(html.find(" src="), std::string::npos);

  // The same page on standard output, but for the command line in its header.
  Ran toStdout = runLab(dir, {"report", program, lists[0], lists[1]});
  EXPECT_EQ(toStdout.status, 0);
  const std::string withFile = "plavec-lab report -o run.html ", without = "plavec-lab report ";
  ASSERT_NE(html.find(withFile + program), std::string::npos);
  EXPECT_EQ(toStdout.out, std::string(html).replace(html.find(withFile), withFile.size(), without));

  // The trace's ends are the simulator's lines.
  Ran sim = runProgram(dir.path, {program, lists[0], lists[1]});
  std::vector<std::string> trace;
  for (const std::string& line : linesOf(sim.out))
    if (line.rfind("Korak", 0) == 0 || line.rfind("Zacetne", 0) == 0) trace.push_back(line);
  ASSERT_EQ(trace.size(), 824u);
  std::string want;
  for (size_t i = 0; i < 21; ++i) want += trace[i] + "\n";
  want += "...  (783 korakov vmes)\n";
  for (size_t i = 804; i < 824; ++i) want += trace[i] + "\n";
  std::string escaped;  // "-->" of the jumps
  for (char c : want) escaped += c == '>' ? std::string("&gt;") : std::string(1, c);
  EXPECT_NE(html.find("<pre class=\"trace\">" + escaped + "</pre>"), std::string::npos);
}

TEST(LabReport, InputNeverBecomesMarkup) {
  TempDir dir;
  dir.write("a<i>&.txt", "x: sbn r1, r1, 1, x\n");
  Ran ran = runLab(dir, {"report", "--limit", "10", "a<i>&.txt", "1=0", "1=<b>&\"x'"});
  EXPECT_EQ(ran.status, 1);  // the limit
  EXPECT_EQ(ran.out.find("<b>"), std::string::npos);
  EXPECT_EQ(ran.out.find("<i>"), std::string::npos);
  EXPECT_NE(ran.out.find("<figcaption>&lt;b&gt;&amp;&quot;x&apos; (r1)</figcaption>"),
            std::string::npos);
  EXPECT_NE(ran.out.find("<h1>a&lt;i&gt;&amp;.txt</h1>"), std::string::npos);
  EXPECT_NE(ran.out.find("<td>1=&lt;b&gt;&amp;&quot;x&apos;</td>"), std::string::npos);
}

TEST(LabReport, ShapesOfRunsAndSources) {
  TempDir dir;
  // A loop proved after a prefix, the lines of the cycle marked; ten blank
  // lines folded into one row after three; a line that is never reached; a
  // very long line cut.
  std::string source = "sbn r1, 0, 1, a\nsbn r2, 0, 0\n" + std::string(10, '\n') +
                       "a: sbn r3, r3, 1\nsbn r4, -1, 0, a" + std::string(5000, ' ') + "\n";
  dir.write("p.txt", source);
  Ran ran = runLab(dir, {"report", "p.txt", "3=0"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.out.find("Program se ne konca v 1000000 korakih"), std::string::npos);
  EXPECT_EQ(count(ran.out, "<tr class=\"src"), 2u + 3u + 1u + 2u);
  EXPECT_NE(ran.out.find("(7 praznih vrstic)"), std::string::npos);
  EXPECT_EQ(count(ran.out, "<tr class=\"src inst unreached\">"), 1u);
  EXPECT_EQ(count(ran.out, "<tr class=\"src inst cycle\">"), 0u);  // r3 changes: no cycle
  EXPECT_LT(ran.out.size(), 100000u);

  dir.write("spin.txt", "sbn r1, 0, 1\na: sbn r2, 0, 1, a\n");
  ran = runLab(dir, {"report", "spin.txt", "1=0", "1,2"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(count(ran.out, "<tr class=\"src inst cycle hottest\">"), 1u);
  EXPECT_EQ(count(ran.out, "<svg class=\"chart\""), 2u);

  // Without lists: the charts of the registers the program writes.
  ran = runLab(dir, {"report", "spin.txt"});
  EXPECT_EQ(count(ran.out, "<svg class=\"chart\""), 2u);

  // CR LF, CR and no line end at the end, as the parser counts lines.
  dir.write("ends.txt", "sbn r1, 0, 1\r\nsbn r2, 0, 1\rsbn r3, 0, 1");
  ran = runLab(dir, {"report", "ends.txt", "1=0"});
  EXPECT_EQ(count(ran.out, "<tr class=\"src inst\">") + count(ran.out, "<tr class=\"src inst hottest\">"), 3u);
  EXPECT_NE(ran.out.find("<td class=\"no\">3</td><td class=\"code\">sbn r3, 0, 1</td>"),
            std::string::npos);

  // A wrap-around is marked on its register's chart, and only there.
  dir.write("wrap.txt", "sbn r1, r1, 1\nsbn r2, 0, 1\n");
  ran = runLab(dir, {"report", "wrap.txt", "1=-2147483648,2=0"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(count(ran.out, "<path class=\"wrap\""), 1u);
  EXPECT_NE(ran.out.find("r1=2147483647 r2=-1"), std::string::npos);

  // An empty program and a limit of nothing still make pages.
  dir.write("empty.txt", "");
  ran = runLab(dir, {"report", "empty.txt"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.out.find("</html>\n"), std::string::npos);
  ran = runLab(dir, {"report", "--limit", "0", "spin.txt", "1=5"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.out.find("</html>\n"), std::string::npos);
}

// What the page shows: the command line and the limit, a coverage line, each
// line's share of the steps, its wraps and the hottest line; charts of the
// registers that change (an input that stays flat has none), each scaled to
// its values from the first write on, the starting value marked at its edge,
// and the last step's tick inside the chart.
TEST(LabReport, WhatThePageShows) {
  TempDir dir;
  // r1 starts at 2004, then counts 0..10; r5 is an input and stays 7.
  dir.write("w.txt", "sbn r1, 0, 0\na: sbn r1, r1, -1\nsbn r2, r1, 10\nsbn r3, r2, 0, a\nsbn r9, r5, 0\n");
  Ran ran = runLab(dir, {"report", "--limit", "500", "w.txt", "5=7"});
  EXPECT_EQ(ran.status, 0);
  const std::string& page = ran.out;
  EXPECT_NE(page.find("<tr><th>Ukaz</th><td class=\"command\">plavec-lab report --limit 500 w.txt "
                      "5=7</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><th>Meja korakov</th><td>500</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"coverage\">Pokritost: izvedene vrstice 5 od 5 (100,0 %); pogojni "
                      "skoki, ki so se zgodili, 1 od 1 (100,0 %), skupaj 9 skokov; prelivov 0.</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr class=\"src inst hottest\"><td class=\"no\">2</td><td class=\"code\">a: "
                      "sbn r1, r1, -1</td><td class=\"n count\">10</td><td class=\"n share\">31,2 "
                      "%</td><td class=\"n\">0</td><td class=\"n wraps\">0</td>"),
            std::string::npos);
  EXPECT_EQ(count(page, " hottest\""), 1u);
  EXPECT_EQ(count(page, "<td class=\"mark\">najvec</td>"), 1u);

  std::vector<std::string> charts;
  for (size_t at = 0; (at = page.find("<svg class=\"chart\"", at)) != std::string::npos; ++at)
    charts.push_back(page.substr(at, page.find("</svg>", at) - at));
  ASSERT_EQ(charts.size(), 4u);
  for (size_t i = 0; i < charts.size(); ++i) {
    const char* reg[] = {"r1", "r2", "r3", "r9"};
    SCOPED_TRACE(reg[i]);
    EXPECT_NE(charts[i].find(std::string("aria-label=\"") + reg[i] + "\""), std::string::npos);
    // The last step's label ends at its tick.
    EXPECT_NE(charts[i].find("text-anchor=\"end\">32</text>"), std::string::npos);
    EXPECT_NE(charts[i].find("&#8593; 2004 na zacetku (zunaj merila)"), std::string::npos);
  }
  // r1's scale is 0..10, not 0..2004.
  EXPECT_NE(charts[0].find("text-anchor=\"end\">10</text>"), std::string::npos);
  EXPECT_EQ(charts[0].find(">2004</text>"), std::string::npos);

  // A starting value inside the scale is marked there, dashed until the
  // first write; a register never written has no mark.
  dir.write("in.txt", "sbn r2, 3000, 0\nsbn r1, r1, 5\nsbn r1, r1, -10\n");
  ran = runLab(dir, {"report", "in.txt", "1=3", "1,2,3"});
  EXPECT_NE(ran.out.find(">3 na zacetku</text>"), std::string::npos);
  EXPECT_NE(ran.out.find("&#8595; 2004 na zacetku (zunaj merila)"), std::string::npos);
  EXPECT_EQ(count(ran.out, "<g class=\"initial\">"), 2u);  // r3 is never written

  // The command line as a shell reads it back; a wrap in the wraps column.
  dir.write("wrap.txt", "sbn r1, r1, 1\nsbn r2, 0, 1\n");
  ran = runLab(dir, {"report", "wrap.txt", "1=-2147483648", "1=it's,2"});
  EXPECT_NE(ran.out.find("plavec-lab report wrap.txt 1=-2147483648 "
                         "&apos;1=it&apos;\\&apos;&apos;s,2&apos;</td>"),
            std::string::npos);
  EXPECT_NE(ran.out.find("<td class=\"n wraps\">1</td>"), std::string::npos);
}

TEST(RunChart, DropsTheSeriesThatNeverChange) {
  bool charted[MAX_REG + 1] = {};
  charted[1] = charted[2] = charted[3] = true;
  RunChart chart(4, 800, charted);
  int32_t reg[MAX_REG + 1] = {};
  reg[1] = reg[2] = reg[3] = 5;
  chart.begin(reg);
  chart.step(1, 2, 5, false);  // written, but to the value it had
  chart.step(2, 3, 6, false);
  chart.step(3, 1, 5, false);
  chart.step(4, 3, 5, false);  // back to where it started: it did change
  chart.finish();
  chart.dropUnchanged();
  EXPECT_EQ(chart.regs, std::vector<int>{3});
  ASSERT_EQ(chart.series.size(), 1u);
  EXPECT_EQ(chart.series[0][2].max, 6);
  EXPECT_EQ(chart.firstWrite, std::vector<int>{2});
}

// An output that cannot be opened, written or closed gets one message,
// whichever subcommand writes it.
TEST(LabReport, OneMessageForAnOutputThatCannotBeWritten) {
  TempDir dir;
  dir.write("p.txt", "sbn r1, 0, 1\n");
  dir.write("p.cases", "1=1 => r1=1\n");
  dir.write("folder/x", "");
  std::vector<std::string> outputs = {"folder", "no/such/folder/x.html"};
  if (access("/dev/full", W_OK) == 0) outputs.push_back("/dev/full");
  for (const std::string& output : outputs)
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"report", "-o", output, "p.txt"},
          {"test", "--junit", output, "p.cases", "p.txt"},
          {"test", "--gradescope", output, "p.cases", "p.txt"}}) {
      SCOPED_TRACE(args[0] + " " + args[1] + " " + output);
      Ran ran = runLab(dir, args);
      EXPECT_EQ(ran.status, 2);
      EXPECT_EQ(ran.err, "Ne morem pisati datoteke \"" + output + "\".\n");
    }
}

TEST(LabReport, Errors) {
  TempDir dir;
  dir.write("p.txt", "sbn r1, 0, 1\n");
  Ran ran = runLab(dir, {"report", "p.txt", "1=1,r2=3"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Neveljaven element seznama zacetnih vrednosti: \"r2=3\".\n");
  EXPECT_EQ(ran.out, "");
  ran = runLab(dir, {"report", "missing.txt"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "Ne morem odpreti datoteke \"missing.txt\".\n");
  dir.write("bad.txt", "sbn r1, 0\n");
  ran = runLab(dir, {"report", "-o", "bad.html", "bad.txt"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err, "");
}

// The report's figures of a run: the first of equally frequent lines is the
// hottest, a run of no step has none, and the bars' scale is never 0.
TEST(LabReport, CoverageOfARun) {
  struct Row {
    const char* source;
    int32_t r1;
    int64_t limit;
    RunCoverage want;
  } rows[] = {
      {"a: sbn r1, r1, 1\nsbn r2, 0, r1, a\nsbn r3, 1, 0, a\n", 3, 100, {3, 2, 1, 7, 3, 2, 0, 0}},
      {"a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n", 3, 0, {0, 1, 0, 0, 1, 0, 0, -1}},
      {"sbn r1, r1, 1\nsbn r2, r2, 1\nsbn r1, r1, 1, x\nx: sbn r4, r4, 1\n", -2147483647 - 1,
       100, {4, 1, 0, 4, 1, 0, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    auto m = std::make_unique<Machine>();
    LoadOptions bytes;
    bytes.bytes = row.source;
    Loaded loaded = load("p.txt", *m, bytes);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    m->reg[1] = row.r1;
    MachineState start = MachineState::of(*m);
    ProgramRun run(*m);
    RunAnalysis a = analyzeRun(run, start, row.limit);
    RunCoverage c = coverageOf(*m, a);
    const RunCoverage& w = row.want;
    EXPECT_EQ(std::vector<int64_t>({c.executed, c.jumping, c.jumped, static_cast<int64_t>(c.total),
                                    static_cast<int64_t>(c.most), static_cast<int64_t>(c.jumps),
                                    static_cast<int64_t>(c.wraps), c.hottest}),
              std::vector<int64_t>({w.executed, w.jumping, w.jumped, static_cast<int64_t>(w.total),
                                    static_cast<int64_t>(w.most), static_cast<int64_t>(w.jumps),
                                    static_cast<int64_t>(w.wraps), w.hottest}));
  }
}

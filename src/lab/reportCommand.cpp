// plavec-lab report: a run as one self-contained web page: the outcome, the
// source with what each line did, a chart of each shown register over the
// steps, and the first and last lines of the trace. Nothing on the page is
// fetched from anywhere, and it reads without JavaScript; a small script adds
// the values under the pointer to the charts.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "lab/analysis/RunAnalysis.h"
#include "lab/analysis/RunChart.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/sourceLines.h"
#include "lab/common/words.h"
#include "lab/formats/reportCharts.h"
#include "lab/formats/reportFormats.h"
#include "lab/common/outputFile.h"
#include "machine/runSteps.h"
#include "parse/CharReader.h"
#include "run/TraceWriter.h"

namespace {

constexpr int CHART_WIDTH = 800;         // pixel columns of a chart
constexpr int TRACE_ENDS = 20;           // trace lines shown from each end
constexpr size_t SOURCE_TEXT_MAX = 300;  // longer source lines are cut
constexpr int BLANK_RUN_SHOWN = 3;       // longer runs of blank lines are folded

std::string html(const std::string& s) {
  return xmlText(s);
}

// One line of the source file as the page lists it.
struct SourceLine {
  int64_t lineNo;
  std::string text;
  int64_t folded = 0;  // > 0: this row stands for so many blank lines
};

// An empty string counts as blank too, since all_of holds for no characters.
bool isBlankText(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return isWhiteSpace(static_cast<unsigned char>(c)); });
}

// Every line of the file, with line ends as the parser counts them (LF, CR,
// CR LF). A long line is cut and a long run of blank lines is folded into one
// row, so that no source makes the page unreadably large.
std::vector<SourceLine> readSourceLines(const std::string& bytes) {
  std::vector<SourceLine> lines;
  int64_t blanks = 0;  // blank lines in a row, this one included
  forEachSourceLine(bytes, SOURCE_TEXT_MAX,
                    [&](int64_t lineNo, const std::string& text, bool cut) {
                      blanks = !cut && isBlankText(text) ? blanks + 1 : 0;
                      if (blanks <= BLANK_RUN_SHOWN) {
                        lines.push_back(SourceLine{lineNo, cut ? text + " ..." : text});
                      } else {
                        // With five blank lines in a row, the first three get rows of their own,
                        // the fourth adds a folding row and the fifth only raises its count to 2.
                        // lines is not empty here, because the first blanks of the run were pushed
                        // before.
                        if (lines.back().folded == 0) lines.push_back(SourceLine{lineNo, "", 0});
                        ++lines.back().folded;
                      }
                      return true;
                    });
  return lines;
}

// The trace lines of `steps` steps from where the machine stands, numbered
// from firstStepNo, as the simulator writes them; with the line of starting
// values first when `initial`.
std::string traceLines(Machine& m, const bool* showReg, bool initial, int64_t steps,
                       int64_t firstStepNo) {
  std::string text;
  TraceWriter trace(text, m, showReg);
  if (initial && m.ip != m.nInst) trace.writeInitial();
  runSteps(
      m, steps, [&](const StepEvent& e) { return trace.writeStep(e.stepNo, e.at); },
      firstStepNo);
  trace.flush();
  return text;
}

// The trace of the charted run: its first and last TRACE_ENDS steps.
std::string traceEnds(Machine& m, const MachineState& start, const bool* showReg, int64_t total) {
  // The trace is made by running the program again from start, so this call moves the machine.
  start.restore(m);
  // Up to 40 steps are shown whole. For 100 steps the text holds the first 20, a line saying that
  // 60 are left out, and the last 20, with 80 as their firstStepNo.
  if (total <= 2 * TRACE_ENDS) return traceLines(m, showReg, true, total, 0);
  std::string text = traceLines(m, showReg, true, TRACE_ENDS, 0);
  text += "...  (" + stepsText(total - 2 * TRACE_ENDS) + " vmes)\n";
  // The first part has moved the machine by 20 steps, so it is put back and then run total - 20
  // steps without writing, which leaves it where the last part begins.
  start.restore(m);
  runSteps(m, total - TRACE_ENDS, [](const StepEvent&) { return true; });
  return text + traceLines(m, showReg, false, TRACE_ENDS, total - TRACE_ENDS);
}

std::string registerTitle(const Machine& m, int r) {
  std::string name = registerName(r);
  // A register without a name of its own is titled by registerName alone; otherwise the display
  // name is escaped here, so callers put the title into markup as it is.
  if (!m.regName[r]) return name;
  return html(displayName(m, r)) + " (" + name + ")";
}

// The class names here are the ones page writes, such as unreached, cycle and hottest on the
// source rows; renaming one means changing both places.
const char* const STYLE = R"(
body { font-family: sans-serif; margin: 1.5em auto; max-width: 1000px; color: #1d2433;
  background: #fbfbf8; padding: 0 1em; }
h1 { font-size: 1.5em; margin-bottom: 0.3em; word-break: break-all; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #c9ccd3; }
table.info th { text-align: left; padding-right: 1em; vertical-align: top; font-weight: normal;
  color: #586070; }
table.info td { font-family: monospace; white-space: pre-wrap; word-break: break-all; }
.outcome { font-weight: bold; }
table.source { border-collapse: collapse; font-family: monospace; font-size: 0.9em; }
table.source th { text-align: right; padding: 0.2em 0.6em; color: #586070;
  border-bottom: 1px solid #c9ccd3; }
table.source td { padding: 0.05em 0.6em; white-space: pre; }
table.source td.no, table.source td.n { text-align: right; color: #586070; }
table.source td.code, table.source th.code { text-align: left; }
tr.unreached td.code { color: #b3261e; text-decoration: line-through; }
tr.unreached td.n.count { color: #b3261e; }
tr.cycle td.no { background: #fde9b5; }
td.bar { width: 180px; }
td.bar span { display: block; height: 0.8em; background: #3a6ea5; min-width: 1px; }
td.mark { color: #8a5a00; }
tr.hottest td.no { font-weight: bold; color: #8a1c00; }
.coverage { font-weight: bold; }
table.info td.command { white-space: pre-wrap; }
svg.chart .initial path { stroke: #8a5a00; stroke-dasharray: 4 3; fill: none; }
svg.chart .initial path.mark { fill: #8a5a00; stroke: none; }
svg.chart .initial text { font: 11px monospace; fill: #8a5a00; }
figure { margin: 1em 0; }
figcaption { font-family: monospace; font-weight: bold; }
svg.chart { width: 100%; max-width: 900px; height: auto; background: #fff;
  border: 1px solid #d9dbe0; }
svg.chart .axis path { stroke: #586070; fill: none; }
svg.chart .axis path.grid { stroke: #e4e6ea; }
svg.chart .axis text { font: 11px monospace; fill: #394150; }
svg.chart .axis text.title { font: 12px sans-serif; }
svg.chart .line { stroke: #3a6ea5; stroke-width: 1.5; fill: none; }
svg.chart .wrap { stroke: #b3261e; stroke-width: 2; }
.tip { font-family: monospace; min-height: 1.2em; color: #394150; }
pre.trace { background: #fff; border: 1px solid #d9dbe0; padding: 0.6em; overflow-x: auto;
  font-size: 0.85em; }
.legend { color: #586070; font-size: 0.9em; }
)";

// Runs in the browser, for each chart. The pointer's position is scaled from screen pixels to
// viewBox units, because the style sheet resizes the chart, and then turned into a column. With 10
// states in 4 columns, column 0 covers states 0 to 2 and column 1 states 3 to 4. The b % 100 test
// picks the singular Slovene ending, for 1 or 101 steps.
const char* const SCRIPT = R"(
document.querySelectorAll('svg.chart').forEach(function (svg) {
  var tip = svg.parentNode.querySelector('.tip');
  var min = svg.dataset.min.split(','), max = svg.dataset.max.split(',');
  var cols = Number(svg.dataset.cols), states = Number(svg.dataset.states);
  var left = Number(svg.dataset.left), right = Number(svg.dataset.right);
  svg.addEventListener('mousemove', function (e) {
    var box = svg.getBoundingClientRect();
    var x = (e.clientX - box.left) / box.width * svg.viewBox.baseVal.width;
    var c = Math.floor((x - left) / (right - left) * cols);
    if (c < 0 || c >= cols) { tip.textContent = ''; return; }
    var a = Math.ceil(c * states / cols), b = Math.ceil((c + 1) * states / cols) - 1;
    var after = b % 100 === 1 ? ' koraku: ' : ' korakih: ';
    tip.textContent = (a === b ? 'po ' + a : 'po ' + a + ' do ' + b) + after +
      (min[c] === max[c] ? min[c] : 'od ' + min[c] + ' do ' + max[c]);
  });
  svg.addEventListener('mouseleave', function () { tip.textContent = ''; });
});
)";

// Builds the whole page in one string from top to bottom: header table, source listing, charts,
// trace and script. Program name, command line, lists, source lines and trace go through html()
// before they are added, so that characters such as < show as text; new text from outside needs
// the same.
std::string page(const ReportOptions& o, const std::string& sourceBytes, const Machine& m, const RunAnalysis& a,
                 const RunChart& chart, const std::string& trace) {
  std::string out;
  out.reserve(1 << 16);
  out += "<!DOCTYPE html>\n<html lang=\"sl\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing may be fetched: no fonts, images, styles or scripts from anywhere.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  std::string name = o.program == STANDARD_INPUT ? "(standardni vhod)" : html(o.program);
  out += "<title>plavec-lab: " + name + "</title>\n<style>" + STYLE + "</style>\n";
  out += "</head>\n<body>\n<header>\n<h1>" + name + "</h1>\n<table class=\"info\">\n";
  // A list that was not given shows as "(ni seznama)", while one given but empty leaves an empty
  // cell.
  auto list = [&](const char* what, const std::optional<std::string>& l) {
    out += std::string("<tr><th>") + what + "</th><td>" +
           (l ? html(*l) : std::string("(ni seznama)")) + "</td></tr>\n";
  };
  out += "<tr><th>Ukaz</th><td class=\"command\">" + html(o.commandLine) + "</td></tr>\n";
  list("Zacetne vrednosti", o.initList);
  list("Izpisani registri", o.printList);
  out += "<tr><th>Meja korakov</th><td>" + std::to_string(o.limit) + "</td></tr>\n";
  std::string outcome = outcomeText(m, a);
  out += "<tr><th>Izid</th><td class=\"outcome\">" + html(outcome.substr(0, outcome.size() - 1)) +
         "</td></tr>\n";
  out += "<tr><th>Koncne vrednosti</th><td>";
  // The final values listed are those of the charted registers, so a register left out of the
  // charts is missing here too.
  for (size_t s = 0; s < chart.regs.size(); ++s) {
    int r = chart.regs[s];
    if (s > 0) out += ' ';
    out += html(displayName(m, r));
    out += '=';
    out += std::to_string(a.end.reg[r]);
  }
  if (chart.regs.empty()) out += "(noben register)";
  out += "</td></tr>\n</table>\n</header>\n";

  // The source, every line as written, with the counts of its instruction.
  const RunCoverage c = coverageOf(m, a);
  // Marks by instruction index, so that each row can look up whether it belongs to the cycle
  // without searching cycleInsts.
  std::vector<bool> inCycle(static_cast<size_t>(m.nInst), false);
  for (int32_t i : a.cycleInsts) inCycle[static_cast<size_t>(i)] = true;
  // With one decimal, written with a comma as Slovene writes it.
  auto percent = [](uint64_t part, uint64_t whole) {
    // A whole of 0, as in a program with no conditional jumps, gives 0,0 % and avoids a division
    // by zero. 1 of 8 gives "12.5 %", then "12,5 %".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '.', ',');
    return shown;
  };
  out += "<section id=\"source\">\n<h2>Program</h2>\n<p class=\"coverage\">Pokritost: izvedene "
         "vrstice " + std::to_string(c.executed) + " od " + std::to_string(m.nInst) + " (" +
         percent(static_cast<uint64_t>(c.executed), static_cast<uint64_t>(m.nInst)) +
         "); pogojni skoki, ki so se zgodili, " + std::to_string(c.jumped) + " od " +
         std::to_string(c.jumping) + " (" +
         percent(static_cast<uint64_t>(c.jumped), static_cast<uint64_t>(c.jumping)) + "), skupaj " +
         std::to_string(c.jumps) + " " +
         agreeing(static_cast<int64_t>(c.jumps), "skok", "skoka", "skoki", "skokov") +
         "; prelivov " + std::to_string(c.wraps) + ".</p>\n";
  out +=
      "<p class=\"legend\">Stolpec je sorazmeren s stevilom izvedb, delez je del vseh korakov; "
      "precrtane vrstice se niso nikoli izvedle, najpogostejsa je oznacena z najvec";
  if (a.outcome == Outcome::Loops) out += "; vrstice zanke, ki se ponavlja, so oznacene z zanka";
  out +=
      ".</p>\n<table class=\"source\">\n<thead><tr><th>vrstica</th><th class=\"code\">ukaz</th>"
      "<th>izvedena</th><th>delez</th><th>skokov</th><th>prelivov</th><th></th><th></th></tr>"
      "</thead>\n<tbody>\n";
  // Six cells, which with the number and code cells fill the eight columns of the table head; a
  // new column needs one more here.
  const std::string emptyCells = "<td></td><td></td><td></td><td></td><td></td><td></td>";
  int32_t next = 0;  // the instruction whose line comes next
  // Source rows and instructions are walked side by side in one pass, which needs m.inst in rising
  // order of line. Rows without an instruction, such as blank lines, do not use one up, and each
  // line shows the counts of one instruction at most.
  for (const SourceLine& line : readSourceLines(sourceBytes)) {
    if (line.folded > 0) {
      out += "<tr class=\"src folded\"><td class=\"no\"></td><td class=\"code\">(" +
             std::to_string(line.folded) +
             " praznih vrstic)</td>" + emptyCells + "</tr>\n";
      continue;
    }
    while (next < m.nInst && m.inst[next].line < line.lineNo) ++next;
    bool isInst = next < m.nInst && m.inst[next].line == line.lineNo;
    std::string no = std::to_string(line.lineNo);
    std::string code = html(line.text);
    if (!isInst) {
      out += "<tr class=\"src\"><td class=\"no\">" + no + "</td><td class=\"code\">" + code +
             "</td>" + emptyCells + "</tr>\n";
      continue;
    }
    const LineCounts& n = a.lines[static_cast<size_t>(next)];
    bool cycle = inCycle[static_cast<size_t>(next)];
    bool hot = next == c.hottest;
    std::string cls = n.count == 0 ? " unreached" : cycle ? " cycle" : "";
    if (hot) cls += " hottest";
    char width[32];
    // The bar is measured against the most executed instruction, so a count of 50 where the most
    // is 200 gives 25.0. The decimal point stays, since CSS does not read a comma. A count of 0
    // gets no bar, and its width is not used.
    std::snprintf(width, sizeof width, "%.1f",
                  100.0 * static_cast<double>(n.count) / static_cast<double>(c.most));
    out += "<tr class=\"src inst" + cls + "\"><td class=\"no\">" + no + "</td><td class=\"code\">" +
           code + "</td><td class=\"n count\">" + std::to_string(n.count) +
           "</td><td class=\"n share\">" + percent(n.count, c.total) + "</td><td class=\"n\">" +
           std::to_string(n.jumps) + "</td><td class=\"n wraps\">" + std::to_string(n.wraps) +
           "</td><td class=\"bar\">" +
           (n.count ? std::string("<span style=\"width:") + width + "%\"></span>" : "") +
           "</td><td class=\"mark\">" +
           (cycle          ? "zanka"
            : n.count == 0 ? "nikoli"
                           : "") +
           (hot ? (cycle ? ", najvec" : "najvec") : "") + "</td></tr>\n";
    ++next;
  }
  out += "</tbody>\n</table>\n</section>\n";

  // The charts.
  out +=
      "<section id=\"charts\">\n<h2>Registri</h2>\n<p class=\"legend\">Vrednost po vsakem "
      "koraku, od 0 do " +
      std::to_string(chart.lastState) + " " +
      agreeing(chart.lastState, "koraka", "korakov", "korakov", "korakov");
  // States are counted with the starting one, so with 800 columns a lastState of 799 still gives
  // each state its own column; from 800 on, some column holds several states and the legend
  // explains it.
  if (chart.lastState + 1 > chart.columns)
    out += "; vsak stolpec slike kaze najmanjso in najvecjo vrednost svojih korakov";
  out +=
      ". Merilo velja od prvega zapisa v register naprej; trikotnik na levem robu kaze zacetno "
      "vrednost. Rdece oznake zgoraj: preliv (razlika zunaj 32 bitov).</p>\n";
  out += chartFigures(m, chart);
  out += "</section>\n";

  out +=
      "<section id=\"trace\">\n<h2>Sled</h2>\n<p class=\"legend\">Prvi in zadnji koraki, kot "
      "jih izpise plavec.</p>\n<pre class=\"trace\">" +
      html(trace) + "</pre>\n</section>\n";
  // The script looks for the charts as soon as it runs, so it has to follow them in the page.
  out += std::string("<script>") + SCRIPT + "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace

// Sets up the analysis and leaves advancing it to the caller, who can do so in pieces;
// finishReportRun then takes the result and needs the same hasPrintList.
std::unique_ptr<ResumableRun> startReportRun(ProgramRun& run, const MachineState& start,
                                             const bool* showReg, bool hasPrintList,
                                             int64_t limit) {
  // The charts show the registers a print list chooses; without one, those
  // the run changes, not inputs that stay flat (nor, without any list, the
  // 256 registers of the trace).
  bool charted[MAX_REG + 1];
  std::copy(showReg, showReg + MAX_REG + 1, charted);
  if (!hasPrintList) {
    std::fill(charted, charted + MAX_REG + 1, false);
    // op1 is the register an instruction writes, so this picks those the program could change.
    // Ones whose instruction never runs or never alters the value are still in, and are left for
    // finishReportRun to drop.
    for (long long i = 0; i < run.nInst; ++i) charted[run.inst[i].op1] = true;
  }
  return std::make_unique<ResumableRun>(run, start, limit, charted, CHART_WIDTH);
}

// Meant to be called after advance has returned true, as reportRun does. Registers chosen by a
// print list stay charted even if flat; only the set taken from the instructions is thinned out.
ChartedRun finishReportRun(ResumableRun& analysis, bool hasPrintList) {
  ChartedRun both = analysis.takeCharted();
  if (!hasPrintList) both.chart.dropUnchanged();
  return both;
}

ChartedRun reportRun(ProgramRun& run, const MachineState& start, const bool* showReg,
                     bool hasPrintList, int64_t limit) {
  std::unique_ptr<ResumableRun> analysis = startReportRun(run, start, showReg, hasPrintList, limit);
  // advance returns true when the analysis is finished; the largest int64_t puts no bound of its
  // own on a call, so the limit given at the start is what ends a long run.
  while (!analysis->advance(std::numeric_limits<int64_t>::max())) {
  }
  return finishReportRun(*analysis, hasPrintList);
}

// Gives one figure for each register of the chart, with an empty tip element after the chart. The
// script finds that element through the chart's parent, so the chart must stay directly inside the
// figure that holds its tip.
std::string chartFigures(const Machine& m, const RunChart& chart, const ChartSize& size) {
  std::string out;
  for (size_t s = 0; s < chart.regs.size(); ++s) {
    std::string title = registerTitle(m, chart.regs[s]);
    out += "<figure>\n<figcaption>" + title + "</figcaption>\n" + chartSvg(chart, s, title, size) +
           "\n<div class=\"tip\"></div>\n</figure>\n";
  }
  return out;
}

// Loads the program, analyses one run, runs it again for the trace and writes the page to the
// output file or standard output. A run that did not end by itself still gets its page, but the
// exit code is then EXIT_NOT_OK instead of EXIT_DONE.
int reportCommand(const ReportOptions& options) {
  Machine machine;
  bool showReg[MAX_REG + 1];
  Loaded loaded = load(options.program, machine,
                       withLists(options.initList, options.printList, showReg, stderr));
  if (!loaded.ok) return EXIT_TROUBLE;
  const std::string& bytes = loaded.bytes;
  // Taken before anything runs, since both the analysis and the trace start from this state.
  MachineState start = MachineState::of(machine);
  ProgramRun run(machine);
  ChartedRun both = reportRun(run, start, showReg, options.printList.has_value(), options.limit);
  const RunAnalysis& a = both.analysis;
  const RunChart& chart = both.chart;
  // a.steps is the number of steps the analysis made, so the trace covers the same steps and needs
  // no limit of its own.
  std::string trace = traceEnds(machine, start, showReg, a.steps);
  std::string text = page(options, bytes, machine, a, chart, trace);

  if (!options.output) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (!writeOutputFile(*options.output, stderr, [&](std::FILE* f) {
               std::fwrite(text.data(), 1, text.size(), f);
             })) {
    return EXIT_TROUBLE;
  }
  return a.outcome == Outcome::Ends ? EXIT_DONE : EXIT_NOT_OK;
}

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lab/analysis/RunAnalysis.h"
#include "lab/commands.h"
#include "machine/Machine.h"
#include "machine/runSteps.h"

// plavec-lab run in slices, for the WebAssembly module: beginRun loads the
// program as run does, advanceRun runs the analysis on by about maxSteps
// steps at a time, and finishRun writes what run writes and gives its exit
// status. The output is runCommand's byte for byte, however the run is cut.
// beginChartedRun and finishChartedRun do the same for the playground's
// charted run.
struct SlicedRun {
  Machine machine;
  MachineState start;
  std::optional<ProgramRun> run;
  std::unique_ptr<ResumableRun> analysis;
  bool json = false;
  bool hasPrintList = false;  // charted: whether the print list chose the charts
  ChartSize chartSize;        // charted: the size the charts are drawn at
  std::optional<RunChart> chart;  // charted, once finished: its data, to be drawn again
};

// The run loaded and standing at its start; null when the program or the
// list does not load, after writing what run writes then, with its status
// in `status` (and, when given, the list whose item failed in badList).
std::unique_ptr<SlicedRun> beginRun(const RunOptions& options, int& status,
                                    ListName* badList = nullptr);
// Whether the analysis is done after at most about maxSteps more steps.
bool advanceRun(SlicedRun& run, int64_t maxSteps);
// Writes the finished run's output; run's exit status.
int finishRun(SlicedRun& run);
// The steps the analysis has run so far, its proof included.
inline int64_t stepsDone(const SlicedRun& run) {
  return run.analysis->stepsDone();
}

// For the playground, one analysis of a run where run --json and report would
// make two. Loaded as beginRun loads; a print list chooses the charts as in
// report, and a bad one fails as there.
std::unique_ptr<SlicedRun> beginChartedRun(const ReportOptions& options, int& status,
                                           ListName* badList = nullptr);
// The JSON of `run --json` to standard output, the outcome as `run` writes
// it in `outcome`, the report's register charts (its <figure> elements)
// drawn at `chartSize` in `charts`, and the registers before the first step
// (r1 to r256, a space between two) in `startRegs`; the charts' data is kept
// in run.chart. run's exit status.
int finishChartedRun(SlicedRun& run, std::string& outcome, std::string& charts,
                     std::string& startRegs, const ChartSize& chartSize = ChartSize());

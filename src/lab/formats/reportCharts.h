#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lab/analysis/RunAnalysis.h"

// The register charts of the report, for whoever shows them elsewhere too.

// The run analysed, with the charts of the registers the report shows: those
// of the print list (showReg) when there is one, else those the run changes.
ChartedRun reportRun(ProgramRun& run, const MachineState& start, const bool* showReg,
                     bool hasPrintList, int64_t limit);

// reportRun in slices: the run started, advanced by the caller until it is
// done, then finished; the same as reportRun, however it was cut.
std::unique_ptr<ResumableRun> startReportRun(ProgramRun& run, const MachineState& start,
                                             const bool* showReg, bool hasPrintList,
                                             int64_t limit);
ChartedRun finishReportRun(ResumableRun& analysis, bool hasPrintList);

// The charts as the report's <figure> elements: a caption, the SVG and the
// place for the values under the pointer; drawn at `size`.
std::string chartFigures(const Machine& m, const RunChart& chart,
                         const ChartSize& size = ChartSize());

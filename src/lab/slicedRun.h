#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "lab/analysis/RunAnalysis.h"
#include "lab/commands.h"
#include "machine/Machine.h"
#include "machine/runSteps.h"

// plavec-lab run in slices, for the WebAssembly module: beginRun loads the
// program as run does, advanceRun runs the analysis on by about maxSteps
// steps at a time, and finishRun writes what run writes and gives its exit
// status. The output is runCommand's byte for byte, however the run is cut.
struct SlicedRun {
  Machine machine;
  MachineState start;
  std::optional<ProgramRun> run;
  std::optional<ResumableRun> analysis;
  bool json = false;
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

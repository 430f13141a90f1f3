#pragma once

#include <cstdint>
#include <string>

#include "lab/analysis/RunChart.h"

struct Machine;
struct MachineState;

// The register charts of the report, for whoever shows them elsewhere too.

// The run of `steps` steps from `start` again, into the charts of the
// registers the report shows: those of the print list (showReg) when there is
// one, else those the run changes.
RunChart reportChart(const Machine& m, const MachineState& start, const bool* showReg,
                     bool hasPrintList, int64_t steps);

// The charts as the report's <figure> elements: a caption, the SVG and the
// place for the values under the pointer.
std::string chartFigures(const Machine& m, const RunChart& chart);

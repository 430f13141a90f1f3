#pragma once

#include <cstdint>

// Limits of the machine and of its source language.
constexpr int MAX_REG = 256;           // registers are r1..r256
constexpr int MAX_INST = 100000;       // instructions in one program
constexpr int MAX_STEPS = 1000000;     // steps of one run
constexpr int MAX_LABEL_LEN = 20;      // label names and register display names
constexpr int LABEL_BUCKETS = 100017;  // chains of the label table
constexpr int32_t DEFAULT_REG_VALUE = 2004;

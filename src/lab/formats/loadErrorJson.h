#pragma once

#include <nlohmann/json.hpp>

#include "lab/analysis/ProgramCheck.h"

// The JSON document of a source that did not load, as check --json writes it
// and run --json too: "loaded" false, the error with its line, column (both
// null when the file could not be opened) and hint, and empty findings.
nlohmann::ordered_json loadErrorJson(const SourceError& e);

// The document as text, with bytes that are not UTF-8 replaced.
std::string loadErrorJsonText(const SourceError& e);

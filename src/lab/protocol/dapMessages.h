#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "lab/protocol/dispatcher.h"

// The Debug Adapter Protocol's envelope over the framed transport: every
// message carries a seq of its sender, a request a command and arguments, a
// response the seq and command of its request, an event its name and body.

struct DapRequest {
  int64_t seq = 0;
  std::string command;
  nlohmann::json arguments;  // null when the request has none
};

// Reads one message body as a request. False with a reason in error for
// anything else (not JSON, not an object, not a request, no command); seq and
// command are filled as far as they could be read, so the error can still be
// answered to the request it belonged to.
bool readDapRequest(const std::string& body, DapRequest& request, std::string& error);

// Numbers and writes what an adapter sends. Text that is not UTF-8 (a source's
// bytes quoted in a message) is sent with U+FFFD in its place.
struct DapSender {
  std::FILE* out = nullptr;
  int64_t seq = 0;
  bool failed = false;  // a write failed; nothing more is written
};

// The response to request: its body from a successful reply, or, from an
// error reply, the message both as the response's message and as the body's
// error shown to the user.
void sendResponse(DapSender& sender, const DapRequest& request, const Reply& reply);
void sendEvent(DapSender& sender, const std::string& event, nlohmann::json body);

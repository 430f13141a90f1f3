#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "lab/protocol/dispatcher.h"

// JSON-RPC 2.0, as the language server speaks it over the framed transport:
// a request has an id and a method, a notification a method only, a response
// the id of its request and a result or an error.

enum class RpcKind { REQUEST, NOTIFICATION, RESPONSE };

struct RpcMessage {
  RpcKind kind = RpcKind::NOTIFICATION;
  nlohmann::json id;  // a number or a string; null for a notification
  std::string method;
  nlohmann::json params;  // null when there are none
};

// Reads one message body. False for anything that is not a JSON-RPC 2.0
// message, with the code to answer it with (PARSE_ERROR for text that is not
// JSON, INVALID_REQUEST otherwise) and a reason; the id is filled when it
// could be read, so that the error goes to the request it belongs to.
bool readRpcMessage(const std::string& body, RpcMessage& message, int& code, std::string& error);

// Writes what a server sends. Text that is not UTF-8 (a source's bytes quoted
// in a message) goes out with U+FFFD in its place.
struct RpcSender {
  std::FILE* out = nullptr;
  bool failed = false;  // a write failed; nothing more is written
};

// The response to the request with this id: the reply's result or its error.
void sendRpcResponse(RpcSender& sender, const nlohmann::json& id, const Reply& reply);
void sendRpcNotification(RpcSender& sender, const std::string& method, nlohmann::json params);

/*
 * Checks and reads JSON-RPC 2.0 messages and writes responses and notifications. A body is tested
 * in steps, from JSON syntax through id and version to method and params, and the first failed
 * step sets the error and ends the reading. Both kinds of outgoing message go through send, which
 * stops writing for good once a write has failed.
 */
#include "lab/protocol/jsonRpc.h"

#include "lab/protocol/transport.h"

using nlohmann::json;

namespace {

void send(RpcSender& sender, const json& message) {
  if (sender.failed) return;
  if (!writeMessage(sender.out, message.dump(-1, ' ', false, json::error_handler_t::replace)))
    sender.failed = true;
}

}  // namespace

bool readRpcMessage(const std::string& body, RpcMessage& message, int& code, std::string& error) {
  message = RpcMessage{};
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) {
    code = rpc::PARSE_ERROR;
    error = "the message is not JSON";
    return false;
  }
  code = rpc::INVALID_REQUEST;
  if (!j.is_object()) {
    error = "the message is not a JSON object";
    return false;
  }
  auto id = j.find("id");
  // A fraction such as 1.5 does not count as an id and is refused below, while an id of null is
  // treated as no id, which makes a message with a method a NOTIFICATION.
  bool hasId = id != j.end() && (id->is_number_integer() || id->is_string());
  if (hasId) message.id = *id;
  if (id != j.end() && !hasId && !id->is_null()) {
    error = "id must be a number or a string";
    return false;
  }
  auto version = j.find("jsonrpc");
  if (version == j.end() || *version != "2.0") {
    error = "jsonrpc must be \"2.0\"";
    return false;
  }
  auto method = j.find("method");
  if (method == j.end()) {
    if (j.contains("result") || j.contains("error")) {
      message.kind = RpcKind::RESPONSE;
      return true;
    }
    error = "a request needs a method";
    return false;
  }
  if (!method->is_string()) {
    error = "method must be a string";
    return false;
  }
  message.method = method->get<std::string>();
  message.kind = hasId ? RpcKind::REQUEST : RpcKind::NOTIFICATION;
  auto params = j.find("params");
  if (params != j.end()) {
    if (!params->is_object() && !params->is_array()) {
      error = "params must be an object or an array";
      return false;
    }
    message.params = *params;
  }
  return true;
}

void sendRpcResponse(RpcSender& sender, const json& id, const Reply& reply) {
  json message = {{"jsonrpc", "2.0"}, {"id", id}};
  // A null result is still written, so a successful response always carries the result member.
  if (reply.ok)
    message["result"] = reply.result;
  else
    message["error"] = {{"code", reply.code}, {"message", reply.message}};
  send(sender, message);
}

void sendRpcNotification(RpcSender& sender, const std::string& method, json params) {
  send(sender, {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

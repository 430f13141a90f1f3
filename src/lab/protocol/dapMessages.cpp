/*
 * Turns the text of one incoming Debug Adapter Protocol message into a DapRequest, and turns
 * replies and events into numbered JSON messages on the output stream. Responses and events both
 * leave through send, which shares one counter and one failure flag in DapSender, so the two kinds
 * are numbered in a single series in the order they are sent. After the first failed write the
 * sender stays silent.
 */
#include "lab/protocol/dapMessages.h"

#include "lab/protocol/transport.h"

namespace {

void send(DapSender& sender, nlohmann::json message) {
  if (sender.failed) return;
  // Counts before it numbers, so a new sender's first message has seq 1 and the next 2.
  message["seq"] = ++sender.seq;
  std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!writeMessage(sender.out, body)) sender.failed = true;
}

}  // namespace

bool readDapRequest(const std::string& body, DapRequest& request, std::string& error) {
  request = DapRequest{};
  nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    error = "the message is not JSON";
    return false;
  }
  if (!message.is_object()) {
    error = "the message is not a JSON object";
    return false;
  }
  auto seq = message.find("seq");
  if (seq != message.end() && seq->is_number_integer()) request.seq = seq->get<int64_t>();
  auto command = message.find("command");
  if (command != message.end() && command->is_string()) request.command = command->get<std::string>();
  auto type = message.find("type");
  // A type that is not a string also compares unequal to "request" and is refused here.
  if (type == message.end() || *type != "request") {
    error = "the message is not a request";
    return false;
  }
  if (seq == message.end() || !seq->is_number_integer()) {
    error = "the request has no integer seq";
    return false;
  }
  if (command == message.end() || !command->is_string()) {
    error = "the request has no command";
    return false;
  }
  auto arguments = message.find("arguments");
  if (arguments != message.end()) request.arguments = std::move(*arguments);
  return true;
}

void sendResponse(DapSender& sender, const DapRequest& request, const Reply& reply) {
  nlohmann::json response = {{"type", "response"},
                             {"request_seq", request.seq},
                             {"command", request.command},
                             {"success", reply.ok}};
  if (reply.ok) {
    // A null result leaves body out altogether instead of sending it as null.
    if (!reply.result.is_null()) response["body"] = reply.result;
  } else {
    response["message"] = reply.message;
    response["body"] = {
        {"error", {{"id", reply.code}, {"format", reply.message}, {"showUser", true}}}};
  }
  send(sender, std::move(response));
}

void sendEvent(DapSender& sender, const std::string& event, nlohmann::json body) {
  nlohmann::json message = {{"type", "event"}, {"event", event}};
  if (!body.is_null()) message["body"] = std::move(body);
  send(sender, std::move(message));
}

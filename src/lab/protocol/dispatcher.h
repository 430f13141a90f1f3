#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

// One table from a method's name (the language server's "textDocument/hover",
// the debug adapter's "stepBack") to its handler, shared by both servers. A
// handler only translates between the protocol's types and the lab's results;
// the server around it frames, numbers and sends what it returns.

// Error codes of JSON-RPC 2.0 and the language server protocol. The debug
// adapter sends only the message, but uses the same codes inside.
namespace rpc {
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int INTERNAL_ERROR = -32603;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr int REQUEST_FAILED = -32803;
constexpr int REQUEST_CANCELLED = -32800;
}  // namespace rpc

// What a handler answers: a result (JSON-RPC's result, the debug adapter's
// body), or an error with a code and a message for a person.
struct Reply {
  bool ok = true;
  nlohmann::json result;
  int code = 0;
  std::string message;
};

inline Reply replyResult(nlohmann::json result) {
  Reply reply;
  reply.result = std::move(result);
  return reply;
}

inline Reply replyError(int code, std::string message) {
  Reply reply;
  reply.ok = false;
  reply.code = code;
  reply.message = std::move(message);
  return reply;
}

template <typename Context>
struct Method {
  const char* name;
  Reply (*handle)(Context& context, const nlohmann::json& params);
};

// The entry of the table named name, or nullptr.
template <typename Context, size_t N>
const Method<Context>* findMethod(const Method<Context> (&table)[N], std::string_view name) {
  for (const Method<Context>& method : table)
    if (name == method.name) return &method;
  return nullptr;
}

// Calls the handler of name with params. An unknown name is METHOD_NOT_FOUND;
// params of the wrong shape (a handler reading a field of the wrong type or
// one that is missing, which nlohmann-json throws for) are INVALID_PARAMS; a
// handler that runs out of memory is INTERNAL_ERROR. None of them ends the
// server.
template <typename Context, size_t N>
Reply dispatch(const Method<Context> (&table)[N], std::string_view name, Context& context,
               const nlohmann::json& params) {
  const Method<Context>* method = findMethod(table, name);
  if (method == nullptr)
    return replyError(rpc::METHOD_NOT_FOUND, "unknown method: " + std::string(name));
  try {
    return method->handle(context, params);
  } catch (const nlohmann::json::exception& e) {
    return replyError(rpc::INVALID_PARAMS, std::string("invalid params: ") + e.what());
  } catch (const std::bad_alloc&) {
    return replyError(rpc::INTERNAL_ERROR, "out of memory");
  }
}

/*
 * Checks the two layers that carry requests to a method: framing by Content-Length over a C
 * stream, then JSON-RPC bodies and dispatch by name. The layers are tested apart, so no test
 * passes a framed body on to the dispatcher. Framing tests keep one MessageReader for the life of
 * a stream, because it can hold bytes of later frames. The expectations are exact texts and codes,
 * so rewording an error breaks them.
 */
#include "lab/protocol/transport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lab/protocol/dispatcher.h"
#include "lab/protocol/jsonRpc.h"

namespace {

// What the reader makes of a stream: one entry a read, "MSG:body" or "BAD:why",
// until the end.
std::vector<std::string> readAll(const std::string& bytes, size_t maxBody = 1000) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // C requires a repositioning call between writing and reading the same stream; this one also
  // puts the reader at the first byte.
  std::rewind(f);
  MessageReader reader{f, maxBody};
  std::vector<std::string> got;
  std::string body, error;
  // The bound turns a reader that never reports End into a failed comparison instead of a hang. No
  // row expects more than two entries.
  for (int i = 0; i < 20; ++i) {
    ReadStatus status = readMessage(reader, body, error);
    if (status == ReadStatus::End) break;
    got.push_back(status == ReadStatus::Message ? "MSG:" + body : "BAD:" + error);
  }
  std::fclose(f);
  return got;
}

using Frames = std::vector<std::string>;

// After a refused header block the reader resumes right behind its blank line, since no usable
// length says how much body to skip: "12a" gives one BAD and then the "ok" frame. A stream cut
// inside a frame gives one BAD and then End, while an empty stream gives End at once.
TEST(Transport, ReadsFramesAndRecoversFromBadOnes) {
  struct Case {
    std::string bytes;
    Frames expected;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}", {"MSG:{}"}},
      {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"MSG:{}", "MSG:[1]"}},
      {"content-length:2\n\n{}", {"MSG:{}"}},  // letter case, bare LF, no blank
      {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}",
       {"MSG:{}"}},
      {"\r\n\r\nContent-Length: 0\r\n\r\n", {"MSG:"}},
      {"Content-Length: 12a\r\n\r\nContent-Length: 2\r\n\r\nok",
       {"BAD:a Content-Length header that is not a number", "MSG:ok"}},
      {"Content-Length: -1\r\n\r\n", {"BAD:a Content-Length header that is not a number"}},
      {"Content-Length: 99999999999999999999999\r\n\r\n",
       {"BAD:a Content-Length header that is not a number"}},
      {"X: y\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"BAD:a message without a Content-Length header", "MSG:1"}},
      // Too long: skipped unread, and the next frame is still found.
      {"Content-Length: 1001\r\n\r\n" + std::string(1001, 'x') + "Content-Length: 1\r\n\r\n2",
       {"BAD:a message longer than 1000 bytes", "MSG:2"}},
      {"Content-Length: 5\r\n\r\nabc", {"BAD:the stream ended inside a message's body"}},
      {"Content-Length: 5\r\n", {"BAD:the stream ended inside a message's headers"}},
      {"", {}},
  };
  // EXPECT lets the remaining rows run after a failure, and the cut to 80 bytes keeps the
  // 1001-byte body out of the output.
  for (const Case& c : cases) EXPECT_EQ(readAll(c.bytes), c.expected) << c.bytes.substr(0, 80);
}

// Over a pipe: what was written in one go is framed message by message, and
// only once all of it is taken does the reader say nothing more has arrived;
// the writer's end counts as something to read.
TEST(Transport, TellsWhetherMoreHasArrived) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* in = fdopen(ends[0], "r");
  std::string two = "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]";
  // Both frames take 23 + 24 = 47 bytes, which a pipe holds without a reader, so this single
  // thread does not block here.
  ASSERT_EQ(write(ends[1], two.data(), two.size()), static_cast<ssize_t>(two.size()));
  MessageReader reader{in};
  std::string body, error;
  EXPECT_TRUE(inputWaiting(reader));
  ASSERT_EQ(readMessage(reader, body, error), ReadStatus::Message);
  EXPECT_TRUE(inputWaiting(reader));  // the second frame, already in the buffer
  ASSERT_EQ(readMessage(reader, body, error), ReadStatus::Message);
  EXPECT_EQ(body, "[1]");
  // The write end is still open, so the pipe is empty but not ended; a blocking read here would
  // wait forever.
  EXPECT_FALSE(inputWaiting(reader));
  close(ends[1]);
  EXPECT_TRUE(inputWaiting(reader));
  EXPECT_EQ(readMessage(reader, body, error), ReadStatus::End);
  // Also closes ends[0], which the stream took over in fdopen.
  std::fclose(in);
}

TEST(Transport, WritesWhatItReads) {
  std::FILE* f = std::tmpfile();
  // Six bytes before the letter, two for it and two after make 10, though there are only 9
  // characters.
  std::string body = "{\"a\":\"\xc5\xbe\"}";  // the length counts bytes, not characters
  ASSERT_TRUE(writeMessage(f, body));
  ASSERT_TRUE(writeMessage(f, ""));
  std::rewind(f);
  // The two frames take 32 + 21 = 53 bytes, so the spare room would show any extra output; resize
  // then trims to what was read.
  std::string all(64, '\0');
  all.resize(std::fread(all.data(), 1, all.size(), f));
  std::fclose(f);
  EXPECT_EQ(all, "Content-Length: 10\r\n\r\n" + body + "Content-Length: 0\r\n\r\n");
  // An empty body must come back as a message, distinct from the end of the stream.
  EXPECT_EQ(readAll(all), (Frames{"MSG:" + body, "MSG:"}));
}

struct Counter {
  int calls = 0;
};

// Counts before touching params, so a call that fails on them is counted too. A missing "n", a
// value that is not a number, or params that are not an object make the json library throw, and
// the test expects dispatch to turn that into INVALID_PARAMS.
Reply countCall(Counter& counter, const nlohmann::json& params) {
  ++counter.calls;
  return replyResult(params.at("n").get<int>() + 1);
}

constexpr Method<Counter> methods[] = {{"count", countCall}};

TEST(Dispatcher, AnswersEveryNameAndShape) {
  Counter counter;
  Reply ok = dispatch(methods, "count", counter, {{"n", 41}});
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.result, 42);
  // "count" is a prefix of this name, so the lookup must compare whole names.
  Reply unknown = dispatch(methods, "counts", counter, {});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.code, rpc::METHOD_NOT_FOUND);
  EXPECT_EQ(unknown.message, "unknown method: counts");
  for (const nlohmann::json& bad : {nlohmann::json::object(), nlohmann::json{{"n", "x"}},
                                    nlohmann::json::array(), nlohmann::json()}) {
    Reply reply = dispatch(methods, "count", counter, bad);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.code, rpc::INVALID_PARAMS) << bad.dump();
  }
  // One good call and four with bad params; the unknown name reached no method.
  EXPECT_EQ(counter.calls, 5);
}

// What JSON-RPC 2.0 allows is read (params by position or by name), and what
// it does not is refused with the code to answer it and, where it can be
// read, the id the answer goes to.
TEST(JsonRpc, ReadsMessagesAndRefusesWhatIsNotOne) {
  using nlohmann::json;
  struct Case {
    std::string body;
    bool ok;
    int code;  // when not ok
    RpcKind kind;
    json id, params;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"m","params":[1,"a"]})", true, 0, RpcKind::REQUEST, 1,
       json::array({1, "a"})},
      {R"({"jsonrpc":"2.0","id":"k","method":"m","params":[]})", true, 0, RpcKind::REQUEST, "k",
       json::array()},
      {R"({"jsonrpc":"2.0","method":"m","params":{"a":1}})", true, 0, RpcKind::NOTIFICATION,
       nullptr, {{"a", 1}}},
      {R"({"jsonrpc":"2.0","id":2,"method":"m"})", true, 0, RpcKind::REQUEST, 2, nullptr},
      {R"({"jsonrpc":"2.0","id":3,"result":null})", true, 0, RpcKind::RESPONSE, 3, nullptr},
      {R"({"jsonrpc":"2.0","id":4,"method":"m","params":5})", false, rpc::INVALID_REQUEST,
       RpcKind::REQUEST, 4, nullptr},
      {R"({"jsonrpc":"2.0","id":5,"method":"m","params":"a"})", false, rpc::INVALID_REQUEST,
       RpcKind::REQUEST, 5, nullptr},
      {R"({"jsonrpc":"1.0","id":6,"method":"m"})", false, rpc::INVALID_REQUEST, RpcKind::REQUEST,
       6, nullptr},
      {R"({"jsonrpc":"2.0","id":7})", false, rpc::INVALID_REQUEST, RpcKind::REQUEST, 7, nullptr},
      {R"({"jsonrpc":"2.0","id":8,"method":9})", false, rpc::INVALID_REQUEST, RpcKind::REQUEST, 8,
       nullptr},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"m"})", false, rpc::INVALID_REQUEST,
       RpcKind::REQUEST, nullptr, nullptr},
      {R"([{"jsonrpc":"2.0","id":1,"method":"m"}])", false, rpc::INVALID_REQUEST,
       RpcKind::REQUEST, nullptr, nullptr},
      {R"({"jsonrpc":"2.0","id":1,)", false, rpc::PARSE_ERROR, RpcKind::REQUEST, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Made anew for each row, so an id left from the previous row cannot pass for one that was
    // read.
    RpcMessage message;
    int code = 0;
    std::string error;
    ASSERT_EQ(readRpcMessage(c.body, message, code, error), c.ok) << error;
    // Compared before the split on ok, because a refused message must still yield its id: a
    // numeric method with id 8 gives 8, while id 1.5, a batch array and broken JSON give null.
    EXPECT_EQ(message.id, c.id);
    if (!c.ok) {
      EXPECT_EQ(code, c.code);
      EXPECT_FALSE(error.empty());
      // The kind in a refused row is just a filler, so it is not compared.
      continue;
    }
    EXPECT_EQ(message.kind, c.kind);
    EXPECT_EQ(message.params, c.params);
    // A response carries no method name to compare.
    if (c.kind != RpcKind::RESPONSE) {
      EXPECT_EQ(message.method, "m");
    }
  }
}

}  // namespace

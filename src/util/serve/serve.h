// vx-util serve, the newsreader server: what its parts share. The server
// (server.cpp) owns the connections and their bytes; the parser
// (command.h) turns a line into a reply or a request; the answers
// (answers.cpp, post.cpp) look at the board (views.h) and give the reply,
// a long one in steps so one client's big listing never holds up another's.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/localtime.h"
#include "util/serve/command.h"
#include "util/util.h"

namespace vx::util::serve {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 1119;
  std::string prefix = "board";
  bool allowPost = false;
  int maxClients = 64;
  int idleSeconds = 600;
  int workers = 4;
};

// Lines on standard error from every thread, one whole line at a time.
class Log {
 public:
  explicit Log(std::ostream& err) : err_(err) {}
  void Line(const std::string& text);

 private:
  std::mutex mutex_;
  std::ostream& err_;
};

// Tasks of one reply run side by side: RunAll returns once every task has
// run, on the calling thread or on a worker that had nothing else to do.
class Helpers {
 public:
  virtual ~Helpers() = default;
  virtual void RunAll(std::vector<std::function<void()>>& tasks) = 0;
};

// What every answer of every connection reads: fixed once the server runs.
struct ServeContext {
  const Env& env;
  ServeOptions options;
  Instant started;  // the date shown for a message whose stored date cannot be read
  Log& log;
  Helpers* helpers = nullptr;  // the server's workers; none: tasks run one after another
};

// A posted article may be this large.
inline constexpr size_t kMaxArticleBytes = size_t(1) << 20;

// One reply being made. Step appends the next part of it to out and returns
// true once the reply is whole; a failure of the host files before any part
// was made gives the reply that the files cannot be read now, one after a
// part was sent closes the connection (the client then sees that the reply
// is not whole).
class Job {
 public:
  virtual ~Job() = default;
  bool Step(std::string& out);
  // The connection closes once this reply is sent.
  bool close = false;

 protected:
  virtual bool Run(std::string& out) = 0;

 private:
  bool begun_ = false;
};

// The answer to a request of the parser, for the connection whose state
// and peer ("127.0.0.1:50312") are given; the state is changed as the
// outcome says, by the job's thread while the connection waits for it.
std::unique_ptr<Job> Answer(Request request, ConnState& state, const ServeContext& ctx,
                            const std::string& peer);
// The answer to a posted article (its lines as sent, CR LF ended, the final
// "." taken off and dot-stuffing undone); tooLarge when it passed
// kMaxArticleBytes and was not kept.
std::unique_ptr<Job> AnswerPost(std::string article, bool tooLarge, ConnState& state,
                                const ServeContext& ctx, const std::string& peer);

}  // namespace vx::util::serve

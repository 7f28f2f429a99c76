// vx-util serve: the listener and the connections. One thread waits on every
// socket with poll, cuts the bytes into lines, gives each line to the
// parser and sends the replies; a fixed pool of workers makes the replies
// that read the board, a step at a time, so a slow disk or a long listing
// never stops the other connections. Each connection has one reply in the
// making at a time; the lines a client sends meanwhile wait (a bounded
// amount: then its socket is not read), and a client that does not read
// its replies gets no more made until it does.
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <thread>

#include "platform/localtime.h"
#include "platform/netserver.h"
#include "util/options.h"
#include "util/serve/serve.h"
#include "util/serve/views.h"

namespace vx::util::serve {
namespace {

constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kMaxWaitingInput = 64 * 1024;  // lines sent ahead are read up to this much
constexpr size_t kOutputAhead = 512 * 1024;     // the next step of a reply is made while less waits to be sent
constexpr size_t kOutputHigh = 256 * 1024;      // no line is answered while more waits to be sent
constexpr int kTickMs = 1000;

struct Connection {
  int fd = -1;
  std::string peer;
  ConnState state;
  std::string in;  // bytes read; those before inPos are used
  size_t inPos = 0;
  bool dropLine = false;  // the line being read is too long: dropped up to its LF
  bool receiving = false;  // POST's article lines are coming
  std::string article;
  bool articleTooLarge = false;
  std::string out;  // bytes to send; those before outPos are sent
  size_t outPos = 0;
  std::unique_ptr<Job> job;
  bool jobQueued = false;  // on the workers' queue or in a worker's hands
  bool closing = false;    // close once the output is sent
  bool inputEnded = false;  // the peer sent all it will send
  bool peerGone = false;    // the peer cannot take more (reset, a failed write)
  int64_t lastActivity = 0;

  size_t Unsent() const { return out.size() - outPos; }
};

// The workers and their queues: connections whose reply needs a step, and
// the steps made, handed back to the connections' thread through a wake-up;
// and the tasks of a step that are run side by side (a worker with no step
// to make takes one).
class Workers : public Helpers {
 public:
  Workers(int count, Wakeup& wakeup) : wakeup_(wakeup) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~Workers() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void Queue(Connection* c) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      todo_.push_back(c);
    }
    ready_.notify_one();
  }
  struct Made {
    Connection* c;
    std::string bytes;
    bool done;
  };
  std::vector<Made> TakeMade() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Made> m(std::make_move_iterator(made_.begin()), std::make_move_iterator(made_.end()));
    made_.clear();
    return m;
  }

  // The caller runs tasks too, so the tasks are done even when every other
  // worker is busy.
  void RunAll(std::vector<std::function<void()>>& tasks) override {
    if (tasks.empty()) return;
    auto batch = std::make_shared<Batch>(tasks);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batches_.push_back(batch);
    }
    ready_.notify_all();
    while (RunOne(*batch)) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    std::erase(batches_, batch);
    batch->finished.wait(lock, [&] { return batch->done == batch->total; });
  }

 private:
  struct Batch {
    explicit Batch(std::vector<std::function<void()>>& t) : tasks(t), total(t.size()) {}
    // The caller's tasks: touched only for a task taken, which the caller
    // waits for, so never after RunAll returned.
    std::vector<std::function<void()>>& tasks;
    const size_t total;
    size_t next = 0, done = 0;  // under mutex_
    std::condition_variable finished;
  };

  // Takes the batch's next task and runs it; false when none was left.
  bool RunOne(Batch& b) {
    size_t i = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (b.next >= b.total) return false;
      i = b.next++;
    }
    b.tasks[i]();
    std::lock_guard<std::mutex> lock(mutex_);
    if (++b.done == b.total) b.finished.notify_all();
    return true;
  }

  void Loop() {
    BlockStopSignalsInThisThread();
    for (;;) {
      Connection* c = nullptr;
      std::shared_ptr<Batch> help;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stop_ || !todo_.empty() || Open() != nullptr; });
        help = Open();
        if (!help) {
          if (todo_.empty()) return;
          c = todo_.front();
          todo_.pop_front();
        }
      }
      if (help) {
        RunOne(*help);
        continue;
      }
      std::string bytes;
      const bool done = c->job->Step(bytes);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        made_.push_back({c, std::move(bytes), done});
      }
      wakeup_.Ring();
    }
  }
  // A batch with a task nobody took yet (under mutex_).
  std::shared_ptr<Batch> Open() const {
    for (const auto& b : batches_)
      if (b->next < b->total) return b;
    return nullptr;
  }

  Wakeup& wakeup_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Connection*> todo_;
  std::vector<Made> made_;
  std::vector<std::shared_ptr<Batch>> batches_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

class Server {
 public:
  Server(TcpListener listener, ServeContext& ctx)
      : listener_(std::move(listener)), ctx_(ctx), workers_(ctx.options.workers, wakeup_) {
    ctx.helpers = &workers_;
  }
  ~Server() {
    for (Connection& c : conns_) CloseSocket(c.fd);
  }

  // Serves until a stop signal; the replies in the making are finished first.
  void Run() {
    for (;;) {
      const bool stopping = stopping_;
      std::vector<PollEntry> polls;
      polls.push_back({stop_.Fd(), true});
      polls.push_back({wakeup_.Fd(), true});
      if (!stopping) polls.push_back({listener_.Fd(), conns_.size() <= size_t(ctx_.options.maxClients)});
      for (Connection& c : conns_) {
        // A socket neither read nor written is left out of the wait: a peer
        // that hung up would otherwise wake it at once, again and again,
        // while that connection's reply is made.
        const bool read = !stopping && WantsInput(c), write = c.Unsent() > 0;
        polls.push_back({read || write ? c.fd : -1, read, write});
      }
      PollAll(polls, kTickMs);
      const int64_t now = MonotonicMs();
      if (polls[1].readable) {
        wakeup_.Drain();
        TakeSteps();
      }
      if (!stopping && polls[0].readable) {
        if (const std::optional<std::string> sig = stop_.Raised()) {
          stopping_ = true;
          ctx_.log.Line("stopping on " + *sig + " (" + std::to_string(conns_.size()) + " connection(s) open)");
        }
      }
      // The connections in the wait, in its order; those accepted below
      // join the next one.
      size_t i = stopping ? 2 : 3;
      for (Connection& c : conns_) {
        const PollEntry& p = polls[i++];
        if (p.readable || (p.broken && !p.writable)) ReadFrom(c, now);
        if (p.writable) WriteTo(c, now);
      }
      if (!stopping && polls[2].readable) AcceptAll(now);
      for (Connection& c : conns_) {
        Progress(c);
        if (!c.closing && !c.job && now - c.lastActivity > int64_t(ctx_.options.idleSeconds) * 1000) {
          ctx_.log.Line(c.peer + ": idle for " + std::to_string(ctx_.options.idleSeconds) + " s, closed");
          Close(c, "400 Idle too long; closing\r\n");
        }
      }
      Reap();
      if (stopping_ && conns_.empty()) return;
    }
  }

 private:
  bool WantsInput(const Connection& c) const {
    return !c.closing && !c.inputEnded && !c.peerGone && c.in.size() - c.inPos < kMaxWaitingInput;
  }

  void AcceptAll(int64_t now) {
    while (std::optional<TcpListener::Accepted> a = listener_.Accept()) {
      if (conns_.size() >= size_t(ctx_.options.maxClients)) {
        static constexpr char kBusy[] = "400 Too many connections; try again later\r\n";
        WriteSocket(a->fd, kBusy, sizeof kBusy - 1);
        CloseSocket(a->fd);
        ctx_.log.Line(a->peer + ": refused, " + std::to_string(ctx_.options.maxClients) +
                      " connections open");
        continue;
      }
      Connection& c = conns_.emplace_back();
      c.fd = a->fd;
      c.peer = a->peer;
      c.state.postingAllowed = ctx_.options.allowPost;
      c.lastActivity = now;
      c.out = Greeting(c.state);
      ctx_.log.Line(c.peer + ": connected");
    }
  }

  void ReadFrom(Connection& c, int64_t now) {
    if (c.peerGone || c.inputEnded || c.closing) return;
    if (c.inPos > 0) {  // the lines used go before more come
      c.in.erase(0, c.inPos);
      c.inPos = 0;
    }
    const size_t had = c.in.size();
    c.in.resize(had + kReadBlock);
    const SocketResult r = ReadSocket(c.fd, c.in.data() + had, kReadBlock);
    c.in.resize(had + (r.status == SocketStatus::Moved ? r.bytes : 0));
    if (r.status == SocketStatus::Moved) c.lastActivity = now;
    if (r.status == SocketStatus::Closed) c.inputEnded = true;
    if (r.status == SocketStatus::Failed) c.peerGone = true;
  }

  void WriteTo(Connection& c, int64_t now) {
    const SocketResult r = WriteSocket(c.fd, c.out.data() + c.outPos, c.Unsent());
    if (r.status == SocketStatus::Moved) {
      c.outPos += r.bytes;
      c.lastActivity = now;
      // What was sent goes once it is most of the buffer, so a reply sent
      // slowly while the next steps come never keeps its whole length.
      if (c.outPos == c.out.size()) {
        c.out.clear();
        c.outPos = 0;
      } else if (c.outPos >= kReadBlock && c.outPos * 2 >= c.out.size()) {
        c.out.erase(0, c.outPos);
        c.outPos = 0;
      }
    } else if (r.status != SocketStatus::WouldBlock) {
      c.peerGone = true;
      c.out.clear();
      c.outPos = 0;
    }
  }

  void TakeSteps() {
    for (Workers::Made& m : workers_.TakeMade()) {
      Connection& c = *m.c;
      c.jobQueued = false;
      c.out += m.bytes;
      if (m.done && c.job->close) c.closing = true;
      // A reply whose connection is closing (the peer gone, the server
      // stopping meanwhile with it) is made no further.
      if (m.done || c.closing || c.peerGone) c.job.reset();
    }
  }

  // Answers the lines that have come while no reply is in the making, and
  // asks for the next step of the one that is.
  void Progress(Connection& c) {
    if (stopping_ && !c.job && !c.closing) Close(c, "400 The server is shutting down\r\n");
    while (!c.job && !c.closing && !c.peerGone && c.Unsent() < kOutputHigh) {
      std::string line;
      if (!NextLine(c, line)) break;
      if (c.receiving) {
        ArticleLine(c, line);
        continue;
      }
      Parsed p = ParseCommand(line, c.state);
      if (p.request) {
        c.job = Answer(std::move(*p.request), c.state, ctx_, c.peer);
        break;
      }
      c.out += p.reply;
      if (p.close) c.closing = true;
      if (p.receiveArticle) {
        c.receiving = true;
        c.article.clear();
        c.articleTooLarge = false;
      }
    }
    if (c.job && !c.jobQueued && c.Unsent() < kOutputAhead && !c.peerGone) {
      c.jobQueued = true;
      workers_.Queue(&c);
    }
  }

  // The next whole line of the input, its line end taken off. A command
  // line over the limit is answered here and dropped; in an article a line
  // of any length counts toward the article's limit.
  bool NextLine(Connection& c, std::string& line) {
    for (;;) {
      const size_t lf = c.in.find('\n', c.inPos);
      if (lf == std::string::npos) {
        const size_t limit = c.receiving ? kMaxArticleBytes : kMaxCommandLine;
        if (c.in.size() - c.inPos > limit) {
          // The line goes on without its end: drop what came, and the rest
          // up to its LF.
          c.dropLine = true;
          c.in.clear();
          c.inPos = 0;
        }
        return false;
      }
      std::string_view l(c.in.data() + c.inPos, lf - c.inPos);
      c.inPos = lf + 1;
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      const bool dropped = c.dropLine;
      c.dropLine = false;
      if (c.receiving) {
        if (dropped) c.articleTooLarge = true;
        line.assign(l);
        return true;
      }
      if (dropped || l.size() + 2 > kMaxCommandLine) {
        c.out += reply::kLineTooLong;
        continue;
      }
      line.assign(l);
      return true;
    }
  }

  // One line of a posted article; "." ends it and asks for the post.
  void ArticleLine(Connection& c, const std::string& line) {
    if (line == ".") {
      c.receiving = false;
      c.job = AnswerPost(std::move(c.article), c.articleTooLarge, c.state, ctx_, c.peer);
      c.article.clear();
      return;
    }
    const std::string_view text = line.size() > 0 && line[0] == '.' ? std::string_view(line).substr(1) : line;
    if (c.articleTooLarge || c.article.size() + text.size() + 2 > kMaxArticleBytes) {
      c.articleTooLarge = true;
      c.article.clear();
      return;
    }
    c.article.append(text);
    c.article += "\r\n";
  }

  // Closes once no reply is in the making and the output is sent (a peer
  // that has gone gets none).
  void Close(Connection& c, const char* reply) {
    if (c.closing) return;
    c.closing = true;
    c.receiving = false;
    if (!c.jobQueued) c.job.reset();
    if (!c.peerGone) c.out += reply;
  }

  // Closes the connections that are done: the peer gone (its reply in the
  // making, if any, dropped once a worker has given it back), or closing or
  // at the end of its input with nothing left to answer or send.
  void Reap() {
    for (auto it = conns_.begin(); it != conns_.end();) {
      Connection& c = *it;
      const bool nothingLeft = !c.job && c.Unsent() == 0;
      const bool done = c.peerGone || (c.closing && nothingLeft) ||
                        (c.inputEnded && nothingLeft && c.in.find('\n', c.inPos) == std::string::npos);
      if (c.jobQueued || !done) {
        ++it;
        continue;
      }
      CloseSocket(c.fd);
      ctx_.log.Line(c.peer + ": closed");
      it = conns_.erase(it);
    }
  }

  TcpListener listener_;
  const ServeContext& ctx_;
  StopSignals stop_;
  Wakeup wakeup_;
  std::list<Connection> conns_;
  bool stopping_ = false;  // a stop signal came: the replies in the making are finished, then all close
  Workers workers_;
};

struct ServeArgs {
  std::string listen = "127.0.0.1:1119";
  std::string prefix = "board";
  bool allowPost = false;
  int idle = 600;
};

ServeArgs ParseServe(const Args& args) {
  ServeArgs a;
  std::optional<std::string> listen, prefix;
  CommandLine()
      .Text("--listen", listen)
      .Text("--prefix", prefix)
      .Flag({"--allow-post"}, a.allowPost)
      .Number("--idle-timeout", 1, 86400, "seconds", a.idle)
      .Read(args);
  if (listen) a.listen = *listen;
  if (prefix) a.prefix = *prefix;
  if (!ValidPrefix(a.prefix))
    throw UsageError("bad --prefix '" + a.prefix + "' (a-z, 0-9, +, - and _, dots between)");
  return a;
}

// HOST:PORT, HOST possibly in brackets (an IPv6 address).
std::pair<std::string, int> SplitListen(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UsageError("bad --listen '" + text + "' (HOST:PORT)");
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const int port = ParseNumberArg(text.substr(colon + 1), 0, 65535, "port");
  return {host, port};
}

}  // namespace

}  // namespace vx::util::serve

namespace vx::util {

int RunServe(const Args& args, const Env& env, Io& io) {
  const serve::ServeArgs a = serve::ParseServe(args);
  const auto [host, port] = serve::SplitListen(a.listen);
  // The host is read once before listening, so a wrong GTPATH or a missing
  // GT.CNF stops the server at once with its error.
  (void)LoadHost(env);
  std::string why;
  std::optional<TcpListener> listener = TcpListener::Open(host, port, why);
  if (!listener) throw Refusal("cannot listen on " + a.listen + ": " + why);
  KeepLocalZone();
  serve::Log log(io.err);
  serve::ServeContext ctx{env, {}, InstantNow(), log};
  ctx.options.host = host;
  ctx.options.port = port;
  ctx.options.prefix = a.prefix;
  ctx.options.allowPost = a.allowPost;
  ctx.options.idleSeconds = a.idle;
  log.Line("listening on " + listener->Address() + " (NNTP, groups " + a.prefix + ".*" +
           (a.allowPost ? ", posting after AUTHINFO" : ", no posting") + ")");
  log.Line(std::string("the connection is not encrypted: put it behind an ssh tunnel or a TLS proxy") +
           (listener->Loopback() ? "" : "; this address is reachable from other machines"));
  serve::Server server(std::move(*listener), ctx);
  server.Run();
  log.Line("stopped");
  return kExitOk;
}

}  // namespace vx::util

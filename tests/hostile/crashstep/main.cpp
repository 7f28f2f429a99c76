// vx-crash-step OP HOSTDIR EDITORFLAG: one operation of the headless program
// on the host tree at HOSTDIR, for the stop-at-every-write suite, which runs
// it under a tracer that ends it at a chosen write. OP is save (C locale),
// save-utf8 (the editor's text converted both ways), reply, kill, sticky,
// received (the received mark and the last-read pointer), purge (the
// batched kill of five messages in three text files, without the screens),
// util-post or util-purge (vx-util post of a message, purge --keep 15),
// util-import (vx-util import of 12 messages over two text files, replies
// among them, to one another and to message 3). The editor writes
// "Crash text" and an accented letter into the draft, then creates
// EDITORFLAG, so the suite knows the text exists. Exit status 0 when the
// program ran to its end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "harness.h"
#include "ops/kill.h"
#include "util_run.h"
#include "util/util.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vx-crash-step OP HOSTDIR EDITORFLAG\n");
    return 64;
  }
  const std::string op = argv[1];
  const std::string flag = argv[3];
  vx::mkhost::HostTree tree{std::filesystem::path(argv[2])};
  if (op == "purge") {
    vx::ops::KillMessages("C:\\GT\\MSG1\\message.ctl", {2, 3, 12, 13, 24}, tree.MakeEnv());
    return 0;
  }
  if (op == "util-post" || op == "util-purge") {
    const vx::util::Args args =
        op == "util-post" ? vx::util::Args{"post", "1", "--to", "joe user", "--subject", "Posted"}
                          : vx::util::Args{"purge", "1", "--keep", "15"};
    return vx::test::RunUtilHere(tree.MakeEnv(), args, "A posted text\nsecond line\n").status;
  }
  if (op == "util-import") {
    std::string mbox;
    for (int k = 0; k < 12; ++k) {
      mbox += "From crash\nFrom: Importer <i@example.org>\nSubject: Imported " + std::to_string(k) +
              "\nMessage-ID: <" + std::to_string(k) + "@example.org>\n";
      if (k % 3 == 1) mbox += "In-Reply-To: <" + std::to_string(k - 1) + "@example.org>\n";
      if (k == 11) mbox += "References: <3.1@veltrix.invalid>\n";
      mbox += "\nImported text " + std::to_string(k) + "\nsecond line\n\n";
    }
    return vx::test::RunUtilHere(tree.MakeEnv(), {"import", "1", "-"}, mbox).status;
  }
  vx::test::TestProgram p(tree.MakeEnv());
  if (op == "save-utf8") p.env.Set("LANG", "C.UTF-8");
  p.runner.action = [&](const vx::Command& c) {
    if (c.args.size() != 2 || c.args[0] != "+7") return;
    std::ofstream(c.args[1], std::ios::binary | std::ios::app) << "Crash text caf\xc3\xa9\r\n";
    close(open(flag.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  };
  // Area 1 in the reader, then the operation.
  p.Key("1").Text("1").Enter().Key("1");
  if (op == "save" || op == "save-utf8") {
    p.Key("E").Text("joe user").Enter().Text("Crash").Enter().Enter().Enter().Text("y").Enter();
    p.Key("s");
  } else if (op == "reply") {
    p.Text("7").Enter().Key("R").Enter().Enter().Enter().Enter().Text("s").Enter().Key("s");
  } else if (op == "kill") {
    p.Text("12").Enter().Key("K").Key(" ");
  } else if (op == "sticky") {
    p.Text("7").Enter().Key("T");
  } else if (op == "received") {
    p.Text("5").Enter();
  } else {
    std::fprintf(stderr, "vx-crash-step: unknown operation %s\n", op.c_str());
    return 64;
  }
  p.Esc().Key("q");
  p.Run("/n:Sam Sysop");
  return p.ended && p.endCleared ? 0 : 2;
}

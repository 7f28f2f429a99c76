// vx-mkhost DIR [--users N] [--big-area N] [--files N] [--sysop NAME]
// Writes the demo host tree into DIR and prints the environment that makes
// its DOS paths resolve.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "builder.h"

namespace {

// The usage line, on standard error.
int Usage() {
  std::cerr << "usage: vx-mkhost DIR [--users N] [--big-area N] [--files N] [--sysop NAME]\n";
  return 2;
}

// A non-negative decimal count, or -1.
int Count(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(s);
}

}  // namespace

int main(int argc, char** argv) {
  vx::mkhost::DemoOptions opt;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--sysop" && hasValue) {
      opt.sysopName = argv[++i];
    } else if ((a == "--users" || a == "--big-area" || a == "--files") && hasValue) {
      int n = Count(argv[++i]);
      if (n < 0) return Usage();
      (a == "--users" ? opt.extraUsers : a == "--big-area" ? opt.bigAreaMessages : opt.fileRecords) = n;
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = a;
    } else {
      return Usage();
    }
  }
  if (dir.empty()) return Usage();
  try {
    std::filesystem::create_directories(dir);
    const std::string root = std::filesystem::absolute(dir).lexically_normal().string();
    vx::mkhost::WriteDemoHost(root, opt);
    std::cout << "Demo host written to " << root << "\n"
              << "Environment to use:\n"
              << "  GTPATH=C:\\GT STPATH=C:\\GT VX_DRIVE_C=" << root << "\n"
              << "Start it with:\n"
              << "  GTPATH='C:\\GT' STPATH='C:\\GT' VX_DRIVE_C='" << root << "' vx /n:"
              << opt.sysopName << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vx-mkhost: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

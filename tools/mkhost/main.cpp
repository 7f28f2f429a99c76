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

// A decimal count from 0 to max, or -1.
int Count(const std::string& s, int max) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
  int n = std::stoi(s);
  return n <= max ? n : -1;
}

// The largest count each option takes: message numbers are 16-bit, and the
// user and file counts are kept to what a host could hold.
int MaxFor(const std::string& option) {
  return option == "--big-area" ? 32767 : 1000000;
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
      int n = Count(argv[++i], MaxFor(a));
      if (n < 0) {
        std::cerr << "vx-mkhost: " << a << " takes a count from 0 to " << MaxFor(a) << "\n";
        return Usage();
      }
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
    // The tree's text files are appended to, so a second run into the same
    // place would hold every text twice: refuse rather than damage it.
    if (std::filesystem::exists(std::filesystem::path(dir) / "GT")) {
      std::cerr << "vx-mkhost: " << dir << " already holds a host tree (GT); give a new or empty directory\n";
      return 1;
    }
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

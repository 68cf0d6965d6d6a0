// cragway_assetgen OUTDIR: writes every generated picture and sound.
#include <cstdio>
#include <fstream>
#include <string>

namespace assetgen {
int RunAll(const std::string& outDir);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cragway_assetgen OUTDIR\n");
    return 2;
  }
  int failures = assetgen::RunAll(argv[1]);
  if (failures) return 1;
  // Reached only when RunAll returned zero; a run with failures exits with 1 before this and
  // leaves the stamp untouched.
  std::ofstream(std::string(argv[1]) + "/.stamp") << "ok\n";
  return 0;
}

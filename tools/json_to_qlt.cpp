// json-to-qlt JSON OUT: builds a module from its JSON form. The build uses it to make the demo
// song before the `qlt` tool, which carries the demo inside it, exists.
#include <cstdio>

#include "tools/commands.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: json-to-qlt SONG.json SONG.qlt\n");
    return 2;
  }
  return qlt::tool::runBuild(argv[1], argv[2]);
}

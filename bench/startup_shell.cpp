// The product as it starts, with the one change that its window opens the address given on the
// command line (a loopback server of the start-up benchmark) instead of the vendor's host.
#include "lib/app.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  zentrova::RunOptions options;
  options.literals.window_url = argv[1];
  zentrova::run_with(std::move(options));
}

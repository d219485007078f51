#include "lib/run_app.h"

#include <cstdio>
#include <cstdlib>

namespace kovane {

void run_app(int, char**) {
  std::fputs("kovane capture: start-up is not wired yet\n", stderr);
  std::exit(1);
}

}  // namespace kovane

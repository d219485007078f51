// Loaded into the host driver (LD_PRELOAD) by the kills test: the process is killed (SIGKILL) as a
// file is about to move into a Trash's files folder, after the Trash has written its entry for
// it, as a crash between those two steps would leave them.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (to != nullptr && std::strstr(to, "/Trash/files/") != nullptr) ::kill(::getpid(), SIGKILL);
  return next(from, to);
}

// Loaded with LD_PRELOAD into plavec-lab debug by the terminal test, to hold
// a run where it stands, however fast the build: once the file named by
// PLAVEC_HOLD_ARMED exists, the first allocation of a MB or more (the undo
// records of a run tens of thousands of steps long) creates the file named
// by PLAVEC_HOLD_HELD and waits there, up to ten minutes, until a signal is
// caught. A Ctrl-C sent once that file shows comes in the middle of the run.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

void* operator new(std::size_t n) {
  using New = void* (*)(std::size_t);
  static New next = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwm"));
  static bool held = false;
  if (n >= (std::size_t{1} << 20) && !held) {
    const char* armed = std::getenv("PLAVEC_HOLD_ARMED");
    const char* mark = std::getenv("PLAVEC_HOLD_HELD");
    if (armed != nullptr && mark != nullptr && access(armed, F_OK) == 0) {
      held = true;
      int fd = open(mark, O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) close(fd);
      timespec wait{600, 0};
      nanosleep(&wait, nullptr);  // cut short by the signal's handler
    }
  }
  return next(n);
}

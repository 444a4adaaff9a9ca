#include "platform/worker_thread.h"

#include <pthread.h>
#include <signal.h>

#include <new>
#include <system_error>
#include <utility>

namespace platform {

bool StartWorkerThread(std::thread& thread, std::function<void()> body) {
  // A new thread inherits the mask of the thread that makes it. The faults
  // stay open: one that a worker makes must reach the fatal handler, which
  // puts the terminal back; blocked, the kernel would end the program
  // without it.
  sigset_t asynchronous, before;
  sigfillset(&asynchronous);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    sigdelset(&asynchronous, fault);
  }
  pthread_sigmask(SIG_BLOCK, &asynchronous, &before);
  bool started = true;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace platform

#include "platform/worker_thread.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace platform {

std::thread StartWorkerThread(std::function<void()> body) {
  // A new thread inherits the mask of the thread that makes it.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace platform

/*
 * POSIX versions of the runtime's system calls and of Thread. A thread is identified by
 * pthread_self, reports use the kernel's thread id, names go through pthread_setname_np, error
 * texts come from strerror, and output goes straight to file descriptor 2. spawn_raw places the
 * name and body in a ThreadStart that Native owns, and starts a pthread that runs
 * detail::run_thread on it. join waits with pthread_join and then reads that ThreadStart's
 * panicked flag.
 */
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/runtime.h"
#include "runtime_sys.h"
#include "thread_body.h"

namespace runtime {
namespace sys {

// pthread_self() names the same thread before and after fork(); the kernel's id does not.
ThreadIdentity current_identity() {
  // The assertion keeps the conversion from dropping bits of pthread_t.
  static_assert(sizeof(pthread_t) <= sizeof(ThreadIdentity));
  return static_cast<ThreadIdentity>(pthread_self());
}
bool same_thread(ThreadIdentity a, ThreadIdentity b) {
  return pthread_equal(static_cast<pthread_t>(a), static_cast<pthread_t>(b));
}

// This is the kernel's id, not pthread_self()'s value, and it is what the reports print.
unsigned long long thread_id() { return static_cast<unsigned long long>(::syscall(SYS_gettid)); }

void set_os_thread_name(const std::string& name) {
  // The system keeps at most 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// On Linux the first thread's name is the process's name (ps, top): it stays the program's.
void describe_main_thread() {}

// Codes not listed get the kind "Uncategorized"; EAGAIN, for example, gives "WouldBlock" together
// with strerror's text.
std::string diagnostic_error(long code) {
  const char* kind = "Uncategorized";
  switch (code) {
    case EAGAIN: kind = "WouldBlock"; break;
    case ENOMEM: kind = "OutOfMemory"; break;
    case EINVAL: kind = "InvalidInput"; break;
    case EPERM:
    case EACCES: kind = "PermissionDenied"; break;
    default: break;
  }
  return "Os { code: " + std::to_string(code) + ", kind: " + kind + ", message: \"" +
         std::strerror(static_cast<int>(code)) + "\" }";
}

// Retries after EINTR and carries on after partial writes. Any other error, or a write of zero
// bytes, ends the loop silently, because a report has nowhere else to go.
void write_stderr(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(2, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void fail_fast() noexcept { std::abort(); }

}  // namespace sys

namespace {
std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}
}  // namespace

// joinable is true from a successful pthread_create until a successful join. The destructor
// detaches a thread that was never joined, so the system reclaims its resources when it ends.
struct Thread::Native {
  pthread_t handle{};
  bool joinable = false;
  std::unique_ptr<detail::ThreadStart> start;
  ~Native() {
    if (joinable) pthread_detach(handle);
  }
};

Thread::Thread(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;
Thread::~Thread() = default;

base::Result<bool> Thread::join() {
  // A moved-from Thread has a null native_, and a second join finds joinable false; both cases
  // give the error.
  if (!native_ || !native_->joinable) return base::Error{"thread is not joinable"};
  const int rc = pthread_join(native_->handle, nullptr);
  if (rc != 0) return base::Error{os_error(rc)};
  native_->joinable = false;
  // The flag is read only after pthread_join has returned, when the thread has finished.
  return !native_->start->panicked;
}

base::Result<Thread> spawn_raw(ThreadOptions options, std::function<void()> body) {
  auto native = std::make_unique<Thread::Native>();
  native->start = std::make_unique<detail::ThreadStart>(
      detail::ThreadStart{std::move(options.name), std::move(body)});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A size the system rejects, such as one below its minimum stack, makes rc nonzero. No thread is
  // then created, and the code is reported like a creation failure.
  int rc = pthread_attr_setstacksize(&attr, options.stack_size);
  if (rc == 0) {
    rc = pthread_create(
        &native->handle, &attr,
        [](void* p) -> void* {
          detail::run_thread(*static_cast<detail::ThreadStart*>(p));
          return nullptr;
        },
        native->start.get());
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) return base::Error{sys::diagnostic_error(rc)};
  // Set only after a successful pthread_create, so the destructor never detaches a handle that was
  // not filled in.
  native->joinable = true;
  return Thread(std::move(native));
}

}  // namespace runtime

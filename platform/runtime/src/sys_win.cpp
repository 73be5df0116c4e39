/*
 * Windows versions of the runtime's system calls and of Thread. Both the thread identity and the
 * reported id are GetCurrentThreadId, and names go through SetThreadDescription when kernel32
 * exports it. Error texts come from FormatMessageW and are converted to UTF-8, and output goes
 * through WriteFile on the standard error handle. spawn_raw starts detail::run_thread with
 * CreateThread on a ThreadStart that Native owns together with the thread handle. join waits on
 * that handle and then reads the panicked flag.
 */
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "base/utf.h"
#include "runtime/runtime.h"
#include "runtime_sys.h"
#include "thread_body.h"

namespace runtime {
namespace sys {

ThreadIdentity current_identity() { return GetCurrentThreadId(); }
// Thread ids are plain numbers here, so equality is enough.
bool same_thread(ThreadIdentity a, ThreadIdentity b) { return a == b; }

unsigned long long thread_id() { return GetCurrentThreadId(); }

void set_os_thread_name(const std::string& name) {
  // SetThreadDescription exists from Windows 10 1607 on; look it up rather than import it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // The function is looked up once per process. When it is absent the pointer is null, and the
  // name is kept only for reports.
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!set_description) return;
  // The function takes a UTF-16 string, so the UTF-8 name is converted first.
  const std::u16string wide = base::utf8_to_utf16(name);
  set_description(GetCurrentThread(), reinterpret_cast<PCWSTR>(wide.c_str()));
}

// Here the thread description is kept apart from the process name, so the first thread can be
// called "main".
void describe_main_thread() { set_os_thread_name("main"); }

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address through
// the cast pointer, which is why LocalFree follows. For a code with no system message, text stays
// null and the result is empty. System messages end in a line break, which the loop trims along
// with spaces.
std::string system_text(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (text) {
    message = base::utf16_to_utf8(reinterpret_cast<const char16_t*>(text));
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' '))
      message.pop_back();
  }
  return message;
}

std::string diagnostic_error(long code) {
  const char* kind = "Uncategorized";
  // Three distinct memory codes map to the same OutOfMemory kind; any code not listed is
  // "Uncategorized".
  switch (static_cast<DWORD>(code)) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT: kind = "OutOfMemory"; break;
    case ERROR_INVALID_PARAMETER: kind = "InvalidInput"; break;
    case ERROR_ACCESS_DENIED: kind = "PermissionDenied"; break;
    default: break;
  }
  return "Os { code: " + std::to_string(code) + ", kind: " + kind + ", message: \"" +
         system_text(static_cast<DWORD>(code)) + "\" }";
}

void write_stderr(const char* data, std::size_t size) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // A process with no usable standard error handle writes nothing at all.
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  while (size > 0) {
    DWORD written = 0;
    // Each call writes at most 0x10000000 bytes (256 MiB), so the count always fits a DWORD, even
    // for a size_t larger than 4 GiB.
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    // A failed call or one that writes nothing ends the loop, so it cannot spin.
    if (!WriteFile(err, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

void fail_fast() noexcept {
  // __fastfail(FAST_FAIL_FATAL_APP_EXIT): no handlers run, nothing is released.
  __asm__ volatile("int $0x29" : : "c"(7) : "memory");
  // Tells the compiler control never passes the interrupt, as the noreturn declaration requires.
  __builtin_unreachable();
}

}  // namespace sys

namespace {
std::string os_error(DWORD code) {
  return sys::system_text(code) + " (os error " + std::to_string(code) + ")";
}
}  // namespace

// The destructor closes the handle whether or not the thread was joined; closing the handle does
// not stop the thread.
struct Thread::Native {
  HANDLE handle = nullptr;
  std::unique_ptr<detail::ThreadStart> start;
  bool joined = false;
  ~Native() {
    if (handle) CloseHandle(handle);
  }
};

Thread::Thread(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;
Thread::~Thread() = default;

base::Result<bool> Thread::join() {
  // joined blocks a second join, and a moved-from Thread has a null native_.
  if (!native_ || !native_->handle || native_->joined) return base::Error{"thread is not joinable"};
  // INFINITE means the only other result is a failed wait, whose cause GetLastError gives.
  if (WaitForSingleObject(native_->handle, INFINITE) != WAIT_OBJECT_0)
    return base::Error{os_error(GetLastError())};
  native_->joined = true;
  return !native_->start->panicked;
}

base::Result<Thread> spawn_raw(ThreadOptions options, std::function<void()> body) {
  auto native = std::make_unique<Thread::Native>();
  native->start = std::make_unique<detail::ThreadStart>(
      detail::ThreadStart{std::move(options.name), std::move(body)});
  native->handle = CreateThread(
      nullptr, options.stack_size,
      [](LPVOID p) -> DWORD {
        detail::run_thread(*static_cast<detail::ThreadStart*>(p));
        return 0;
      },
      native->start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  // CreateThread returns null on failure, and its last error is turned into the same diagnostic
  // form the POSIX side uses.
  if (!native->handle) return base::Error{sys::diagnostic_error(static_cast<long>(GetLastError()))};
  return Thread(std::move(native));
}

}  // namespace runtime

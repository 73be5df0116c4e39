#pragma once
// The few system calls of the runtime, one implementation per system.

#include <cstddef>
#include <string>

namespace runtime::sys {
// Which thread this is, in a form that survives fork() in the child's forking thread.
using ThreadIdentity = unsigned long long;
ThreadIdentity current_identity();
bool same_thread(ThreadIdentity a, ThreadIdentity b);
unsigned long long thread_id();
void set_os_thread_name(const std::string& name);
// Describes the process's first thread to the system as "main", where the system keeps a
// thread's description apart from the process's own name.
void describe_main_thread();
// The system error `code` in its diagnostic form: code, kind and system text.
std::string diagnostic_error(long code);
void write_stderr(const char* data, std::size_t size);
[[noreturn]] void fail_fast() noexcept;
}  // namespace runtime::sys

// clang-format off
#include <windows.h>  // first: the other two need it
#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "base/utf.h"
#include "core/os.h"

namespace shell::detail::os {
namespace {

// Converts UTF-8 to the UTF-16 wide strings the W functions take. It goes through char16_t because
// wchar_t is 16 bits on Windows.
std::wstring wide(std::string_view text) {
  const std::u16string u16 = base::utf8_to_utf16(text);
  return std::wstring(u16.begin(), u16.end());
}

// Reads exactly length UTF-16 units, so the text needs no terminating NUL.
std::string narrow(const wchar_t* text, std::size_t length) {
  return base::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// Called with no buffer, the function returns the size needed including the NUL. A result of 0
// (unset) or 1 (set but empty) both give none. The second call returns the length without the NUL,
// so n >= size means the value grew between the calls, and the result is dropped.
std::optional<std::string> env(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(name, buffer.data(), size);
  if (n == 0 || n >= size) return std::nullopt;
  return narrow(buffer.data(), n);
}

// The system's own record of a user folder, whatever the environment says.
std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::string> result;
  // The path is freed with CoTaskMemFree even when the call fails, and freeing null does nothing.
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) result = narrow(path, wcslen(path));
  CoTaskMemFree(path);
  return result;
}

}  // namespace

std::string_view name() { return "windows"; }
char separator() { return '\\'; }
char delimiter() { return ';'; }

base::Result<void> random_bytes(std::span<std::uint8_t> out) {
  // A null algorithm handle with BCRYPT_USE_SYSTEM_PREFERRED_RNG draws from the system's default
  // generator, with no provider to open or close.
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) {
    return base::Error{"BCryptGenRandom failed with status " + std::to_string(status)};
  }
  return {};
}

std::optional<std::string> base_directory(BaseDirectory which) {
  switch (which) {
    case BaseDirectory::home:
      return known_folder(FOLDERID_Profile);
    case BaseDirectory::temp: {
      wchar_t buffer[MAX_PATH + 1];
      // When the buffer is too small the call returns the size it would need, so n > MAX_PATH
      // means the path was not written.
      const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
      if (n == 0 || n > MAX_PATH) return std::nullopt;
      std::string dir = narrow(buffer, n);
      // Drops the trailing backslash except on a bare drive root. For example, "C:\Temp\" becomes
      // "C:\Temp", while "C:\" is only three characters and stays as it is.
      if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
      return dir;
    }
    case BaseDirectory::config:
    case BaseDirectory::data:
      return known_folder(FOLDERID_RoamingAppData);
    case BaseDirectory::cache:
    case BaseDirectory::local_data:
      return known_folder(FOLDERID_LocalAppData);
  }
  return std::nullopt;
}

std::optional<std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // When the path is truncated, the call returns the full buffer size, so n < size means the
    // whole path fit. The buffer doubles from MAX_PATH (260, 520, …, 16640, 33280) and the search
    // stops once a buffer of at least 32768 units still falls short.
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return narrow(buffer.data(), n);
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> command_line() {
  std::vector<std::string> args;
  int count = 0;
  // The returned array is one block, freed with LocalFree once every argument has been copied out.
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(argv[i], wcslen(argv[i])));
  LocalFree(argv);
  return args;
}

std::optional<std::string> current_directory() {
  // Follows the same two-call pattern: first the size including the NUL, then the length without
  // it.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, buffer.data());
  if (n == 0 || n >= size) return std::nullopt;
  return narrow(buffer.data(), n);
}

std::optional<std::string> get_env(std::string_view name) { return env(wide(name).c_str()); }

void set_env(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

}  // namespace shell::detail::os

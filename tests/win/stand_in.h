#pragma once
// The tests' side of the stand-in WebView2Loader.dll: choosing its part and calling its hooks.

#include <windows.h>

#include <string>
#include <vector>

namespace stand_in {

// Chooses what the stand-in plays: "missing", "broken", "fails-later" or "fake".
inline void set_mode(const wchar_t* mode) { SetEnvironmentVariableW(L"ZENTROVA_STAND_IN", mode); }

// GetModuleHandleW does not load the DLL, so F is null unless the shell has already loaded it in
// this process and it exports name.
template <class F>
F hook(const char* name) {
  HMODULE loader = GetModuleHandleW(L"WebView2Loader.dll");
  return loader ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(loader, name)))
                : nullptr;
}

inline std::wstring journal() {
  auto fn = hook<const wchar_t* (*)()>("stand_in_journal");
  return fn ? fn() : L"(no stand-in loaded)";
}

inline void clear_journal() {
  if (auto fn = hook<void (*)()>("stand_in_clear_journal")) fn();
}

inline std::vector<std::wstring> journal_lines() {
  std::vector<std::wstring> lines;
  const std::wstring text = journal();
  std::size_t start = 0;
  // Only text ending in a newline becomes a line; each journal entry ends with one, so a trailing
  // fragment without it would be dropped.
  for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The whole text, NULs included.
inline bool post_message(const std::wstring& source, const std::wstring& text,
                         bool is_string = true) {
  auto fn = hook<int (*)(const wchar_t*, const wchar_t*, int, int)>("stand_in_post_message_n");
  // text.data() goes with an explicit length so embedded NULs reach the fake; false when the
  // export is missing or no message handler is subscribed.
  return fn && fn(source.c_str(), text.data(), static_cast<int>(text.size()), is_string ? 1 : 0) == 1;
}

struct Response {
  int delivered = 0;  // 0 no handler, 1 no response set, 2 a response
  int status = 0;
  std::wstring headers;
  std::string body;
};

inline Response request(const std::wstring& uri) {
  using Fn = int (*)(const wchar_t*, int*, wchar_t*, int, unsigned char*, int, int*);
  Response r;
  auto fn = hook<Fn>("stand_in_request");
  if (!fn) return r;
  wchar_t headers[1024];
  // The fake copies at most body.size() bytes but reports the full body length in size, hence the
  // clamp when assigning.
  std::vector<unsigned char> body(1 << 16);
  int size = 0;
  r.delivered =
      fn(uri.c_str(), &r.status, headers, 1024, body.data(), static_cast<int>(body.size()), &size);
  if (r.delivered == 2) {
    r.headers = headers;
    r.body.assign(body.begin(), body.begin() + std::min<int>(size, static_cast<int>(body.size())));
  }
  return r;
}

}  // namespace stand_in

#pragma once
// Small COM helpers: an owning interface pointer, a callee-allocated string, handler objects made
// from a lambda, and UTF-8 <-> UTF-16 text for the Windows calls.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf.h"
#include "webview2.h"

namespace shell::win {

inline std::wstring wide(std::string_view utf8) {
  const std::u16string text = base::utf8_to_utf16(utf8);
  return std::wstring(text.begin(), text.end());
}

inline std::string narrow(std::wstring_view text) {
  return base::utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// Owns one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes a reference the caller already holds.
  static ComPtr adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own (for borrowed [in] pointers).
  static ComPtr borrow(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For [out] parameters: releases what is held first.
  T** put() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A string the callee allocated with CoTaskMemAlloc.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(p_); }
  LPWSTR* put() {
    CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }
  const wchar_t* get() const { return p_; }
  std::string utf8() const { return p_ ? narrow(p_) : std::string(); }

 private:
  LPWSTR p_ = nullptr;
};

template <class Interface>
struct handler_iid;
#define ZENTROVA_HANDLER_IID(name)                             \
  template <>                                                  \
  struct handler_iid<webview2::name> {                         \
    static constexpr const GUID& value = webview2::IID_##name; \
  }
ZENTROVA_HANDLER_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
ZENTROVA_HANDLER_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
ZENTROVA_HANDLER_IID(ICoreWebView2WebMessageReceivedEventHandler);
ZENTROVA_HANDLER_IID(ICoreWebView2WebResourceRequestedEventHandler);
ZENTROVA_HANDLER_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler);
ZENTROVA_HANDLER_IID(ICoreWebView2ExecuteScriptCompletedHandler);
#undef ZENTROVA_HANDLER_IID

// A handler object whose Invoke calls a function. Reference counted; starts with one reference,
// which make_handler's ComPtr holds.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, handler_iid<Interface>::value)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::atomic<ULONG> refs_{1};
  std::function<HRESULT(Args...)> fn_;
};

template <class Interface, class... Args, class F>
ComPtr<Interface> make_handler_impl(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...), F&& fn) {
  return ComPtr<Interface>::adopt(
      new Handler<Interface, Args...>(std::function<HRESULT(Args...)>(std::forward<F>(fn))));
}

// make_handler<ICoreWebView2...Handler>([](HRESULT, ...) { ... })
template <class Interface, class F>
ComPtr<Interface> make_handler(F&& fn) {
  return make_handler_impl<Interface>(&Interface::Invoke, std::forward<F>(fn));
}

}  // namespace shell::win

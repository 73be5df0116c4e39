/*
 * Hosts a WebView2 control inside a parent window through a chain of asynchronous callbacks. start
 * asks for an environment; on_environment then asks for a controller. on_controller applies
 * settings, subscribes to messages and intercepted requests, adds the page scripts and navigates
 * once every script has reported back. State is shared by WebviewHost and, through weak pointers,
 * by every handler, so a callback that arrives after the host is gone does nothing, and a
 * controller that arrives late is closed. Each handler runs its body through guarded, so a C++
 * exception is kept for the event loop instead of crossing into the runtime.
 */
#include "webview_host.h"

#include <shlwapi.h>

#include <utility>

#include "com.h"
#include "event_loop.h"

namespace shell::win {

using namespace webview2;

struct WebviewHost::State {
  HWND parent = nullptr;
  WebviewOptions options;
  WebviewEvents events;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webview;
  EventRegistrationToken message_token{}, resource_token{};
  bool subscribed_message = false, subscribed_resource = false;
  // Counts the script-adding calls whose completion is still awaited. Navigation waits until this
  // reaches zero.
  std::size_t scripts_pending = 0;
  bool is_ready = false;
  bool finished = false;  // ready or failed was told

  // Does nothing once finished is set, so only the first error reaches events.failed, and none
  // arrives after ready.
  void fail(std::string reason) {
    if (finished) return;
    finished = true;
    if (events.failed) events.failed(std::move(reason));
  }
};

namespace {

using StatePtr = std::shared_ptr<WebviewHost::State>;
using WeakState = std::weak_ptr<WebviewHost::State>;

std::string hresult_text(const char* what, HRESULT hr) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " (" + code + ")";
}

// Called both at the end of on_controller and from each script completion; whichever call first
// sees zero pending navigates. With two scripts, the count goes 2, then 1, and the second
// completion navigates. Setting finished makes every later call return at once.
void navigate_when_scripts_done(const StatePtr& state) {
  if (state->scripts_pending > 0 || state->finished) return;
  const HRESULT hr = state->webview->Navigate(state->options.start_url.c_str());
  if (FAILED(hr)) return state->fail(hresult_text("the web view cannot load its address", hr));
  // Ready is declared only after Navigate has accepted the start address, not when the page has
  // loaded.
  state->is_ready = true;
  state->finished = true;
  if (state->events.ready) state->events.ready();
}

HRESULT on_message(const WeakState& weak, ICoreWebView2WebMessageReceivedEventArgs* args) {
  const StatePtr state = weak.lock();
  // Returns S_OK in every case, so a dropped message is never reported back to the runtime.
  if (!state || !args || !state->events.message) return S_OK;
  CoTaskString source, json;
  if (FAILED(args->get_Source(source.put()))) return S_OK;
  // The JSON form keeps the whole text (the plain string form ends at its first NUL). Only
  // strings belong to the channel; anything else is dropped.
  if (FAILED(args->get_WebMessageAsJson(json.put())) || !json.get()) return S_OK;
  // Only a JSON string literal passes. For example, postMessage("hi") arrives as "\"hi\"" and
  // yields hi, while postMessage({}) arrives as {} and is dropped.
  const std::optional<std::string> text = json_string_text(json.get());
  if (!text) return S_OK;
  state->events.message(source.utf8(), *text);
  return S_OK;
}

HRESULT on_resource(const WeakState& weak, ICoreWebView2WebResourceRequestedEventArgs* args) {
  const StatePtr state = weak.lock();
  if (!state || !args || !state->events.resource || !state->environment) return S_OK;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  CoTaskString uri;
  if (FAILED(request->get_Uri(uri.put()))) return S_OK;
  const ResourceAnswer answer = state->events.resource(uri.utf8());
  // Gives SHCreateMemStream a non-null source even when the body is empty; the size of 0 still
  // makes the stream empty.
  static const BYTE empty = 0;
  const BYTE* bytes = answer.body.empty() ? &empty : answer.body.data();
  ComPtr<IStream> stream =
      ComPtr<IStream>::adopt(SHCreateMemStream(bytes, static_cast<UINT>(answer.body.size())));
  if (!stream) return E_OUTOFMEMORY;
  const std::wstring headers = response_headers(answer.mime_type);
  // Only status 200 is labelled OK. Any other status, even 404, gets the phrase Internal Server
  // Error, while the number itself is passed on unchanged.
  const wchar_t* reason = answer.status == 200 ? L"OK" : L"Internal Server Error";
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = state->environment->CreateWebResourceResponse(
      stream.get(), answer.status, reason, headers.c_str(), response.put());
  if (FAILED(hr)) return hr;
  if (!response) return E_POINTER;
  return args->put_Response(response.get());
}

void apply_settings(const StatePtr& state) {
  ComPtr<ICoreWebView2Settings> settings;
  // If the settings cannot be read, the runtime's defaults stay in place and creation carries on.
  if (FAILED(state->webview->get_Settings(settings.put())) || !settings) return;
  const WebviewOptions& o = state->options;
  settings->put_IsScriptEnabled(o.scripts_enabled ? TRUE : FALSE);
  // Web messages are always enabled, because on_controller fails the whole host when the message
  // subscription cannot be made.
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  settings->put_IsZoomControlEnabled(o.zoom_control ? TRUE : FALSE);
  settings->put_AreDevToolsEnabled(o.devtools ? TRUE : FALSE);
}

HRESULT on_controller(const WeakState& weak, HRESULT error, ICoreWebView2Controller* controller) {
  const StatePtr state = weak.lock();
  // The host was destroyed while the controller was being made, so the new control is closed at
  // once instead of being left without an owner.
  if (!state) {
    if (SUCCEEDED(error) && controller) controller->Close();
    return S_OK;
  }
  if (FAILED(error) || !controller)
    return state->fail(hresult_text("the web view's controller cannot be made", error)), S_OK;
  state->controller = ComPtr<ICoreWebView2Controller>::borrow(controller);
  if (FAILED(controller->get_CoreWebView2(state->webview.put())) || !state->webview)
    return state->fail("the web view cannot be reached through its controller"), S_OK;

  RECT bounds{};
  // The control first fills the parent's client area; later sizes come in through resize.
  GetClientRect(state->parent, &bounds);
  controller->put_Bounds(bounds);
  apply_settings(state);

  auto message_handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return guarded(S_OK, [&] { return on_message(weak, args); });
      });
  state->subscribed_message = SUCCEEDED(
      state->webview->add_WebMessageReceived(message_handler.get(), &state->message_token));
  // The request handler and its filters are installed only when there are address patterns to
  // intercept.
  if (!state->options.intercepted.empty()) {
    auto resource_handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          return guarded(S_OK, [&] { return on_resource(weak, args); });
        });
    const HRESULT subscribed =
        state->webview->add_WebResourceRequested(resource_handler.get(), &state->resource_token);
    state->subscribed_resource = SUCCEEDED(subscribed);
    if (FAILED(subscribed))
      return state->fail(hresult_text("the web view's own origin cannot be answered", subscribed)),
             S_OK;
    // Unintercepted, the own origin's requests would go to the network.
    for (const std::wstring& filter : state->options.intercepted) {
      const HRESULT added = state->webview->AddWebResourceRequestedFilter(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      if (FAILED(added))
        return state->fail(hresult_text("the web view's own origin cannot be intercepted", added)),
               S_OK;
    }
  }
  if (!state->subscribed_message)
    return state->fail("the web view's messages cannot be read"), S_OK;

  // The first document must see every page script, so it is loaded only once all are added.
  state->scripts_pending = state->options.page_scripts.size();
  // The pending count is set before any call is made, so a completion that runs synchronously
  // counts down from the full number. With three scripts, navigation waits for the third success.
  for (const std::wstring& script : state->options.page_scripts) {
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [weak](HRESULT result, LPCWSTR) {
          return guarded(S_OK, [&] {
            const StatePtr s = weak.lock();
            if (!s || s->finished) return S_OK;
            if (FAILED(result)) {
              s->fail(hresult_text("a page script cannot be added", result));
              return S_OK;
            }
            --s->scripts_pending;
            navigate_when_scripts_done(s);
            return S_OK;
          });
        });
    const HRESULT hr =
        state->webview->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get());
    if (FAILED(hr)) return state->fail(hresult_text("a page script cannot be added", hr)), S_OK;
    if (state->finished) return S_OK;  // a handler that ran at once may have failed
  }
  if (state->options.focus) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  // With no page scripts the count is already 0, so navigation starts here. Otherwise the last
  // completion handler starts it.
  navigate_when_scripts_done(state);
  return S_OK;
}

HRESULT on_environment(const WeakState& weak, HRESULT error, ICoreWebView2Environment* env) {
  const StatePtr state = weak.lock();
  if (!state) return S_OK;
  if (FAILED(error) || !env)
    return state->fail(hresult_text("the web view's environment cannot be made", error)), S_OK;
  // Kept in State because on_resource builds every response through the environment.
  state->environment = ComPtr<ICoreWebView2Environment>::borrow(env);
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [weak](HRESULT result, ICoreWebView2Controller* controller) {
        return guarded(S_OK, [&] { return on_controller(weak, result, controller); });
      });
  const HRESULT hr = env->CreateCoreWebView2Controller(state->parent, handler.get());
  if (FAILED(hr)) state->fail(hresult_text("the web view's controller cannot be made", hr));
  return S_OK;
}

}  // namespace

std::optional<std::string> json_string_text(std::wstring_view json) {
  if (json.size() < 2 || json.front() != L'"' || json.back() != L'"') return std::nullopt;
  std::u16string units;
  units.reserve(json.size());
  const auto hex = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    const wchar_t c = json[i];
    // A bare quote means the text is more than one string, as in "\"a\",\"b\"".
    if (c == L'"') return std::nullopt;
    if (c != L'\\') {
      units.push_back(static_cast<char16_t>(c));
      continue;
    }
    // The escaped character must come before the closing quote. A backslash just before the final
    // quote, as in "\"a\\\"" (four characters), is rejected.
    if (++i + 1 >= json.size()) return std::nullopt;
    switch (json[i]) {
      case L'"': units.push_back(u'"'); break;
      case L'\\': units.push_back(u'\\'); break;
      case L'/': units.push_back(u'/'); break;
      case L'b': units.push_back(u'\b'); break;
      case L'f': units.push_back(u'\f'); break;
      case L'n': units.push_back(u'\n'); break;
      case L'r': units.push_back(u'\r'); break;
      case L't': units.push_back(u'\t'); break;
      case L'u': {
        if (i + 5 >= json.size()) return std::nullopt;
        int unit = 0;
        for (std::size_t k = i + 1; k <= i + 4; ++k) {
          const int h = hex(json[k]);
          if (h < 0) return std::nullopt;
          unit = unit * 16 + h;
        }
        units.push_back(static_cast<char16_t>(unit));
        i += 4;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // Unpaired surrogates become U+FFFD, as all text read from the system does.
  return base::utf16_to_utf8(units);
}

// For example, "text/html" gives L"Content-Type: text/html". An empty type sends no headers at
// all.
std::wstring response_headers(std::string_view mime_type) {
  if (mime_type.empty()) return L"";
  return L"Content-Type: " + wide(mime_type);
}

WebviewHost::WebviewHost(HWND parent, WebviewOptions options, WebviewEvents events)
    : state_(std::make_shared<State>()) {
  // The constructor only stores its arguments. Nothing asynchronous begins until start(), so no
  // event can fire during construction.
  state_->parent = parent;
  state_->options = std::move(options);
  state_->events = std::move(events);
}

void WebviewHost::start() {
  const WeakState weak = state_;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [weak](HRESULT result, ICoreWebView2Environment* env) {
        return guarded(S_OK, [&] { return on_environment(weak, result, env); });
      });
  // An empty data folder passes null, which leaves the choice of folder to the runtime.
  const wchar_t* folder =
      state_->options.data_folder.empty() ? nullptr : state_->options.data_folder.c_str();
  // Keeps the state alive should a handler that runs inside the call make the owner drop us.
  const StatePtr keep = state_;
  const HRESULT hr =
      CreateCoreWebView2EnvironmentWithOptions(nullptr, folder, nullptr, handler.get());
  if (FAILED(hr)) keep->fail(hresult_text("the web view's environment cannot be made", hr));
}

WebviewHost::~WebviewHost() {
  State& s = *state_;
  // Set first, so a callback that runs during teardown can report neither ready nor failed.
  s.finished = true;
  if (s.webview) {
    // Tokens are removed only for subscriptions that succeeded.
    if (s.subscribed_message) s.webview->remove_WebMessageReceived(s.message_token);
    if (s.subscribed_resource) s.webview->remove_WebResourceRequested(s.resource_token);
  }
  s.webview.reset();
  if (s.controller) s.controller->Close();
  s.controller.reset();
  s.environment.reset();
}

bool WebviewHost::ready() const { return state_->is_ready; }

void WebviewHost::resize(RECT bounds) {
  if (state_->controller) state_->controller->put_Bounds(bounds);
}

void WebviewHost::set_visible(bool visible) {
  if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void WebviewHost::parent_moved() {
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

void WebviewHost::focus() {
  if (state_->controller)
    state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebviewHost::eval(std::string_view script) {
  // A script sent before the control exists is dropped, not queued. The completion handler also
  // discards the script's result.
  if (!state_->webview) return;
  auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  state_->webview->ExecuteScript(wide(script).c_str(), done.get());
}

void WebviewHost::open_devtools() {
  // DevTools opens only when the options enabled it, the same flag that apply_settings passes to
  // AreDevToolsEnabled.
  if (state_->webview && state_->options.devtools) state_->webview->OpenDevToolsWindow();
}

}  // namespace shell::win

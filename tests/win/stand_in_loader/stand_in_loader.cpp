// A stand-in for WebView2Loader.dll, built only for the tests: the real runtime cannot run under
// Wine. The environment variable ZENTROVA_STAND_IN chooses what it plays, read at every call:
//   missing (or unset)  no runtime: the version query fails, so does environment creation;
//   broken              a runtime is reported, but environment creation is refused at once;
//   fails-later         a runtime is reported; environment creation fails in its handler;
//   fake                a small fake runtime: environment, controller, web view and settings
//                       objects that keep a journal of the calls they get, and test hooks
//                       (stand_in_*) that deliver web messages and resource requests;
//   fake-close-while-loading
//                       the fake, but the user closes the window while the web view is being
//                       made (the close arrives inside the controller's focus call).
//
// The fake's objects are plain vtables filled by slot number, written from the ABI table and not
// from the shell's declarations, so that a slot the shell gets wrong shows up as a call to a slot
// the fake does not expect (journalled as "unexpected <interface> slot <n>").

#include <eventtoken.h>
#include <objidl.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Read at every call, so a test can switch roles between calls; an unset variable (n is 0) and a
// value of 64 or more characters (n is then the needed size) both read as "missing".
std::wstring mode() {
  wchar_t value[64] = {};
  const DWORD n = GetEnvironmentVariableW(L"ZENTROVA_STAND_IN", value, 64);
  if (n == 0 || n >= 64) return L"missing";
  return value;
}

// Each note appends one newline-ended line; stand_in_clear_journal empties it.
std::wstring journal;
void note(const std::wstring& line) { journal += line + L"\n"; }

// Out strings are allocated with CoTaskMemAlloc as COM's convention requires, and the terminating
// NUL is copied too; null if the allocation fails.
LPWSTR co_string(const std::wstring& text) {
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (p) std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
  return p;
}

// ---- calling the shell's handler objects: IUnknown + Invoke at slot 3 ----

using Slots = void**;
// A COM object's first word points at its vtable, whose slots 0, 1 and 2 are QueryInterface,
// AddRef and Release.
Slots vtable_of(void* object) { return *static_cast<Slots*>(object); }

void add_ref(void* object) {
  using Fn = ULONG(STDMETHODCALLTYPE*)(void*);
  reinterpret_cast<Fn>(vtable_of(object)[1])(object);
}
void release(void* object) {
  using Fn = ULONG(STDMETHODCALLTYPE*)(void*);
  reinterpret_cast<Fn>(vtable_of(object)[2])(object);
}
// Calls slot 3, Invoke, of one of the shell's handler objects; Args must match that handler's
// Invoke parameters exactly, since nothing checks them.
template <class... Args>
HRESULT invoke(void* handler, Args... args) {
  using Fn = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
  return reinterpret_cast<Fn>(vtable_of(handler)[3])(handler, args...);
}

// A handler reference held until released.
struct Held {
  void* p = nullptr;
  Held() = default;
  // Takes a reference of its own, so the caller keeps the one it had; copying adds another, and
  // reset or destruction releases exactly one.
  explicit Held(void* q) : p(q) {
    if (p) add_ref(p);
  }
  Held(const Held& o) : Held(o.p) {}
  // Self-assignment is skipped so the only reference is not released before it is taken again.
  Held& operator=(const Held& o) {
    if (this != &o) {
      reset();
      p = o.p;
      if (p) add_ref(p);
    }
    return *this;
  }
  ~Held() { reset(); }
  void reset() {
    if (p) release(std::exchange(p, nullptr));
  }
};

// ---- later work, as the runtime does it: through the caller's message loop ----

// Posted to a window of the calling thread, so the work runs from its message loop.
std::deque<std::function<void()>> later_work;
// An application-range message id, so every other message falls through to DefWindowProcW.
constexpr UINT later_message = WM_APP + 7;

// Runs one queued job per posted message; later() posts once per job it queues, and the empty
// check covers a message that finds nothing left.
LRESULT CALLBACK later_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg != later_message) return DefWindowProcW(hwnd, msg, wparam, lparam);
  if (later_work.empty()) return 0;
  // Popped before it runs, so work that calls later() itself queues behind the remaining jobs.
  auto work = std::move(later_work.front());
  later_work.pop_front();
  work();
  return 0;
}

HWND later_window() {
  // Made on first use by the thread that first calls later(); a message-only window never shows,
  // and its messages are dispatched by that thread's message loop.
  static HWND window = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &later_window_proc;
    wc.hInstance = GetModuleHandleW(L"WebView2Loader.dll");
    wc.lpszClassName = L"StandInLoaderLater";
    RegisterClassW(&wc);
    return CreateWindowW(L"StandInLoaderLater", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         wc.hInstance, nullptr);
  }();
  return window;
}

// Returns before the work runs, so completions reach the shell only from its message loop and in
// the order they were queued.
void later(std::function<void()> work) {
  later_work.push_back(std::move(work));
  PostMessageW(later_window(), later_message, 0, 0);
}

// ---- fake objects: a vtable filled by slot number ----

template <int Interface, int Slot>
HRESULT STDMETHODCALLTYPE unexpected(void*) {
  // Interface indexes this list, so make_vtable's first argument must be 0 to 7 in this order, for
  // instance 2 for the web view.
  static const wchar_t* names[] = {L"environment",  L"controller",    L"webview", L"settings",
                                   L"message-args", L"resource-args", L"request", L"response"};
  note(L"unexpected " + std::wstring(names[Interface]) + L" slot " + std::to_wstring(Slot));
  return E_NOTIMPL;
}

// Expands to one distinct unexpected<Interface, Slot> per slot, so every slot left unfilled
// journals its own number.
template <int Interface, std::size_t... Slot>
std::vector<void*> unexpected_table(std::index_sequence<Slot...>) {
  return {reinterpret_cast<void*>(&unexpected<Interface, static_cast<int>(Slot)>)...};
}

struct Object;
HRESULT STDMETHODCALLTYPE object_query(void* self, REFIID, void** out);
ULONG STDMETHODCALLTYPE object_add_ref(void* self);
ULONG STDMETHODCALLTYPE object_release(void* self);

// Every fake object starts with its vtable pointer, so the shell can call it like a COM object;
// hence no virtual functions of C++'s own (their table would come first).
struct Object {
  // Must stay the first member so that a pointer to the object is a pointer to a pointer to the
  // vtable.
  void** vtable;
  // Starts at 1 for the creator's reference.
  LONG refs = 1;
  GUID iid;
  // Set by make to delete as the concrete type, so Release also frees members of derived structs
  // such as strings without a virtual destructor.
  void (*destroy)(Object*) = nullptr;
};

template <class T>
T* make(void** vtable, const GUID& iid) {
  T* object = new T();
  object->vtable = vtable;
  object->iid = iid;
  object->destroy = [](Object* o) { delete static_cast<T*>(o); };
  return object;
}

template <int Interface, std::size_t Count>
void** make_vtable(const std::vector<std::pair<int, void*>>& slots) {
  // Static per <Interface, Count>: built and filled on the first call only, so the slots passed on
  // later calls are ignored and all objects of one interface share this table. Count must exceed
  // every slot number given, as make_vtable<2, 61> covers web view slots up to 57.
  static std::vector<void*> table = unexpected_table<Interface>(std::make_index_sequence<Count>());
  static bool filled = false;
  if (!filled) {
    table[0] = reinterpret_cast<void*>(&object_query);
    table[1] = reinterpret_cast<void*>(&object_add_ref);
    table[2] = reinterpret_cast<void*>(&object_release);
    // Slots 0 to 2 are set first, so a given entry for one of them would replace the shared
    // IUnknown function.
    for (auto [slot, fn] : slots) table[static_cast<std::size_t>(slot)] = fn;
    filled = true;
  }
  return table.data();
}

HRESULT STDMETHODCALLTYPE object_query(void* self, REFIID riid, void** out) {
  auto* object = static_cast<Object*>(self);
  static const GUID unknown = {
      0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // Answers only the object's own interface id and the one in unknown; any other id gets
  // E_NOINTERFACE with a null out.
  if (IsEqualGUID(riid, object->iid) || IsEqualGUID(riid, unknown)) {
    *out = self;
    object_add_ref(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE object_add_ref(void* self) { return ++static_cast<Object*>(self)->refs; }
ULONG STDMETHODCALLTYPE object_release(void* self) {
  auto* object = static_cast<Object*>(self);
  // The count is taken into a local before destroy can delete the object, so it is still returned
  // afterwards.
  const LONG left = --object->refs;
  if (left == 0) object->destroy(object);
  return left;
}

// Data4 holds eight bytes, so d must give at most eight values.
GUID guid(unsigned long a, unsigned short b, unsigned short c, std::initializer_list<int> d) {
  GUID g{a, b, c, {}};
  int i = 0;
  for (int x : d) g.Data4[i++] = static_cast<unsigned char>(x);
  return g;
}

// IIDs from the ABI table.
const GUID iid_environment =
    guid(0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc});
const GUID iid_controller =
    guid(0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f});
const GUID iid_webview =
    guid(0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e});
const GUID iid_settings =
    guid(0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00});
const GUID iid_message_args =
    guid(0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49});
const GUID iid_resource_args =
    guid(0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a});
const GUID iid_request =
    guid(0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5});
const GUID iid_response =
    guid(0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9});

// The one fake web view's state, reachable from the test hooks.
struct Fake {
  // Copies of the shell's handlers, replaced on each subscribe and released on unsubscribe or
  // controller close.
  Held message_handler, resource_handler;
  std::vector<std::wstring> filters;
  // What webview_source reports; webview_navigate updates it.
  std::wstring source = L"about:blank";
  bool closed = false;
  // Kept for the fake-close-while-loading role, which sends WM_CLOSE to it from inside the focus
  // call.
  HWND parent = nullptr;
} fake;

// ---- settings (slots 3..20: nine BOOL properties, getter then setter) ----

struct Settings : Object {
  // All nine start TRUE; index N matches setting_names[N] and the slot pair given below.
  BOOL values[9] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
};
const wchar_t* setting_names[9] = {
    L"IsScriptEnabled",       L"IsWebMessageEnabled",  L"AreDefaultScriptDialogsEnabled",
    L"IsStatusBarEnabled",    L"AreDevToolsEnabled",   L"AreDefaultContextMenusEnabled",
    L"AreHostObjectsAllowed", L"IsZoomControlEnabled", L"IsBuiltInErrorPageEnabled"};
template <std::size_t N>
HRESULT STDMETHODCALLTYPE settings_get(void* self, BOOL* value) {
  *value = static_cast<Settings*>(self)->values[N];
  return S_OK;
}
template <std::size_t N>
HRESULT STDMETHODCALLTYPE settings_put(void* self, BOOL value) {
  static_cast<Settings*>(self)->values[N] = value;
  note(L"settings " + std::wstring(setting_names[N]) + L"=" + (value ? L"1" : L"0"));
  return S_OK;
}
template <std::size_t... N>
std::vector<std::pair<int, void*>> settings_slots(std::index_sequence<N...>) {
  // Setting N's getter goes to slot 3+2N and its setter to 4+2N: N 0 gives slots 3 and 4, N 8
  // gives 19 and 20, so the table needs 21 slots, as make_vtable<3, 21> provides.
  return {{3 + 2 * static_cast<int>(N), reinterpret_cast<void*>(&settings_get<N>)}...,
          {4 + 2 * static_cast<int>(N), reinterpret_cast<void*>(&settings_put<N>)}...};
}
Settings* settings_object = nullptr;

// ---- event args and request/response ----

struct MessageArgs : Object {
  std::wstring source, text;
  bool is_string = true;
};
HRESULT STDMETHODCALLTYPE message_source(void* self, LPWSTR* out) {
  *out = co_string(static_cast<MessageArgs*>(self)->source);
  return S_OK;
}
// The posted value as JSON: a string with its quotes, backslashes and control characters escaped.
HRESULT STDMETHODCALLTYPE message_json(void* self, LPWSTR* out) {
  auto* args = static_cast<MessageArgs*>(self);
  // A value not posted as a string is returned as it stands, as JSON already.
  if (!args->is_string) {
    *out = co_string(args->text);
    return S_OK;
  }
  std::wstring json = L"\"";
  for (wchar_t c : args->text) {
    if (c == L'"' || c == L'\\') {
      json += L'\\';
      json += c;
    } else if (c < 0x20) {
      wchar_t escape[8];
      wsprintfW(escape, L"\\u%04x", static_cast<unsigned>(c));
      json += escape;
    } else {
      json += c;
    }
  }
  *out = co_string(json + L"\"");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE message_string(void* self, LPWSTR* out) {
  auto* args = static_cast<MessageArgs*>(self);
  // Asking a non-string message for its string fails with E_INVALIDARG and a null out, so the
  // shell can tell the two kinds apart.
  if (!args->is_string) {
    *out = nullptr;
    return E_INVALIDARG;
  }
  *out = co_string(args->text);
  return S_OK;
}

struct Request : Object {
  std::wstring uri;
};
HRESULT STDMETHODCALLTYPE request_uri(void* self, LPWSTR* out) {
  *out = co_string(static_cast<Request*>(self)->uri);
  return S_OK;
}

struct Response : Object {
  int status = 0;
  std::wstring reason, headers;
  std::vector<unsigned char> body;
};

struct ResourceArgs : Object {
  Request* request = nullptr;
  Response* response = nullptr;
  // Drops the request's creation reference and the one resource_put_response took on the response.
  ~ResourceArgs() {
    if (request) object_release(request);
    if (response) object_release(response);
  }
};
HRESULT STDMETHODCALLTYPE resource_request(void* self, void** out) {
  auto* args = static_cast<ResourceArgs*>(self);
  // Adds a reference for the caller to release; the args keeps its own.
  object_add_ref(args->request);
  *out = args->request;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_put_response(void* self, void* response) {
  auto* args = static_cast<ResourceArgs*>(self);
  // Any earlier response is released before the new one is taken; a null argument clears it.
  if (args->response) object_release(args->response);
  args->response = static_cast<Response*>(response);
  if (response) object_add_ref(response);
  return S_OK;
}

// ---- web view (slots 3..60) ----

Object* webview_object = nullptr;

// Returns the settings object made with the controller, with one reference added per call.
HRESULT STDMETHODCALLTYPE webview_settings(void*, void** out) {
  object_add_ref(settings_object);
  *out = settings_object;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_source(void*, LPWSTR* out) {
  *out = co_string(fake.source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_navigate(void*, LPCWSTR uri) {
  note(L"navigate " + std::wstring(uri));
  fake.source = uri;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_script(void*, LPCWSTR script, void* handler) {
  note(L"script " + std::wstring(script).substr(0, 40));
  // Holding the handler keeps it alive until the queued job runs, after this call has returned.
  Held held(handler);
  // Ids count up across all calls in the process, from 1, and reach the handler as the script's
  // id.
  static int next_id = 0;
  const std::wstring id = std::to_wstring(++next_id);
  later([held, id] {
    note(L"script-done " + id);
    invoke(held.p, S_OK, id.c_str());
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_execute(void*, LPCWSTR script, void* handler) {
  note(L"execute " + std::wstring(script));
  Held held(handler);
  // Every script's result is reported as the JSON text null.
  later([held] { invoke(held.p, S_OK, L"null"); });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_message(void*, void* handler, EventRegistrationToken* token) {
  note(L"subscribe WebMessageReceived");
  fake.message_handler = Held(handler);
  // A fixed token, echoed in the unsubscribe line so a test can see the shell passed back the
  // token it got.
  token->value = 34;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_remove_message(void*, EventRegistrationToken token) {
  note(L"unsubscribe WebMessageReceived " + std::to_wstring(token.value));
  // Whatever the token, the single message handler is dropped.
  fake.message_handler.reset();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_devtools(void*) {
  note(L"devtools");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_resource(void*, void* handler,
                                               EventRegistrationToken* token) {
  note(L"subscribe WebResourceRequested");
  fake.resource_handler = Held(handler);
  token->value = 55;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_remove_resource(void*, EventRegistrationToken token) {
  note(L"unsubscribe WebResourceRequested " + std::to_wstring(token.value));
  fake.resource_handler.reset();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_filter(void*, LPCWSTR uri, int context) {
  // The fake-filter-refused role refuses every filter with E_ACCESSDENIED and adds nothing to
  // filters.
  if (mode() == L"fake-filter-refused") {
    note(L"filter refused " + std::wstring(uri));
    return E_ACCESSDENIED;
  }
  note(L"filter " + std::wstring(uri) + L" " + std::to_wstring(context));
  fake.filters.push_back(uri);
  return S_OK;
}

// ---- controller (slots 3..25) ----

HRESULT STDMETHODCALLTYPE controller_visible(void*, BOOL visible) {
  note(L"visible " + std::to_wstring(visible));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_bounds(void*, RECT bounds) {
  note(L"bounds " + std::to_wstring(bounds.left) + L" " + std::to_wstring(bounds.top) + L" " +
       std::to_wstring(bounds.right) + L" " + std::to_wstring(bounds.bottom));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_focus(void*, int reason) {
  note(L"focus " + std::to_wstring(reason));
  // SendMessageW is synchronous, so the shell handles WM_CLOSE while still inside its focus call,
  // during web view creation.
  if (mode() == L"fake-close-while-loading") SendMessageW(fake.parent, WM_CLOSE, 0, 0);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_moved(void*) { return S_OK; }
HRESULT STDMETHODCALLTYPE controller_close(void*) {
  note(L"close");
  fake.closed = true;
  // With both handlers dropped, later stand_in_* calls find no subscriber and return 0.
  fake.message_handler.reset();
  fake.resource_handler.reset();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_webview(void*, void** out) {
  object_add_ref(webview_object);
  *out = webview_object;
  return S_OK;
}

// ---- environment (slots 3..7) ----

Object* make_object(void** vtable, const GUID& iid) { return make<Object>(vtable, iid); }

HRESULT STDMETHODCALLTYPE environment_create_controller(void*, HWND parent, void* handler) {
  // Journals whether the parent is a live window, not its handle value.
  note(L"controller parent=" + std::to_wstring(IsWindow(parent) ? 1 : 0));
  fake.parent = parent;
  Held held(handler);
  // Settings, web view and controller exist only once the message loop runs this job; each later
  // controller creation overwrites settings_object and webview_object.
  later([held] {
    settings_object = make<Settings>(
        make_vtable<3, 21>(settings_slots(std::make_index_sequence<9>())), iid_settings);
    webview_object =
        make_object(make_vtable<2, 61>({{3, reinterpret_cast<void*>(&webview_settings)},
                                        {4, reinterpret_cast<void*>(&webview_source)},
                                        {5, reinterpret_cast<void*>(&webview_navigate)},
                                        {27, reinterpret_cast<void*>(&webview_add_script)},
                                        {29, reinterpret_cast<void*>(&webview_execute)},
                                        {34, reinterpret_cast<void*>(&webview_add_message)},
                                        {35, reinterpret_cast<void*>(&webview_remove_message)},
                                        {51, reinterpret_cast<void*>(&webview_devtools)},
                                        {55, reinterpret_cast<void*>(&webview_add_resource)},
                                        {56, reinterpret_cast<void*>(&webview_remove_resource)},
                                        {57, reinterpret_cast<void*>(&webview_add_filter)}}),
                    iid_webview);
    Object* controller =
        make_object(make_vtable<1, 26>({{4, reinterpret_cast<void*>(&controller_visible)},
                                        {6, reinterpret_cast<void*>(&controller_bounds)},
                                        {12, reinterpret_cast<void*>(&controller_focus)},
                                        {23, reinterpret_cast<void*>(&controller_moved)},
                                        {24, reinterpret_cast<void*>(&controller_close)},
                                        {25, reinterpret_cast<void*>(&controller_webview)}}),
                    iid_controller);
    // The creation reference is released right after, so the controller lives on only through
    // references the handler took.
    invoke(held.p, S_OK, static_cast<void*>(controller));
    object_release(controller);
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE environment_create_response(void*, IStream* content, int status,
                                                      LPCWSTR reason, LPCWSTR headers, void** out) {
  // Only the IUnknown slots are real; any other call on a response journals as unexpected.
  auto* response = make<Response>(make_vtable<7, 10>({}), iid_response);
  response->status = status;
  response->reason = reason ? reason : L"";
  response->headers = headers ? headers : L"";
  if (content) {
    unsigned char chunk[4096];
    ULONG got = 0;
    // Reads the stream in 4 KiB chunks until a failed or zero-byte read.
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0)
      response->body.insert(response->body.end(), chunk, chunk + got);
  }
  *out = response;
  return S_OK;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (!version) return E_POINTER;
  *version = nullptr;
  // Only the missing role fails here; broken, fails-later and the fake roles all report a version.
  if (mode() == L"missing") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *version = co_string(L"120.0.0.0 stand-in");
  return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR data_folder,
                                             void* options, void* handler) {
  const std::wstring m = mode();
  note(L"environment folder=" + std::wstring(data_folder ? data_folder : L"(none)") + L" browser=" +
       (browser_folder ? browser_folder : L"(none)") + L" options=" + (options ? L"1" : L"0"));
  // The environment line is journalled before any check, so even a refused call appears in the
  // journal.
  if (!handler) return E_POINTER;
  if (m == L"missing") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (m == L"broken") return E_FAIL;
  Held held(handler);
  if (m == L"fails-later") {
    // Accepted at once, but the handler later gets E_FAIL and a null environment.
    later([held] { invoke(held.p, E_FAIL, static_cast<void*>(nullptr)); });
    return S_OK;
  }
  later([held] {
    Object* environment =
        make_object(make_vtable<0, 8>({{3, reinterpret_cast<void*>(&environment_create_controller)},
                                       {4, reinterpret_cast<void*>(&environment_create_response)}}),
                    iid_environment);
    // The handler gets the environment first, then the creation reference is dropped, leaving only
    // the handler's own.
    invoke(held.p, S_OK, static_cast<void*>(environment));
    object_release(environment);
  });
  return S_OK;
}

// The journal of calls so far, one per line.
__declspec(dllexport) const wchar_t* stand_in_journal() { return journal.c_str(); }
__declspec(dllexport) void stand_in_clear_journal() { journal.clear(); }

// Delivers a web message as the page would post it (is_string 0: posted as a non-string value).
// Returns 0 when no handler is subscribed.
// The same for a text of the given length, which may hold NULs.
__declspec(dllexport) int stand_in_post_message_n(const wchar_t* source, const wchar_t* text,
                                                  int length, int is_string) {
  // Also 0 after controller_close or an unsubscribe, which reset the handler.
  if (!fake.message_handler.p) return 0;
  // A local reference keeps the handler alive even if its Invoke unsubscribes and resets
  // fake.message_handler.
  Held handler = fake.message_handler;
  auto* args = make<MessageArgs>(make_vtable<4, 6>({{3, reinterpret_cast<void*>(&message_source)},
                                                    {4, reinterpret_cast<void*>(&message_json)},
                                                    {5, reinterpret_cast<void*>(&message_string)}}),
                                 iid_message_args);
  args->source = source;
  // The explicit length keeps NULs inside the text.
  args->text.assign(text, static_cast<std::size_t>(length));
  args->is_string = is_string != 0;
  invoke(handler.p, static_cast<void*>(webview_object), static_cast<void*>(args));
  // Drops the creation reference; the args is freed here unless the handler kept one.
  object_release(args);
  return 1;
}

__declspec(dllexport) int stand_in_post_message(const wchar_t* source, const wchar_t* text,
                                                int is_string) {
  // The length comes from wcslen, so the text ends at its first NUL.
  return stand_in_post_message_n(source, text, static_cast<int>(wcslen(text)), is_string);
}

// Delivers a resource request and reads back the response the shell set. Returns 0 when no
// handler is subscribed, 1 with no response set, 2 with a response (status, headers, body).
__declspec(dllexport) int stand_in_request(const wchar_t* uri, int* status, wchar_t* headers,
                                           int headers_capacity, unsigned char* body,
                                           int body_capacity, int* body_size) {
  if (!fake.resource_handler.p) return 0;
  // A local reference keeps the handler alive for the call even if it unsubscribes meanwhile.
  Held handler = fake.resource_handler;
  auto* request =
      make<Request>(make_vtable<6, 10>({{3, reinterpret_cast<void*>(&request_uri)}}), iid_request);
  request->uri = uri;
  auto* args =
      make<ResourceArgs>(make_vtable<5, 8>({{3, reinterpret_cast<void*>(&resource_request)},
                                            {5, reinterpret_cast<void*>(&resource_put_response)}}),
                         iid_resource_args);
  args->request = request;
  // The shell may set a response through slot 5 during this call; only what is set when Invoke
  // returns is read back.
  invoke(handler.p, static_cast<void*>(webview_object), static_cast<void*>(args));
  int result = 1;
  if (Response* response = args->response) {
    result = 2;
    *status = response->status;
    const std::wstring& h = response->headers;
    // Headers are cut to capacity minus one characters and NUL-terminated: a capacity of 1024
    // keeps at most 1023.
    const std::size_t n = std::min<std::size_t>(h.size(), headers_capacity - 1);
    std::copy(h.begin(), h.begin() + n, headers);
    headers[n] = L'\0';
    // At most body_capacity bytes are copied, but body_size reports the full length, so the caller
    // sees any cut by comparing the two.
    const std::size_t m = std::min<std::size_t>(response->body.size(), body_capacity);
    std::copy(response->body.begin(), response->body.begin() + m, body);
    *body_size = static_cast<int>(response->body.size());
  }
  // Releasing the args also releases the request and any response it holds.
  object_release(args);
  return result;
}

}  // extern "C"

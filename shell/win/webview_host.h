#pragma once
// One WebView2 web view inside a window: environment, controller and core web view made one after
// the other through the runtime's completion handlers, then settings, page scripts, the web
// message channel and the interception of the own local origin.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::win {

struct WebviewOptions {
  std::wstring data_folder;  // empty: the runtime's own choice
  std::wstring start_url;
  std::vector<std::wstring> page_scripts;  // added to every document, in this order
  std::vector<std::wstring> intercepted;   // address filters answered by WebviewEvents::resource
  bool scripts_enabled = true;
  bool zoom_control = false;
  bool devtools = false;
  bool focus = true;
};

struct ResourceAnswer {
  int status = 500;
  std::string mime_type;
  std::vector<std::uint8_t> body;
};

struct WebviewEvents {
  // The web view is made and its first page is on the way. Not called after failed.
  std::function<void()> ready;
  // The web view could not be made; nothing more is called.
  std::function<void(std::string reason)> failed;
  // A text the page posted: the sending document's address and the text.
  std::function<void(std::string source, std::string message)> message;
  // A request to an intercepted address.
  std::function<ResourceAnswer(std::string uri)> resource;
};

class WebviewHost {
 public:
  WebviewHost(HWND parent, WebviewOptions options, WebviewEvents events);
  // Starts making the web view. The events arrive on this (the main) thread, later or already
  // during this call; a failure of any kind arrives as WebviewEvents::failed. Keep the host
  // where its event handlers can find it before calling this.
  void start();
  WebviewHost(const WebviewHost&) = delete;
  WebviewHost& operator=(const WebviewHost&) = delete;
  // Unsubscribes and closes the controller; late completions are ignored.
  ~WebviewHost();

  bool ready() const;
  void resize(RECT bounds);
  // Hidden while its window is minimised, so that the page does not go on rendering.
  void set_visible(bool visible);
  void parent_moved();
  void focus();
  void eval(std::string_view script);
  void open_devtools();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The text of a web message in its JSON form when it is a JSON string, NULs included; nothing
// for any other JSON value.
std::optional<std::string> json_string_text(std::wstring_view json);

// The Content-Type header block of a served asset.
std::wstring response_headers(std::string_view mime_type);

}  // namespace shell::win

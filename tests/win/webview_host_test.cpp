// The Win32 pieces of the backend under Wine: the web view's COM glue against the stand-in
// loader's fake runtime, the runtime check, the dialog's text, the window's sizes and icon.

#include "webview_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "event_loop.h"
#include "run_until.h"
#include "stand_in.h"
#include "system.h"
#include "window.h"

namespace shell::win {
namespace {

// Returns the index of the first line that starts with `prefix`, or `lines.size()` when no line
// does. The tests use `EXPECT_LT(position(...), lines.size())` to mean "present", and compare two
// positions to check order; a missing line compares as last.
std::size_t position(const std::vector<std::wstring>& lines, const std::wstring& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return lines.size();
}

// Each test gets a fresh event loop and a hidden window to host the web view in; `run_until`
// drives the loop while the host's asynchronous completions arrive.
class WebviewHostTest : public testing::Test {
 protected:
  void SetUp() override {
    auto made = EventLoop::create();
    ASSERT_TRUE(made.ok()) << made.error().message;
    loop_ = std::move(made).value();
    WindowOptions options;
    options.title = L"host test";
    options.visible = false;
    auto window = Window::create(options, {});
    ASSERT_TRUE(window.ok()) << window.error().message;
    window_ = std::move(window).value();
    stand_in::clear_journal();
  }
  void TearDown() override { stand_in::set_mode(L"missing"); }

  // Two page scripts let the tests check their order. Both schemes of the own origin are listed,
  // so each must appear as its own filter.
  WebviewOptions options() const {
    WebviewOptions o;
    o.data_folder = L"C:\\users\\test\\AppData\\Local\\com.example.test";
    o.start_url = L"https://pos.example.test/";
    o.page_scripts = {L"window.first = 1;", L"window.second = 2;"};
    o.intercepted = {L"http://zentrova.localhost/*", L"https://zentrova.localhost/*"};
    return o;
  }

  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<Window> window_;
};

TEST_F(WebviewHostTest, MakesTheWebViewInOrderAndLoadsAfterThePageScripts) {
  stand_in::set_mode(L"fake");
  bool ready = false;
  std::string failure;
  WebviewEvents events;
  events.ready = [&] { ready = true; };
  events.failed = [&](std::string reason) { failure = std::move(reason); };
  WebviewHost host(window_->hwnd(), options(), events);
  host.start();
  // Waits for either outcome, so a failure ends the wait early and its reason is printed instead
  // of a timeout.
  ASSERT_TRUE(run_until(*loop_, [&] { return ready || !failure.empty(); })) << stand_in::journal();
  ASSERT_TRUE(ready) << failure;
  EXPECT_TRUE(host.ready());

  const auto lines = stand_in::journal_lines();
  const std::wstring all = stand_in::journal();
  EXPECT_EQ(all.find(L"unexpected"), std::wstring::npos) << all;
  ASSERT_FALSE(lines.empty());
  // The environment is the first thing requested, with the data folder passed through unchanged.
  EXPECT_EQ(lines[0],
            L"environment folder=C:\\users\\test\\AppData\\Local\\com.example.test "
            L"browser=(none) options=0");
  EXPECT_LT(position(lines, L"controller parent=1"), lines.size()) << all;
  const RECT client = window_->client_rect();
  // The web view must fill the window's client area. For a client area of 1280 by 800, the line is
  // "bounds 0 0 1280 800".
  EXPECT_LT(position(lines, L"bounds 0 0 " + std::to_wstring(client.right) + L" " +
                                std::to_wstring(client.bottom)),
            lines.size())
      << all;
  // Only presence is checked here, not the order in which the settings are applied.
  for (const wchar_t* setting :
       {L"settings IsScriptEnabled=1", L"settings IsWebMessageEnabled=1",
        L"settings AreDefaultContextMenusEnabled=1", L"settings IsZoomControlEnabled=0",
        L"settings AreDevToolsEnabled=0"})
    EXPECT_LT(position(lines, setting), lines.size()) << setting << "\n" << all;
  // Each intercepted pattern must be registered as its own filter.
  EXPECT_LT(position(lines, L"filter http://zentrova.localhost/* 0"), lines.size()) << all;
  EXPECT_LT(position(lines, L"filter https://zentrova.localhost/* 0"), lines.size()) << all;
  // Scripts in their order, each acknowledged, and only then the address.
  const std::size_t first = position(lines, L"script window.first");
  const std::size_t second = position(lines, L"script window.second");
  const std::size_t navigate = position(lines, L"navigate https://pos.example.test/");
  EXPECT_LT(first, second);
  EXPECT_LT(second, navigate);
  // The address is loaded only after the page scripts have been acknowledged. Otherwise the page
  // could run before the scripts that it relies on.
  EXPECT_LT(position(lines, L"script-done 2"), navigate) << all;
  EXPECT_LT(navigate, lines.size()) << all;
}

TEST_F(WebviewHostTest, CarriesMessagesResourcesAndScripts) {
  stand_in::set_mode(L"fake");
  bool ready = false;
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<std::string> requested;
  WebviewEvents events;
  events.ready = [&] { ready = true; };
  events.message = [&](std::string source, std::string text) {
    messages.emplace_back(std::move(source), std::move(text));
  };
  events.resource = [&](std::string uri) {
    requested.push_back(uri);
    // The body ends with 0xC3 0xA9, the UTF-8 bytes of "é", so the test can check that the bytes
    // reach the page unchanged.
    return ResourceAnswer{200, "text/html", {'<', 'p', '>', 0xC3, 0xA9}};
  };
  WebviewHost host(window_->hwnd(), options(), events);
  host.start();
  ASSERT_TRUE(run_until(*loop_, [&] { return ready; }));

  // Text crosses as UTF-16 and arrives as UTF-8; the source is the sending document.
  ASSERT_TRUE(stand_in::post_message(L"https://pos.example.test/caja", L"{\"cmd\":\"x\u00e9\"}"));
  // Passing `false` posts the message as a non-string, which the host must drop instead of
  // forwarding.
  ASSERT_TRUE(stand_in::post_message(L"https://pos.example.test/", L"[1]", false));
  ASSERT_EQ(messages.size(), 1u);  // a message posted as a non-string is dropped
  EXPECT_EQ(messages[0].first, "https://pos.example.test/caja");
  // U+00E9, sent as one UTF-16 unit, arrives as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(messages[0].second, "{\"cmd\":\"x\xC3\xA9\"}");

  const stand_in::Response response = stand_in::request(L"http://zentrova.localhost/index.html");
  ASSERT_EQ(response.delivered, 2);
  // The handler sees the full request address, and is called once for the one request.
  EXPECT_EQ(requested, std::vector<std::string>{"http://zentrova.localhost/index.html"});
  EXPECT_EQ(response.status, 200);
  // The header line is built from the answer's content type alone.
  EXPECT_EQ(response.headers, L"Content-Type: text/html");
  EXPECT_EQ(response.body, "<p>\xC3\xA9");

  // `eval` takes UTF-8. The journal shows the same text after conversion to UTF-16.
  host.eval("window.__answer(\"\xC3\xA9\")");
  const auto lines = stand_in::journal_lines();
  EXPECT_LT(position(lines, L"execute window.__answer(\"\u00e9\")"), lines.size())
      << stand_in::journal();
  EXPECT_EQ(stand_in::journal().find(L"unexpected"), std::wstring::npos) << stand_in::journal();
}

// The text a page posted reaches the shell whole: a NUL inside does not cut it short, and text
// that is not UTF-16 becomes U+FFFD.
TEST_F(WebviewHostTest, PostedTextArrivesWhole) {
  stand_in::set_mode(L"fake");
  bool ready = false;
  std::vector<std::string> messages;
  WebviewEvents events;
  events.ready = [&] { ready = true; };
  events.message = [&](std::string, std::string text) { messages.push_back(std::move(text)); };
  events.resource = [](std::string) { return ResourceAnswer{}; };
  WebviewHost host(window_->hwnd(), options(), events);
  host.start();
  ASSERT_TRUE(run_until(*loop_, [&] { return ready; }));
  struct Case {
    std::wstring posted;
    std::string received;
  };
  // The first case is built with an explicit length of 23, so the NUL and the text after it are
  // kept. A lone high surrogate 0xD800 must come out as EF BF BD, the UTF-8 form of U+FFFD. The
  // "b" is a separate literal so that it is not read as part of the \xBD escape. An empty post
  // must still arrive as one empty message.
  const std::vector<Case> cases = {
      {std::wstring(L"{\"cmd\":\"echo\"}\0, \"junk\"", 23),
       std::string("{\"cmd\":\"echo\"}\0, \"junk\"", 23)},
      {L"\"quoted\" \\ back\tslash\n\x1f", "\"quoted\" \\ back\tslash\n\x1f"},
      {std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b", "a\xEF\xBF\xBD" "b"},
      {L"", ""},
  };
  for (const Case& c : cases) ASSERT_TRUE(stand_in::post_message(L"https://pos.example.test/", c.posted));
  // One message per post, the empty one included, in the order they were posted.
  ASSERT_EQ(messages.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(messages[i], cases[i].received) << i;
}

// Were the own origin not intercepted, its requests would go to the network: the web view is
// not made.
TEST_F(WebviewHostTest, AFilterThatCannotBeRegisteredFailsTheWebView) {
  // In this mode the fake runtime refuses to register the resource filter.
  stand_in::set_mode(L"fake-filter-refused");
  int ready = 0;
  std::string failure;
  WebviewEvents events;
  events.ready = [&] { ++ready; };
  events.failed = [&](std::string reason) { failure = std::move(reason); };
  events.message = [](std::string, std::string) {};
  events.resource = [](std::string) { return ResourceAnswer{}; };
  WebviewHost host(window_->hwnd(), options(), events);
  host.start();
  // The result is not asserted, so a timeout still falls through to the expectations below, which
  // report what did happen.
  run_until(*loop_, [&] { return !failure.empty(); });
  EXPECT_NE(failure.find("cannot be intercepted"), std::string::npos) << failure;
  EXPECT_EQ(ready, 0);
  EXPECT_FALSE(host.ready());
  // No page is loaded once interception has failed.
  EXPECT_EQ(stand_in::journal().find(L"navigate"), std::wstring::npos) << stand_in::journal();
}

// A minimised window's web view stops rendering, and renders again once it is restored.
TEST_F(WebviewHostTest, HiddenWhileItsWindowIsMinimised) {
  stand_in::set_mode(L"fake");
  // `shown` can fire from `window.show()` before the host exists, so the callback checks for null.
  // The host is wired in only after it has been built.
  WebviewHost* target = nullptr;
  WindowOptions window_options;
  window_options.title = L"minimise test";
  WindowEvents window_events;
  window_events.shown = [&](bool visible) {
    if (target) target->set_visible(visible);
  };
  auto made = Window::create(window_options, window_events);
  ASSERT_TRUE(made.ok());
  Window& window = *made.value();
  window.show();
  bool ready = false;
  WebviewEvents events;
  events.ready = [&] { ready = true; };
  events.message = [](std::string, std::string) {};
  events.resource = [](std::string) { return ResourceAnswer{}; };
  WebviewHost host(window.hwnd(), options(), events);
  target = &host;
  host.start();
  ASSERT_TRUE(run_until(*loop_, [&] { return ready; }));
  // Cleared once the host is ready, so only visibility changes from the minimise and the restore
  // remain.
  stand_in::clear_journal();
  ShowWindow(window.hwnd(), SW_MINIMIZE);
  // Waits at most two seconds for the window to become iconic. The result is not asserted; the
  // journal checks below decide.
  run_until(*loop_, [&] { return IsIconic(window.hwnd()) != 0; }, 2000);
  ShowWindow(window.hwnd(), SW_RESTORE);
  run_until(*loop_, [&] { return IsIconic(window.hwnd()) == 0; }, 2000);
  const auto lines = stand_in::journal_lines();
  const std::size_t hidden = position(lines, L"visible 0");
  const std::size_t shown = position(lines, L"visible 1");
  EXPECT_LT(hidden, lines.size()) << stand_in::journal();
  EXPECT_LT(shown, lines.size()) << stand_in::journal();
  // Hidden first, then shown again, in that order.
  EXPECT_LT(hidden, shown) << stand_in::journal();
  // `host` is destroyed before the window in `made`. Clearing `target` keeps any later `shown`
  // event from reaching the destroyed host.
  target = nullptr;
}

TEST_F(WebviewHostTest, UnsubscribesAndClosesWhenDestroyed) {
  stand_in::set_mode(L"fake");
  bool ready = false;
  WebviewEvents events;
  events.ready = [&] { ready = true; };
  events.message = [](std::string, std::string) {};
  events.resource = [](std::string) { return ResourceAnswer{}; };
  auto host = std::make_unique<WebviewHost>(window_->hwnd(), options(), events);
  host->start();
  ASSERT_TRUE(run_until(*loop_, [&] { return ready; }));
  // Destroying the host is what must unsubscribe both handlers and close the controller.
  host.reset();
  const auto lines = stand_in::journal_lines();
  EXPECT_LT(position(lines, L"unsubscribe WebMessageReceived 34"), lines.size());
  EXPECT_LT(position(lines, L"unsubscribe WebResourceRequested 55"), lines.size());
  EXPECT_LT(position(lines, L"close"), lines.size());
  // After the close, a message posted to the web view reaches no handler.
  EXPECT_FALSE(stand_in::post_message(L"https://pos.example.test/", L"late"));
}

TEST_F(WebviewHostTest, ReportsEveryWayTheWebViewCannotBeMade) {
  // In the "missing" mode the host also reports a failure here; the runtime check and the dialog
  // are handled outside the host. Each mode must report exactly one failure, and never ready.
  for (const wchar_t* mode : {L"missing", L"broken", L"fails-later"}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::string(mode, mode + wcslen(mode)));
    stand_in::set_mode(mode);
    int ready = 0, failed = 0;
    WebviewEvents events;
    events.ready = [&] { ++ready; };
    events.failed = [&](std::string reason) {
      ++failed;
      EXPECT_NE(reason.find("environment"), std::string::npos) << reason;
    };
    WebviewHost host(window_->hwnd(), options(), events);
    host.start();
    run_until(
        *loop_, [&] { return failed > 0; }, 3000);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(host.ready());
  }
}

// Each completion must check that its host still exists. A completion that arrives for a destroyed
// host must release what it got, and call no event.
TEST_F(WebviewHostTest, LateCompletionsAfterTheHostIsGoneAreIgnored) {
  stand_in::set_mode(L"fake");
  int events_seen = 0;
  WebviewEvents events;
  events.ready = [&] { ++events_seen; };
  events.failed = [&](std::string) { ++events_seen; };
  auto journal_has = [](const wchar_t* text) {
    return stand_in::journal().find(text) != std::wstring::npos;
  };

  // Gone before the environment arrives: no controller is asked for.
  auto host = std::make_unique<WebviewHost>(window_->hwnd(), options(), events);
  host->start();
  // Destroyed before the loop has run, so the environment's completion arrives after the host is
  // gone.
  host.reset();
  // The predicate is never true, so this runs the loop for the full 300 ms and lets any pending
  // completions run.
  run_until(
      *loop_, [] { return false; }, 300);
  EXPECT_FALSE(journal_has(L"controller")) << stand_in::journal();

  // Gone while the controller is on its way: the controller that still arrives is closed.
  stand_in::clear_journal();
  host = std::make_unique<WebviewHost>(window_->hwnd(), options(), events);
  host->start();
  // Posted messages keep their order: this runs after the environment's completion, which asks
  // for the controller, and before the controller's.
  loop_->post([&] { host.reset(); });
  // The controller that arrives after the host is gone must be closed, not used.
  EXPECT_TRUE(run_until(*loop_, [&] { return journal_has(L"close"); })) << stand_in::journal();
  EXPECT_TRUE(journal_has(L"controller parent")) << stand_in::journal();
  EXPECT_FALSE(journal_has(L"navigate")) << stand_in::journal();
  // Neither host called `ready` or `failed`.
  EXPECT_EQ(events_seen, 0);
}

// "broken" mode gives a version but fails to make the environment, so the check passes on the
// version alone.
TEST(RuntimeCheck, FoundOnlyWhenTheLoaderGivesAVersion) {
  stand_in::set_mode(L"missing");
  EXPECT_FALSE(webview_runtime_found());
  stand_in::set_mode(L"broken");
  EXPECT_TRUE(webview_runtime_found());
  stand_in::set_mode(L"missing");
}

TEST(MissingRuntimeDialog, TextLinksTheDownloadPageByItsAddress) {
  // The address is wrapped in link markup, and blank lines separate the paragraphs. In the startup
  // test, the dialog's controls show the address as plain text.
  EXPECT_EQ(missing_runtime_text(),
            L"Could not find the WebView2 Runtime.\n"
            L"\n"
            L"Make sure it is installed or download it from "
            L"<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
            L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n"
            L"\n"
            L"You may have it installed on another user account, but it is not available for "
            L"this one.\n");
}

TEST(Icon, KeepsStraightAlphaAndSwapsToBgra) {
  // Four pixels: opaque red, half-transparent green, transparent blue, opaque white.
  const std::vector<std::uint8_t> rgba = {255, 0, 0,   255, 0,   255, 0,   128,
                                          0,   0, 255, 0,   255, 255, 255, 255};
  HICON icon = make_icon(2, 2, rgba);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = 2;
  // A negative height asks for a top-down bitmap, so the rows come back in the same order as
  // `rgba`.
  bmi.bmiHeader.biHeight = -2;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  std::uint8_t bgra[16] = {};
  HDC dc = GetDC(nullptr);
  ASSERT_EQ(GetDIBits(dc, info.hbmColor, 0, 2, bgra, &bmi, DIB_RGB_COLORS), 2);
  ReleaseDC(nullptr, dc);
  // Red and blue are swapped in each pixel, and alpha is left as it was, not multiplied in. The
  // half-transparent green stays 0,255,0,128, where premultiplying would give 0,128,0,128. The
  // transparent blue keeps 255 in its blue byte.
  const std::uint8_t expected[16] = {0,   0, 255, 255, 0,   255, 0,   128,
                                     255, 0, 0,   0,   255, 255, 255, 255};
  EXPECT_TRUE(std::equal(bgra, bgra + 16, expected));
  // `GetIconInfo` creates both bitmaps, and the caller must delete them.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);

  // Four pixels need 16 bytes, and 12 are given.
  EXPECT_EQ(make_icon(2, 2, std::span(rgba).first(12)), nullptr);  // short pixel data
  EXPECT_EQ(make_icon(0, 0, {}), nullptr);
}

// Only an event loop; each window test makes its own window.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    auto made = EventLoop::create();
    ASSERT_TRUE(made.ok());
    loop_ = std::move(made).value();
  }
  std::unique_ptr<EventLoop> loop_;
};

TEST_F(WindowTest, InnerSizeAndLimitsAreLogicalPixelsAtTheWindowsDpi) {
  WindowOptions options;
  options.title = L"Zentrova \u00e9";
  options.width = 1280;
  options.height = 800;
  options.min_width = 1024;
  options.min_height = 640;
  options.visible = false;
  auto made = Window::create(options, {});
  ASSERT_TRUE(made.ok()) << made.error().message;
  Window& window = *made.value();
  const unsigned dpi = window.dpi();
  const RECT client = window.client_rect();
  // The sizes given are logical pixels. At 144 dpi, `MulDiv(1280, 144, 96)` gives a client width
  // of 1920.
  EXPECT_EQ(client.right - client.left, MulDiv(1280, static_cast<int>(dpi), 96));
  EXPECT_EQ(client.bottom - client.top, MulDiv(800, static_cast<int>(dpi), 96));
  EXPECT_EQ(window.title(), L"Zentrova \u00e9");

  // The smallest outer size the system may give is the one whose inner area is 1024 x 640.
  MINMAXINFO info{};
  // Preset to a large value, so an unchanged value after the message shows that no upper limit was
  // set.
  info.ptMaxTrackSize = {100000, 100000};
  SendMessageW(window.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT outer{}, inner{};
  GetWindowRect(window.hwnd(), &outer);
  GetClientRect(window.hwnd(), &inner);
  // The frame is the outer size minus the client size. At 96 dpi, with 16 pixels of frame, the
  // minimum width is 1024 + 16 = 1040.
  const LONG frame_x = (outer.right - outer.left) - inner.right;
  const LONG frame_y = (outer.bottom - outer.top) - inner.bottom;
  EXPECT_EQ(info.ptMinTrackSize.x, MulDiv(1024, static_cast<int>(dpi), 96) + frame_x);
  EXPECT_EQ(info.ptMinTrackSize.y, MulDiv(640, static_cast<int>(dpi), 96) + frame_y);
  EXPECT_EQ(info.ptMaxTrackSize.x, 100000);  // no upper limit was set

  const LONG_PTR style = GetWindowLongPtrW(window.hwnd(), GWL_STYLE);
  for (LONG_PTR bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX})
    EXPECT_EQ(style & bit, bit);
  EXPECT_TRUE(GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

// The frame follows the system's light or dark setting for applications, as far as the system
// answers the window attribute.
TEST_F(WindowTest, FrameFollowsTheSystemsDarkSetting) {
  const wchar_t* personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  // The current value is saved so the user's setting can be put back after the test.
  DWORD before = 1, size = sizeof before;
  const bool had = RegGetValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme",
                                RRF_RT_REG_DWORD, nullptr, &before, &size) == ERROR_SUCCESS;
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // Looked up at run time, since the library or the function may be absent. Without it, `answered`
  // stays false.
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  const auto set_attribute = dwm ? reinterpret_cast<SetAttribute>(reinterpret_cast<void*>(
                                       GetProcAddress(dwm, "DwmSetWindowAttribute")))
                                 : nullptr;
  // Dark first, then light, with a new window for each setting.
  for (DWORD light : {0u, 1u}) {
    SCOPED_TRACE(light ? "light" : "dark");
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD,
                              &light, sizeof light),
              ERROR_SUCCESS);
    EXPECT_EQ(system_prefers_dark(), light == 0);
    WindowOptions options;
    options.visible = false;
    auto made = Window::create(options, {});
    ASSERT_TRUE(made.ok());
    // Whether this system takes the attribute at all.
    const BOOL value = light == 0;
    // The test sets the same attribute on the window itself, to find out whether this system
    // accepts it. A dark frame is expected only when dark mode is on and the attribute was
    // accepted.
    const bool answered =
        set_attribute && SUCCEEDED(set_attribute(made.value()->hwnd(), 20, &value, sizeof value));
    EXPECT_EQ(made.value()->dark_frame(), light == 0 && answered);
    if (!answered) std::printf("this system does not take the dark-frame attribute\n");
  }
  // Restores the saved value, or removes the value again if there was none before.
  if (had)
    RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &before,
                    sizeof before);
  else
    RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
}

TEST_F(WindowTest, ShowsMaximizedAndTellsOfItsDestruction) {
  WindowOptions options;
  options.title = L"maximized";
  options.maximized = true;
  int destroyed = 0;
  WindowEvents events;
  events.destroyed = [&] { ++destroyed; };
  auto made = Window::create(options, events);
  ASSERT_TRUE(made.ok());
  Window& window = *made.value();
  // Even with `maximized` set, the window stays hidden until `show()`.
  EXPECT_FALSE(IsWindowVisible(window.hwnd()));  // hidden until shown
  window.show();
  EXPECT_TRUE(IsWindowVisible(window.hwnd()));
  EXPECT_TRUE(IsZoomed(window.hwnd()));
  // The user's close request destroys it.
  SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
  // The window is destroyed, and `destroyed` is called once, within the `SendMessageW` call.
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(window.alive());
}

TEST_F(WindowTest, PostedTasksRunInOrderFromAnyThread) {
  std::vector<int> order;
  // The other thread posts three empty tasks, and the test waits for it, so those tasks are queued
  // ahead of the numbered ones.
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* loop = static_cast<EventLoop*>(p);
        for (int i = 0; i < 3; ++i) loop->post([] {});
        return 0;
      },
      loop_.get(), 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  for (int i = 0; i < 100; ++i) loop_->post([&order, i] { order.push_back(i); });
  // Posted last, so `run()` returns only after all 100 numbered tasks have run.
  loop_->post([this] { loop_->quit(); });
  loop_->run();
  ASSERT_EQ(order.size(), 100u);
  // Tasks run in the order they were posted, first in, first out.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(WindowTest, AnErrorInATaskLeavesTheLoopAfterThatTask) {
  bool later_ran = false;
  // The exception leaves `run()`, so the task posted after it never runs.
  loop_->post([] { throw std::runtime_error("fatal in a handler"); });
  loop_->post([&] { later_ran = true; });
  try {
    loop_->run();
    ADD_FAILURE() << "the loop ended without the error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "fatal in a handler");
  }
  EXPECT_FALSE(later_ran);
}

}  // namespace
}  // namespace shell::win

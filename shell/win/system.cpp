#include "system.h"

#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "com.h"

namespace shell::win {
namespace {

HRESULT CALLBACK dialog_callback(HWND, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    // Only our one link exists; its address is opened, not whatever the control reports.
    ShellExecuteW(nullptr, nullptr, runtime_download_url, nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;  // the dialog stays open
}

}  // namespace

bool webview_runtime_found() {
  CoTaskString version;
  const HRESULT hr = GetAvailableCoreWebView2BrowserVersionString(nullptr, version.put());
  return SUCCEEDED(hr) && version.get() != nullptr;
}

std::wstring missing_runtime_text() {
  const std::wstring url = runtime_download_url;
  return L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it "
         L"from <A HREF=\"" +
         url + L"\">" + url +
         L"</A>\n\nYou may have it installed on another user account, but it is not available "
         L"for this one.\n";
}

void show_missing_runtime_dialog() {
  const std::wstring text = missing_runtime_text();
  // Looked up at run time: without the version 6 common controls the export is missing, and a
  // load-time import would keep the program from starting at all.
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  auto task_dialog = comctl ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
                                  GetProcAddress(comctl, "TaskDialogIndirect")))
                            : nullptr;
  HRESULT shown = E_NOTIMPL;
  if (task_dialog) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = &dialog_callback;
    int button = 0;
    shown = task_dialog(&config, &button, nullptr, nullptr);
  }
  if (FAILED(shown)) {
    // The same words with the address as plain text.
    const std::wstring url = runtime_download_url;
    std::wstring plain = text;
    const std::wstring link = L"<A HREF=\"" + url + L"\">" + url + L"</A>";
    plain.replace(plain.find(link), link.size(), url);
    MessageBoxW(nullptr, plain.c_str(), L"Error", MB_OK | MB_ICONERROR);
  }
  if (comctl) FreeLibrary(comctl);
}

}  // namespace shell::win

#pragma once
// The web-view runtime's presence, and the dialog shown when it is missing.

#include <string>

namespace shell::win {

// Asks the loader for the installed runtime's version: found when it answers with a version.
bool webview_runtime_found();

inline constexpr wchar_t runtime_download_url[] =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The dialog's text, with the download address as a link whose shown text is the address.
std::wstring missing_runtime_text();

// Shows the missing-runtime dialog with no owner window and returns when it is closed.
void show_missing_runtime_dialog();

}  // namespace shell::win

#pragma once
// Page scripts that belong to the shell and its logging extension, as constant texts.

#include <string_view>

namespace shell {

// Builds the page-script interface and publishes it as the global object of the page.
std::string_view interface_script();
// Attaches the logging extension's interface to the global object, when it exists.
std::string_view logging_extension_script();

}  // namespace shell

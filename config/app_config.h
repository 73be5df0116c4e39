#pragma once
// The application's configuration literals: identity, the one window, build and packaging data.
// Every value is a literal; the identity comes from the build definition (config/product.h). The
// three texts that are parsed (window address, development address, version) are fields so that
// tests can hand the context builder bad ones.

#include <string>
#include <string_view>

#include "config/capability.h"
#include "config/product.h"

namespace zentrova {

inline constexpr std::string_view product_name = product::name;
inline constexpr std::string_view app_version = product::version;
inline constexpr std::string_view app_identifier = product::identifier;
inline constexpr std::string_view package_authors = "you";
inline constexpr std::string_view package_description = "A shell app";
inline constexpr std::string_view package_internal_name = "app";
inline constexpr std::string_view frontend_dist = "../desktop-dist";

struct ContextLiterals {
  std::string window_url = std::string("https://") + ZENTROVA_VENDOR_HOST + "/";
  std::string dev_url = std::string("https://") + ZENTROVA_VENDOR_HOST + "/";
  std::string version = std::string(app_version);
  CapabilityLiterals capability;
};

}  // namespace zentrova

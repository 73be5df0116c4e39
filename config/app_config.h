#pragma once
// The application's configuration literals: identity, the one window, build and packaging data.
// Every value is a literal; the three texts that are parsed (window address, development address,
// version) are fields so that tests can hand the context builder bad ones.

#include <string>
#include <string_view>

#include "config/capability.h"

namespace zentrova {

inline constexpr std::string_view product_name = "Zentrova";
inline constexpr std::string_view app_version = "1.0.3";
inline constexpr std::string_view app_identifier = "com.zentrova.pos";
inline constexpr std::string_view package_authors = "you";
inline constexpr std::string_view package_description = "A shell app";
inline constexpr std::string_view package_crate_name = "app";
inline constexpr std::string_view frontend_dist = "../desktop-dist";

struct ContextLiterals {
  std::string window_url = std::string("https://") + ZENTROVA_VENDOR_HOST + "/";
  std::string dev_url = std::string("https://") + ZENTROVA_VENDOR_HOST + "/";
  std::string version = std::string(app_version);
  CapabilityLiterals capability;
};

}  // namespace zentrova

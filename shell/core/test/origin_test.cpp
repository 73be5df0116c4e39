#include "core/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::detail::decide_origin;

enum class Kind { local, remote, unreadable };

TEST(Origin, DecisionTable) {
  struct Case {
    const char* address;
    Kind kind;
  };
  for (const Case& c : std::vector<Case>{
           {"http://zentrova.localhost/", Kind::local},
           {"https://zentrova.localhost/index.html?a#b", Kind::local},
           {"http://zentrova.localhost:8080/x", Kind::local},
           {"http://ZENTROVA.LocalHost/", Kind::local},  // the parser lowers the host
           {"http://zentrova.localhost./", Kind::remote},
           {"http://evil.zentrova.localhost/", Kind::remote},
           {"http://zentrova.localhost.evil.example/", Kind::remote},
           {"http://zentrova-localhost/", Kind::remote},
           {"ftp://zentrova.localhost/", Kind::remote},
           {"ws://zentrova.localhost/", Kind::remote},
           {"zentrova://localhost/", Kind::remote},  // the GTK scheme, before it is presented
           {"http://127.0.0.1/", Kind::remote},
           {"http://[::1]/", Kind::remote},
           {"http://localhost/", Kind::remote},
           {"https://pos.zentrova.example/", Kind::remote},
           {"about:blank", Kind::remote},
           {"", Kind::unreadable},
           {"not an address", Kind::unreadable},
       }) {
    const auto origin = decide_origin(c.address);
    const Kind kind = !origin                                               ? Kind::unreadable
                      : std::holds_alternative<shell::LocalOrigin>(*origin) ? Kind::local
                                                                            : Kind::remote;
    EXPECT_EQ(kind, c.kind) << c.address;
  }
}

TEST(Origin, RemoteKeepsTheWholeAddress) {
  const auto origin = decide_origin("https://Pos.Zentrova.Example:443/a/b?q=1#frag");
  ASSERT_TRUE(origin && std::holds_alternative<shell::RemoteOrigin>(*origin));
  EXPECT_EQ(std::get<shell::RemoteOrigin>(*origin).address.href(),
            "https://pos.zentrova.example/a/b?q=1#frag");
}

TEST(Origin, LocalSchemeIsPresentedAsTheOwnHttpOrigin) {
  using shell::detail::present_local_scheme;
  using shell::detail::to_local_scheme;
  struct Case {
    const char* scheme_address;
    const char* presented;
  };
  for (const Case& c : std::vector<Case>{
           {"zentrova://localhost/", "http://zentrova.localhost/"},
           {"zentrova://localhost", "http://zentrova.localhost/"},
           {"zentrova://localhost/a/b.html?x=1#y", "http://zentrova.localhost/a/b.html?x=1#y"},
           {"zentrova://localhost?x", "http://zentrova.localhost?x"},
       }) {
    EXPECT_EQ(present_local_scheme(c.scheme_address), c.presented) << c.scheme_address;
  }
  // Anything else keeps its own address, and so its own origin.
  for (const char* other :
       {"zentrova://localhost.evil/", "zentrova://localhost@evil/", "zentrova://localhost:80/",
        "zentrova://other/", "https://a.example/", "ZENTROVA://localhost/"}) {
    EXPECT_EQ(present_local_scheme(other), other);
  }
  EXPECT_EQ(to_local_scheme("http://zentrova.localhost/index.html"),
            "zentrova://localhost/index.html");
  EXPECT_EQ(to_local_scheme("https://zentrova.localhost"), "zentrova://localhost/");
  EXPECT_EQ(to_local_scheme("https://pos.zentrova.example/"), "https://pos.zentrova.example/");
  EXPECT_EQ(to_local_scheme("http://zentrova.localhost.evil/"), "http://zentrova.localhost.evil/");
  EXPECT_EQ(shell::detail::local_url("index.html"), "http://zentrova.localhost/index.html");
}

}  // namespace

/*
 * Checks decide_origin and asset_url. An address counts as local only when its scheme, host and
 * port exactly match one of the served origins, after lowering case and dropping a default port.
 * Any other parseable address is remote, and unparseable text gives no origin. Addresses built by
 * asset_url must classify as local under their own origin.
 */
#include "core/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::detail::AssetOrigin;
using shell::detail::decide_origin;

enum class Kind { local, remote, unreadable };

// Folds the optional origin into three kinds so each table row can state its expectation. An empty
// optional means the text could not be parsed.
Kind kind_of(std::string_view address, const std::vector<AssetOrigin>& served) {
  const auto origin = decide_origin(address, served);
  return !origin                                               ? Kind::unreadable
         : std::holds_alternative<shell::LocalOrigin>(*origin) ? Kind::local
                                                               : Kind::remote;
}

// The origins each backend answers from the assets: interception of the http(s) host, or a URI
// scheme of the engine's own.
const std::vector<AssetOrigin> intercepted = {{"http", "zentrova.localhost"},
                                              {"https", "zentrova.localhost"}};
// Served only under its own scheme, so addresses on the http(s) host are remote for this list.
const std::vector<AssetOrigin> own_scheme = {{"zentrova", "localhost"}};

TEST(Origin, OnlyTheServedOriginsAreLocal) {
  // Short aliases keep the rows of the table aligned.
  constexpr Kind L = Kind::local, R = Kind::remote, U = Kind::unreadable;
  struct Case {
    const char* address;
    // Each row gives the kind under both served lists, since an address local for one backend is
    // remote for the other.
    Kind with_interception, with_own_scheme;
  };
  // A trailing dot, a subdomain, a host used as a prefix, a wrong scheme and any non-default port
  // all count as remote. Port 443 is only default for https, so it makes an http address remote.
  for (const Case& c : std::vector<Case>{
           {"http://zentrova.localhost/", L, R},
           {"https://zentrova.localhost/index.html?a#b", L, R},
           {"http://ZENTROVA.LocalHost/", L, R},  // the parser lowers the host
           {"http://zentrova.localhost:80/", L, R},  // the default port is no port
           {"https://zentrova.localhost:443/", L, R},
           // Another port is another origin, served by whoever listens there.
           {"http://zentrova.localhost:18777/", R, R},
           {"https://zentrova.localhost:8443/x", R, R},
           {"http://zentrova.localhost:443/", R, R},
           {"http://zentrova.localhost./", R, R},
           {"http://evil.zentrova.localhost/", R, R},
           {"http://zentrova.localhost.evil.example/", R, R},
           {"http://zentrova-localhost/", R, R},
           {"ftp://zentrova.localhost/", R, R},
           {"ws://zentrova.localhost/", R, R},
           {"zentrova://localhost/", R, L},
           {"zentrova://localhost/a/b.html?x=1#y", R, L},
           {"zentrova://localhost", R, L},
           {"ZENTROVA://localhost/", R, L},  // schemes are lowered too
           {"zentrova://localhost:80/", R, R},
           {"zentrova://localhost.evil/", R, R},
           {"zentrova://other/", R, R},
           {"zentrova:/localhost/", R, R},
           {"zentrova:localhost", R, R},
           {"http://127.0.0.1/", R, R},
           {"http://[::1]/", R, R},
           {"http://localhost/", R, R},
           {"https://pos.zentrova.example/", R, R},
           {"about:blank", R, R},
           {"", U, U},
           {"not an address", U, U},
       }) {
    EXPECT_EQ(kind_of(c.address, intercepted), c.with_interception) << c.address;
    EXPECT_EQ(kind_of(c.address, own_scheme), c.with_own_scheme) << c.address;
  }
  // With no served origins nothing is local, not even the asset host.
  EXPECT_EQ(kind_of("http://zentrova.localhost/", {}), R);
}

TEST(Origin, RemoteKeepsTheWholeAddress) {
  // A remote origin keeps the parsed address. Its href shows the host lowered and the default port
  // 443 dropped, while path, query and fragment stay.
  const auto origin = decide_origin("https://Pos.Zentrova.Example:443/a/b?q=1#frag", intercepted);
  ASSERT_TRUE(origin && std::holds_alternative<shell::RemoteOrigin>(*origin));
  EXPECT_EQ(std::get<shell::RemoteOrigin>(*origin).address.href(),
            "https://pos.zentrova.example/a/b?q=1#frag");
}

// The shell's own pages are loaded where the backend serves them, and count as local there.
TEST(Origin, AssetAddressesAreOnTheServedOrigin) {
  using shell::detail::asset_url;
  // Paths with and without a leading slash, empty, and with a query and fragment must all land on
  // the served origin.
  for (const AssetOrigin& origin : {intercepted[0], own_scheme[0]}) {
    for (const char* path : {"index.html", "/index.html", "", "a/b.html?x#y"}) {
      const std::string address = asset_url(origin, path);
      EXPECT_EQ(kind_of(address, {origin}), Kind::local) << address;
    }
  }
  // A leading slash on the path is optional; both forms give one slash after the host.
  EXPECT_EQ(asset_url(own_scheme[0], "index.html"), "zentrova://localhost/index.html");
  EXPECT_EQ(asset_url(intercepted[0], "/index.html"), "http://zentrova.localhost/index.html");
}

}  // namespace

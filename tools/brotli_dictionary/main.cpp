// brotli_dictionary OUTPUT.cpp
//
// Writes the Brotli static dictionary and the word transforms, taken from the
// build host's libbrotlicommon, as C++ data for platform/brotli. The data is
// checked on the way: the word counts per length must be those of the format,
// and every transform, applied the decoder's way, must give what the
// library's own transform function gives.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary.h"
#include "transform.h"

// What libbrotlicommon 1.0 hands out; the checks in main() catch a different
// layout before any data is written.
extern "C" {
struct HostDictionary {
  std::uint8_t size_bits_by_length[32];
  std::uint32_t offsets_by_length[32];
  std::size_t data_size;
  const std::uint8_t* data;
};
struct HostTransforms {
  std::uint16_t prefix_suffix_size;
  const std::uint8_t* prefix_suffix;  // strings, each preceded by its length
  const std::uint16_t* prefix_suffix_map;
  std::uint32_t num_transforms;
  const std::uint8_t* triplets;  // prefix id, type, suffix id
  const std::uint8_t* params;
  std::int16_t cut_off[10];
};
const HostDictionary* BrotliGetDictionary();
const HostTransforms* BrotliGetTransforms();
int BrotliTransformDictionaryWord(std::uint8_t* dst, const std::uint8_t* word, int len,
                                  const HostTransforms* transforms, int transform_idx);
}

namespace {

using brotli::detail::Transform;
using brotli::detail::TransformKind;

int fail(const std::string& message) {
  std::fprintf(stderr, "brotli_dictionary: %s\n", message.c_str());
  return 1;
}

std::string_view affix(const HostTransforms& t, unsigned id) {
  const std::uint8_t* p = t.prefix_suffix + t.prefix_suffix_map[id];
  return {reinterpret_cast<const char*>(p + 1), p[0]};
}

// The host's type codes: identity, omit last 1..9, upper-case first,
// upper-case all, omit first 1..9.
bool kind_of(std::uint8_t type, TransformKind& kind, std::uint8_t& count) {
  count = 0;
  if (type == 0) {
    kind = TransformKind::identity;
  } else if (type <= 9) {
    kind = TransformKind::omit_last;
    count = type;
  } else if (type == 10) {
    kind = TransformKind::uppercase_first;
  } else if (type == 11) {
    kind = TransformKind::uppercase_all;
  } else if (type <= 20) {
    kind = TransformKind::omit_first;
    count = static_cast<std::uint8_t>(type - 11);
  } else {
    return false;
  }
  return true;
}

const char* kind_name(TransformKind kind) {
  switch (kind) {
    case TransformKind::identity:
      return "identity";
    case TransformKind::omit_last:
      return "omit_last";
    case TransformKind::omit_first:
      return "omit_first";
    case TransformKind::uppercase_first:
      return "uppercase_first";
    case TransformKind::uppercase_all:
      return "uppercase_all";
  }
  return "identity";
}

std::string quoted(std::string_view s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      r += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      r += buf;
    }
  }
  return r + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  namespace d = brotli::detail;
  if (argc != 2) return fail("usage: brotli_dictionary OUTPUT.cpp");

  const HostDictionary* dict = BrotliGetDictionary();
  if (dict == nullptr || dict->data == nullptr || dict->data_size != d::dictionary_size) {
    return fail("the host's dictionary is not the format's 122,784 bytes");
  }
  for (std::size_t len = d::min_word_length; len <= d::max_word_length; ++len) {
    if (dict->size_bits_by_length[len] != d::dictionary_size_bits[len] ||
        dict->offsets_by_length[len] != d::dictionary_offsets[len]) {
      return fail("the host's dictionary layout differs at length " + std::to_string(len));
    }
  }

  const HostTransforms* host = BrotliGetTransforms();
  if (host == nullptr || host->num_transforms != d::transform_count) {
    return fail("the host does not have the format's 121 transforms");
  }
  std::vector<Transform> table;
  for (unsigned i = 0; i < d::transform_count; ++i) {
    Transform t{affix(*host, host->triplets[3 * i]), TransformKind::identity, 0,
                affix(*host, host->triplets[3 * i + 2])};
    if (!kind_of(host->triplets[3 * i + 1], t.kind, t.count)) {
      return fail("transform " + std::to_string(i) + " is of a kind the format lacks");
    }
    if (t.prefix.size() + t.suffix.size() + d::max_word_length > d::max_transformed_length) {
      return fail("transform " + std::to_string(i) + " is longer than the decoder allows");
    }
    table.push_back(t);
  }

  // Every transform on words of several shapes, against the host.
  const std::string_view samples[] = {"abcdefghijklmnopqrstuvwx",
                                      "time",
                                      "Hello",
                                      "zz",
                                      "\xc3\xa9t\xc3\xa9 \xc3\xa0 la",
                                      "\xe2\x80\xa6"
                                      "ab\xe2\x80\xa6",
                                      "a\xc3\xa9",
                                      "\xc3"};
  for (unsigned i = 0; i < d::transform_count; ++i) {
    for (std::string_view w : samples) {
      const auto* word = reinterpret_cast<const std::uint8_t*>(w.data());
      const int len = static_cast<int>(w.size());
      std::uint8_t ours[d::max_transformed_length + 16];
      std::uint8_t theirs[d::max_transformed_length + 16];
      const std::size_t n = d::apply_transform(table[i], word, w.size(), ours);
      const int m = BrotliTransformDictionaryWord(theirs, word, len, host, static_cast<int>(i));
      if (m < 0 || n != static_cast<std::size_t>(m) || std::memcmp(ours, theirs, n) != 0) {
        return fail("transform " + std::to_string(i) + " disagrees with the host on \"" +
                    std::string(w) + "\"");
      }
    }
  }

  std::string out =
      "// Generated by tools/brotli_dictionary from the build host's libbrotlicommon.\n"
      "// Do not edit.\n\n"
      "#include \"dictionary.h\"\n\n"
      "namespace brotli::detail {\n\n"
      "const std::uint8_t dictionary[dictionary_size] = {\n";
  for (std::size_t i = 0; i < d::dictionary_size; ++i) {
    out += std::to_string(dict->data[i]);
    out += (i % 24 == 23) ? ",\n" : ",";
  }
  out += "};\n\nconst Transform transforms[transform_count] = {\n";
  for (const Transform& t : table) {
    out += "    {" + quoted(t.prefix) + ", TransformKind::" + kind_name(t.kind) + ", " +
           std::to_string(t.count) + ", " + quoted(t.suffix) + "},\n";
  }
  out += "};\n\n}  // namespace brotli::detail\n";

  // Written through a temporary file so a failed run leaves no half file.
  const std::string path = argv[1];
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return fail("cannot write " + temp);
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !written) return fail("cannot write " + temp);
  if (std::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot write " + path);
  return 0;
}

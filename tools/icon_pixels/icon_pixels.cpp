// Decodes an 8-bit RGBA PNG (the window icon) into raw pixels and writes them as a C++ array:
//   icon_pixels <in.png> <out.cpp> <symbol>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "icon_pixels: %s\n", why.c_str());
  std::exit(1);
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: icon_pixels <in.png> <out.cpp> <symbol>");
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), {});
  if (file.size() < 8 || file[0] != 0x89 || file[1] != 'P') fail("not a PNG file");
  std::uint32_t width = 0, height = 0;
  std::vector<unsigned char> idat;
  for (std::size_t pos = 8; pos + 12 <= file.size();) {
    const std::uint32_t len = be32(&file[pos]);
    const std::string kind(reinterpret_cast<const char*>(&file[pos + 4]), 4);
    if (pos + 12 + len > file.size()) fail("truncated chunk");
    const unsigned char* data = &file[pos + 8];
    if (kind == "IHDR") {
      width = be32(data);
      height = be32(data + 4);
      if (data[8] != 8 || data[9] != 6 || data[12] != 0) fail("not 8-bit RGBA, non-interlaced");
    } else if (kind == "IDAT") {
      idat.insert(idat.end(), data, data + len);
    }
    pos += 12 + len;
  }
  const std::size_t stride = std::size_t{width} * 4;
  std::vector<unsigned char> raw((stride + 1) * height);
  uLongf raw_len = raw.size();
  if (uncompress(raw.data(), &raw_len, idat.data(), idat.size()) != Z_OK || raw_len != raw.size())
    fail("bad image data");
  std::vector<unsigned char> px(stride * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* src = &raw[y * (stride + 1) + 1];
    unsigned char* row = &px[y * stride];
    const unsigned char* up = y ? &px[(y - 1) * stride] : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= 4 ? row[x - 4] : 0, b = up ? up[x] : 0, c = (up && x >= 4) ? up[x - 4] : 0;
      int v = src[x];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: fail("bad filter");
      }
      row[x] = static_cast<unsigned char>(v);
    }
  }
  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << " by icon_pixels; do not edit.\n#include <cstdint>\n"
      << "extern const std::uint32_t " << argv[3] << "_width = " << width << ";\n"
      << "extern const std::uint32_t " << argv[3] << "_height = " << height << ";\n"
      << "extern const std::uint8_t " << argv[3] << "[" << px.size() << "] = {";
  for (std::size_t i = 0; i < px.size(); ++i) out << (i % 16 ? "" : "\n") << int{px[i]} << ",";
  out << "\n};\n";
  return out ? 0 : 1;
}

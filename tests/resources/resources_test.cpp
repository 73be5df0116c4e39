// The built executable's resources and image headers, read the way the system reads them
// (resource and version functions) and, where those cannot tell, from the file itself: the
// directory order, the two manifests that share one identifier, the PE optional header and the
// import table.
#include <gtest/gtest.h>
#include <windows.h>
#include <winver.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// 1033 is the language identifier for English (United States).
constexpr WORD kEnglishUs = 1033;
// The numbers of RT_ICON, RT_GROUP_ICON, RT_VERSION and RT_MANIFEST.
constexpr int kIcon = 3, kIconGroup = 14, kVersion = 16, kManifest = 24;
// Pixel sizes of icons 1 to 6 in order. An icon directory entry writes 256 as 0, because it stores
// each size in one byte.
constexpr unsigned kIconSizes[] = {32, 16, 24, 48, 64, 256};

std::wstring windows_path(const char* unix_path) {
  // Maps to the Z: drive as in the icon test: each '/' becomes '\', and each char is widened
  // unchanged.
  std::wstring path = L"Z:";
  for (const char* p = unix_path; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

std::string read_file(const std::string& path) {
  // Opened at the end so that tellg gives the size. Unlike a silent empty read, it throws when the
  // file cannot be opened or fully read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + path);
  return bytes;
}

template <class T>
T read_at(const std::string& bytes, std::size_t offset) {
  // The bounds check is written as a subtraction, so offset + sizeof(T) cannot overflow. memcpy
  // reads the value whatever its alignment in the buffer.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
    throw std::runtime_error("read past the end at " + std::to_string(offset));
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Reads a big-endian 32-bit value, the byte order of PNG lengths and CRCs. It does no bounds
// check; callers check first.
std::uint32_t be32(const std::string& b, std::size_t at) {
  const auto u = [&](std::size_t i) {
    return std::uint32_t{static_cast<unsigned char>(b[at + i])};
  };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

// Computes the reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and inverting
// at the end, bit by bit. PNG uses this CRC over each chunk's type and data.
std::uint32_t crc32(const std::string& bytes, std::size_t from, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = from; i < from + length; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// type, identifier, language; -1 stands for a named entry (none is expected).
using ResourceKey = std::tuple<int, int, int>;

// The built executable as a file: headers, sections and the resource tree in directory order.
struct PeFile {
  // The whole file, into which every offset below points.
  std::string bytes;
  // Read as the 64-bit header layout, so only a PE32+ image parses correctly; the optional header
  // magic is checked by the image header test.
  IMAGE_NT_HEADERS64 nt{};
  std::vector<IMAGE_SECTION_HEADER> sections;

  explicit PeFile(const std::string& path) : bytes(read_file(path)) {
    const auto dos = read_at<IMAGE_DOS_HEADER>(bytes, 0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE) throw std::runtime_error("no MZ header");
    // The NT headers start at the offset held in the DOS header's e_lfanew field.
    nt = read_at<IMAGE_NT_HEADERS64>(bytes, dos.e_lfanew);
    if (nt.Signature != IMAGE_NT_SIGNATURE) throw std::runtime_error("no PE header");
    // The section table follows the optional header. Its start uses the size stated in the file
    // header, not sizeof, because that size comes from the file.
    const std::size_t first = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i)
      sections.push_back(
          read_at<IMAGE_SECTION_HEADER>(bytes, first + i * sizeof(IMAGE_SECTION_HEADER)));
  }

  // Finds the section whose stored bytes cover the address. For example, RVA 0x2010 in a section
  // at virtual address 0x2000 with raw data at 0x600 maps to file offset 0x610. An address past a
  // section's raw size throws.
  std::size_t offset_of(DWORD rva) const {
    for (const auto& s : sections)
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
        return rva - s.VirtualAddress + s.PointerToRawData;
    throw std::runtime_error("address outside every section: " + std::to_string(rva));
  }

  // A section's name; names longer than eight bytes are "/offset" into the string table that
  // follows the symbol table.
  std::string name_of(const IMAGE_SECTION_HEADER& s) const {
    const std::string short_name(reinterpret_cast<const char*>(s.Name),
                                 strnlen(reinterpret_cast<const char*>(s.Name), 8));
    if (short_name.empty() || short_name[0] != '/') return short_name;
    // The COFF string table follows symbol records of 18 bytes each. For a name "/4", the string
    // begins 4 bytes into that table.
    const std::size_t table = nt.FileHeader.PointerToSymbolTable +
                              std::size_t{nt.FileHeader.NumberOfSymbols} * 18;
    const std::size_t at = table + std::stoul(short_name.substr(1)), end = bytes.find('\0', at);
    if (end == std::string::npos) throw std::runtime_error("unterminated section name");
    return bytes.substr(at, end - at);
  }

  const IMAGE_SECTION_HEADER* section(std::string_view name) const {
    // Returns the first section with that name, or nullptr when no section has it.
    for (const auto& s : sections)
      if (name_of(s) == name) return &s;
    return nullptr;
  }

  std::string c_string_at(DWORD rva) const {
    // Converts the RVA to a file offset and reads up to the next NUL. It throws when no NUL
    // follows.
    const std::size_t at = offset_of(rva), end = bytes.find('\0', at);
    if (end == std::string::npos) throw std::runtime_error("unterminated name");
    return bytes.substr(at, end - at);
  }

  std::vector<std::string> imported_dlls() const {
    std::vector<std::string> names;
    const auto& dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Walks the import descriptors one by one until it reaches the entry whose Name is 0, which
    // ends the table.
    for (std::size_t at = offset_of(dir.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      const auto d = read_at<IMAGE_IMPORT_DESCRIPTOR>(bytes, at);
      if (d.Name == 0) break;
      names.push_back(c_string_at(d.Name));
    }
    return names;
  }

  struct Resource {
    // The key records the identifiers at the type, name and language levels; data holds the
    // resource's bytes.
    ResourceKey key;
    std::string data;
  };

  // Walks type, name and language levels in stored order.
  std::vector<Resource> resources() const {
    const DWORD root_rva =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    // All subdirectory and data-entry offsets in the tree count from this root, not from the file
    // start.
    const std::size_t root = offset_of(root_rva);
    std::vector<Resource> out;
    const auto entries = [&](std::size_t dir) {
      const auto d = read_at<IMAGE_RESOURCE_DIRECTORY>(bytes, dir);
      std::vector<std::pair<int, DWORD>> list;  // identifier, offset field
      // Each directory entry is 8 bytes: a name or identifier, then an offset. Named entries are
      // stored before identifier entries, and the loop reads both in stored order; a set high bit
      // on the name makes it -1.
      for (int i = 0; i < d.NumberOfNamedEntries + d.NumberOfIdEntries; ++i) {
        const std::size_t at = dir + sizeof(d) + i * 8;
        const auto name = read_at<DWORD>(bytes, at), target = read_at<DWORD>(bytes, at + 4);
        list.emplace_back(name & 0x80000000 ? -1 : static_cast<int>(name & 0xFFFF), target);
      }
      return list;
    };
    const auto subdirectory = [&](DWORD target) {
      // A set high bit marks a subdirectory. The remaining 31 bits are its offset from the root.
      if (!(target & 0x80000000)) throw std::runtime_error("leaf where a directory belongs");
      return root + (target & 0x7FFFFFFF);
    };
    for (const auto& [type, type_dir] : entries(root))
      for (const auto& [id, name_dir] : entries(subdirectory(type_dir)))
        for (const auto& [lang, leaf] : entries(subdirectory(name_dir))) {
          if (leaf & 0x80000000) throw std::runtime_error("directory where a leaf belongs");
          const auto data = read_at<IMAGE_RESOURCE_DATA_ENTRY>(bytes, root + leaf);
          // OffsetToData is an RVA, not an offset from the root, so it goes through offset_of.
          const std::size_t at = offset_of(data.OffsetToData);
          if (at + data.Size > bytes.size()) throw std::runtime_error("resource past the end");
          out.push_back({{type, id, lang}, bytes.substr(at, data.Size)});
        }
    return out;
  }
};

// Lists six icons, one icon group, the version and two manifests, which makes ten keys. Both
// manifests carry identifier 1, so that key appears twice on purpose.
std::vector<ResourceKey> expected_keys() {
  std::vector<ResourceKey> keys;
  for (int id = 1; id <= 6; ++id) keys.emplace_back(kIcon, id, kEnglishUs);
  keys.emplace_back(kIconGroup, 32512, kEnglishUs);
  keys.emplace_back(kVersion, 1, kEnglishUs);
  keys.emplace_back(kManifest, 1, kEnglishUs);
  keys.emplace_back(kManifest, 1, kEnglishUs);
  return keys;
}

class Resources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loaded once for the suite, as data only. SetUp fails each test if loading failed.
    module_ = LoadLibraryExW(windows_path(ZENTROVA_EXE).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot load " << ZENTROVA_EXE; }

  static std::string resource(int type, int id) {
    // Looks up the resource by type and identifier in English (United States) only. It throws when
    // none is found, and gtest reports the exception as a failed test.
    HRSRC found =
        FindResourceExW(module_, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), kEnglishUs);
    if (!found)
      throw std::runtime_error("no resource " + std::to_string(type) + "/" + std::to_string(id));
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) throw std::runtime_error("cannot load resource");
    return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
  }

  static inline HMODULE module_ = nullptr;
};

// --- the resource directory ---------------------------------------------------------------------

BOOL CALLBACK on_language(HMODULE, LPCWSTR type, LPCWSTR name, WORD lang, LONG_PTR param) {
  auto* keys = reinterpret_cast<std::vector<ResourceKey>*>(param);
  // A string type or name is recorded as -1, matching PeFile's convention so the two lists compare
  // directly.
  keys->emplace_back(
      IS_INTRESOURCE(type) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(type)) : -1,
      IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(name)) : -1, lang);
  return TRUE;
}

BOOL CALLBACK on_name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  // Both callbacks pass the same vector pointer down: types lead to names, which lead to
  // languages. Returning FALSE would stop the enumeration.
  return EnumResourceLanguagesW(module, type, name, on_language, param);
}

BOOL CALLBACK on_type(HMODULE module, LPWSTR type, LONG_PTR param) {
  return EnumResourceNamesW(module, type, on_name, param);
}

TEST_F(Resources, EnumeratesTenResourcesAllInEnglishUs) {
  std::vector<ResourceKey> keys;
  ASSERT_TRUE(EnumResourceTypesW(module_, on_type, reinterpret_cast<LONG_PTR>(&keys)));
  // Compared in enumeration order, not as a set, so reordering or losing the duplicate manifest
  // fails.
  EXPECT_EQ(keys, expected_keys());
}

TEST_F(Resources, DirectoryHoldsTenResourcesInOrderWithBothManifests) {
  // The linker reports the second manifest as a merge failure yet must keep both, unmerged.
  const PeFile pe(ZENTROVA_EXE);
  std::vector<ResourceKey> keys;
  // Reading the tree from the file shows both manifests, even though a lookup by key returns only
  // one.
  for (const auto& r : pe.resources()) keys.push_back(r.key);
  EXPECT_EQ(keys, expected_keys());
}

// --- icons --------------------------------------------------------------------------------------

// A complete PNG: 8-bit RGBA, not interlaced, exactly IHDR, one IDAT and IEND, nothing after.
void expect_rgba_png(const std::string& png, unsigned size) {
  SCOPED_TRACE("icon of " + std::to_string(size) + " px");
  ASSERT_GE(png.size(), 8u);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::vector<std::string> chunks;
  std::size_t pos = 8;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, 12 + length bytes in
  // all. An IHDR of length 13 puts the next chunk 25 bytes on.
  while (pos < png.size()) {
    ASSERT_LE(pos + 12, png.size()) << "truncated chunk header";
    const std::uint32_t length = be32(png, pos);
    // Written as a subtraction so that a huge declared length cannot wrap the bounds check.
    ASSERT_LE(length, png.size() - pos - 12) << "truncated chunk";
    const std::string type = png.substr(pos + 4, 4);
    chunks.push_back(type);
    // The CRC covers the type and the data, hence from pos + 4 over length + 4 bytes.
    EXPECT_EQ(be32(png, pos + 8 + length), crc32(png, pos + 4, length + 4)) << type << " CRC";
    if (type == "IHDR") {
      ASSERT_EQ(length, 13u);
      EXPECT_EQ(be32(png, pos + 8), size);   // width
      EXPECT_EQ(be32(png, pos + 12), size);  // height
      EXPECT_EQ(png[pos + 16], 8);           // bit depth
      EXPECT_EQ(png[pos + 17], 6);           // colour type: RGBA
      EXPECT_EQ(png[pos + 18], 0);           // compression
      EXPECT_EQ(png[pos + 19], 0);           // filter method
      EXPECT_EQ(png[pos + 20], 0);           // not interlaced
    }
    if (type == "IEND") {
      EXPECT_EQ(length, 0u);
    }
    pos += 12 + length;
  }
  // Any extra chunk, a second IDAT, or missing IEND fails here.
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

struct IconDirEntry {
  unsigned width, height, colours, reserved, planes, bits;
  std::uint32_t bytes;
  // Holds a 2-byte resource identifier in a group resource, or a 4-byte file offset in an .ico
  // file.
  unsigned id_or_offset;  // resource identifier in a group, file offset in an .ico
};

// An icon directory: 6-byte header, then entries of 14 bytes (group resource) or 16 (.ico file).
std::vector<IconDirEntry> icon_directory(const std::string& b, std::size_t entry_size,
                                         unsigned& reserved, unsigned& type) {
  // The header is three WORDs: reserved, type and image count.
  reserved = read_at<WORD>(b, 0);
  type = read_at<WORD>(b, 2);
  const unsigned count = read_at<WORD>(b, 4);
  // count × entry_size is checked against the size before any entry is read, so a count the data
  // cannot hold throws.
  if (b.size() < 6 + count * entry_size) throw std::runtime_error("short icon directory");
  std::vector<IconDirEntry> entries;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * entry_size;
    const auto byte = [&](std::size_t k) {
      return unsigned{static_cast<unsigned char>(b[at + k])};
    };
    // Both entry sizes share their first 12 bytes. The last field is 2 bytes in a 14-byte entry
    // and 4 bytes in a 16-byte one.
    entries.push_back({byte(0), byte(1), byte(2), byte(3), read_at<WORD>(b, at + 4),
                       read_at<WORD>(b, at + 6), read_at<DWORD>(b, at + 8),
                       entry_size == 14 ? read_at<WORD>(b, at + 12) : read_at<DWORD>(b, at + 12)});
  }
  return entries;
}

TEST_F(Resources, IconsAreTheProgramsIconAsRgbaPngs) {
  unsigned reserved = 0, type = 0;
  const std::string ico = read_file(ZENTROVA_SOURCE_DIR "/icons/icon.ico");
  const auto images = icon_directory(ico, 16, reserved, type);
  ASSERT_EQ(images.size(), 6u);
  for (int id = 1; id <= 6; ++id) {
    const std::string png = resource(kIcon, id);
    expect_rgba_png(png, kIconSizes[id - 1]);
    // Each icon resource must equal the exact bytes that the matching .ico entry points to, at the
    // same position.
    EXPECT_EQ(png, ico.substr(images[id - 1].id_or_offset, images[id - 1].bytes)) << "icon " << id;
  }
}

TEST_F(Resources, IconGroupListsTheSixIconsInOrder) {
  const std::string group = resource(kIconGroup, 32512);
  // The 6-byte header plus six 14-byte entries is 90 bytes.
  EXPECT_EQ(group.size(), 6u + 6 * 14);
  // reserved starts at 1, so the check below proves it was read as 0.
  unsigned reserved = 1, type = 0;
  const auto entries = icon_directory(group, 14, reserved, type);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(type, 1u);
  ASSERT_EQ(entries.size(), 6u);
  for (unsigned i = 0; i < 6; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const unsigned written = kIconSizes[i] == 256 ? 0 : kIconSizes[i];
    const IconDirEntry& e = entries[i];
    EXPECT_EQ(e.width, written);
    EXPECT_EQ(e.height, written);
    EXPECT_EQ(e.colours, 0u);
    EXPECT_EQ(e.reserved, 0u);
    EXPECT_EQ(e.planes, 1u);
    EXPECT_EQ(e.bits, 32u);
    EXPECT_EQ(e.id_or_offset, i + 1);
    // Each entry's byte count must match the size of the icon resource it names.
    EXPECT_EQ(e.bytes, resource(kIcon, static_cast<int>(i + 1)).size());
  }
}

// --- version information ------------------------------------------------------------------------

TEST_F(Resources, FixedVersionInformation) {
  const std::wstring path = windows_path(ZENTROVA_EXE);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  // A size of 0 means the file has no version information.
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query "\" returns the root VS_FIXEDFILEINFO.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  // The file version's low word pair 0x00030000 means 3.0, which with the high pair 1.0 gives
  // 1.0.3.0.
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030000u);  // .3.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00030000u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  // 0x40004 is VOS_NT_WINDOWS32 and file type 1 is VFT_APP.
  EXPECT_EQ(fixed->dwFileOS, 0x40004u);
  EXPECT_EQ(fixed->dwFileType, 1u);
  EXPECT_EQ(fixed->dwFileSubtype, 0u);
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);

  const std::pair<const wchar_t*, const wchar_t*> texts[] = {{L"CompanyName", L"zentrova"},
                                                             {L"FileDescription", L"Zentrova"},
                                                             {L"FileVersion", L"1.0.3"},
                                                             {L"ProductName", L"Zentrova"},
                                                             {L"ProductVersion", L"1.0.3"}};
  for (const auto& [key, value] : texts) {
    // Block 000004b0 is language 0 with code page 0x04B0, the pair the translation entry must
    // list.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
    wchar_t* text = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
        << std::string(query.begin(), query.end());
    EXPECT_EQ(std::wstring(text), value);
  }

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0000);
  // The translation's two WORDs are the language 0x0000 and the code page 0x04B0.
  EXPECT_EQ(translation[1], 0x04B0);
}

// One block of VS_VERSIONINFO: length, value length, type, key, value, children, each
// 32-bit aligned from the start of the resource.
struct VersionBlock {
  // Each UTF-16 unit is cut to one char, which only holds for ASCII keys.
  std::string key;    // ASCII keys only
  WORD type = 0;      // 1: text value
  std::string value;  // raw bytes of a binary value; the text (up to its terminator) of a text one
  std::vector<VersionBlock> children;
};

// Rounds up to a multiple of 4, so 6 becomes 8 and 8 stays 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

VersionBlock parse_block(const std::string& b, std::size_t at) {
  const std::size_t length = read_at<WORD>(b, at), value_length = read_at<WORD>(b, at + 2);
  // The length covers the header, key, value and all children. It must at least hold the 6-byte
  // header and stay inside the resource.
  if (length < 6 || at + length > b.size()) throw std::runtime_error("bad block length");
  const std::size_t end = at + length;
  VersionBlock block;
  block.type = read_at<WORD>(b, at + 4);
  std::size_t pos = at + 6;
  // The loop stops at the key's NUL, and pos + 2 skips it before padding to 4.
  for (WORD c; (c = read_at<WORD>(b, pos)) != 0; pos += 2) block.key += static_cast<char>(c);
  pos = align4(pos + 2);
  // A text value's length counts UTF-16 units, so "1.0.3" with its terminator has length 6 and
  // takes 12 bytes.
  const std::size_t value_bytes = block.type == 1 ? value_length * 2 : value_length;
  if (pos + value_bytes > end) throw std::runtime_error("value past the block");
  if (block.type == 1) {
    for (std::size_t i = 0; i < value_bytes; i += 2) {
      const WORD c = read_at<WORD>(b, pos + i);
      if (c == 0) break;
      block.value += static_cast<char>(c);
    }
  } else {
    block.value = b.substr(pos, value_bytes);
  }
  // Children fill the rest of the block. Each one starts on a 4-byte boundary after the previous
  // one's own length.
  for (pos = align4(pos + value_bytes); pos < end;) {
    block.children.push_back(parse_block(b, pos));
    pos = align4(pos + read_at<WORD>(b, pos));
  }
  return block;
}

std::vector<std::string> keys_of(const VersionBlock& block) {
  std::vector<std::string> keys;
  for (const auto& c : block.children) keys.push_back(c.key);
  return keys;
}

TEST_F(Resources, VersionResourceHoldsExactlyTheFiveTextsAndOneTranslation) {
  const VersionBlock root = parse_block(resource(kVersion, 1), 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  EXPECT_EQ(root.value.size(), sizeof(VS_FIXEDFILEINFO));
  ASSERT_EQ(keys_of(root), (std::vector<std::string>{"StringFileInfo", "VarFileInfo"}));

  const VersionBlock& strings = root.children[0];
  // Only one string table, 000004b0, may be present.
  ASSERT_EQ(keys_of(strings), std::vector<std::string>{"000004b0"});
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& s : strings.children[0].children) {
    EXPECT_EQ(s.type, 1) << s.key;
    EXPECT_TRUE(s.children.empty()) << s.key;
    entries.emplace_back(s.key, s.value);
  }
  EXPECT_EQ(entries,
            (std::vector<std::pair<std::string, std::string>>{{"CompanyName", "zentrova"},
                                                              {"FileDescription", "Zentrova"},
                                                              {"FileVersion", "1.0.3"},
                                                              {"ProductName", "Zentrova"},
                                                              {"ProductVersion", "1.0.3"}}));

  const VersionBlock& vars = root.children[1];
  ASSERT_EQ(keys_of(vars), std::vector<std::string>{"Translation"});
  // The translation's value bytes are language 0 and code page 0x04B0, stored as little-endian
  // WORDs.
  EXPECT_EQ(vars.children[0].value, std::string("\x00\x00\xB0\x04", 4));
  EXPECT_TRUE(vars.children[0].children.empty());
}

// --- manifests ----------------------------------------------------------------------------------

// Local names of the elements, in document order.
std::vector<std::string> element_names(const std::string& xml) {
  // Group 1 holds an optional prefix and group 2 the local name. Closing tags and "<?xml" are not
  // counted, because '/' and '?' cannot start a name.
  static const std::regex tag("<([A-Za-z_][-A-Za-z0-9_.]*:)?([A-Za-z_][-A-Za-z0-9_.]*)");
  std::vector<std::string> names;
  for (std::sregex_iterator it(xml.begin(), xml.end(), tag), end; it != end; ++it)
    names.push_back((*it)[2]);
  return names;
}

// A plain text search, so any of these words anywhere, including inside an attribute, fails the
// test.
void expect_no_execution_level_dpi_or_systems(const std::string& xml) {
  for (const char* word : {"requestedExecutionLevel", "trustInfo", "dpiAware", "dpiAwareness",
                           "supportedOS", "compatibility"})
    EXPECT_EQ(xml.find(word), std::string::npos) << word;
}

TEST_F(Resources, TwoSeparateManifestsCommonControlsFirst) {
  // Read from the file because both manifests share type 24, identifier 1 and the same language,
  // and a lookup by key returns only one.
  const PeFile pe(ZENTROVA_EXE);
  std::vector<std::string> manifests;
  for (const auto& r : pe.resources())
    if (std::get<0>(r.key) == kManifest) manifests.push_back(r.data);
  ASSERT_EQ(manifests.size(), 2u);

  const std::string& controls = manifests[0];
  SCOPED_TRACE(controls);
  EXPECT_EQ(controls.find("<?xml"), std::string::npos);
  // Trailing line breaks are cut off first, and then no line break may remain inside.
  EXPECT_EQ(controls.substr(0, controls.find_last_not_of("\r\n") + 1).find_first_of("\r\n"),
            std::string::npos)
      << "not one line";
  EXPECT_EQ(element_names(controls),
            (std::vector<std::string>{"assembly", "dependency", "dependentAssembly",
                                      "assemblyIdentity"}));
  EXPECT_NE(controls.find("xmlns=\"urn:schemas-microsoft-com:asm.v1\""), std::string::npos);
  EXPECT_NE(controls.find("manifestVersion=\"1.0\""), std::string::npos);
  const std::size_t identity = controls.find("<assemblyIdentity");
  ASSERT_NE(identity, std::string::npos);
  const std::string attributes = controls.substr(identity, controls.find('>', identity) - identity);
  for (const char* attribute :
       {"type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
        "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
    EXPECT_NE(attributes.find(std::string(" ") + attribute), std::string::npos) << attribute;
  expect_no_execution_level_dpi_or_systems(controls);

  const std::string& long_path = manifests[1];
  SCOPED_TRACE(long_path);
  EXPECT_EQ(long_path.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0),
            0u);
  EXPECT_EQ(
      element_names(long_path),
      (std::vector<std::string>{"assembly", "application", "windowsSettings", "longPathAware"}));
  EXPECT_NE(long_path.find("manifestVersion=\"1.0\""), std::string::npos);
  // The element must sit in the 2016 settings namespace, by prefix or by default namespace.
  static const std::regex aware(
      "<(?:([A-Za-z_][-A-Za-z0-9_.]*):)?longPathAware(\\s[^>]*)?>\\s*true\\s*</");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(long_path, m, aware));
  // A prefix on longPathAware needs an "xmlns:prefix=" binding; with no prefix the default
  // "xmlns=" must carry the namespace.
  const std::string binding = m[1].matched ? "xmlns:" + m[1].str() + "=" : "xmlns=";
  EXPECT_NE(long_path.find(binding + "\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""),
            std::string::npos);
  expect_no_execution_level_dpi_or_systems(long_path);
}

// --- image headers ------------------------------------------------------------------------------

TEST(Executable, GuiSubsystemTwoMebibyteStackAndImportsTheLoader) {
  const PeFile pe(ZENTROVA_EXE);
  EXPECT_EQ(pe.nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  ASSERT_EQ(pe.nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(pe.nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  // 2 × 1024 × 1024 bytes is 2 MiB of reserved stack.
  EXPECT_EQ(pe.nt.OptionalHeader.SizeOfStackReserve, 2u * 1024 * 1024);
  std::set<std::string> dlls;
  for (std::string name : pe.imported_dlls()) {
    // Lowercased before the check, because import names may differ in case.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dlls.insert(name);
  }
  EXPECT_EQ(dlls.count("webview2loader.dll"), 1u);
}

// The program is shipped without its debug information, which lies beside it in a file that a
// debugger finds through the program's debug link.
TEST(Executable, ShipsWithoutDebugSectionsAndLinksToThemBesideIt) {
  const PeFile pe(ZENTROVA_EXE);
  // No section name may begin with ".debug".
  for (const auto& s : pe.sections) EXPECT_NE(pe.name_of(s).rfind(".debug", 0), 0u) << pe.name_of(s);
  const IMAGE_SECTION_HEADER* link = pe.section(".gnu_debuglink");
  ASSERT_NE(link, nullptr);
  // The .gnu_debuglink section begins with the debug file's NUL-terminated name. Only that name is
  // compared: the exe's file name plus ".debug".
  const std::string target = pe.bytes.substr(link->PointerToRawData, link->SizeOfRawData);
  const std::string debug_path = std::string(ZENTROVA_EXE) + ".debug";
  EXPECT_EQ(target.substr(0, target.find('\0')), debug_path.substr(debug_path.rfind('/') + 1));

  // The linked file must hold the DWARF sections a debugger reads.
  const PeFile debug(debug_path);
  EXPECT_NE(debug.section(".debug_info"), nullptr);
  EXPECT_NE(debug.section(".debug_line"), nullptr);
}

}  // namespace

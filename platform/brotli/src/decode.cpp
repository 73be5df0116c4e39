// The decoder follows the decoding algorithm of RFC 7932 section 10. The
// whole output stays in memory, so the output buffer serves as the sliding
// window: backward distances are bounded by the window size the stream
// declares, never by what the buffer happens to hold.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "bit_reader.h"
#include "brotli/brotli.h"
#include "context.h"
#include "dictionary.h"
#include "huffman.h"
#include "tables.h"
#include "transform.h"

namespace brotli {
namespace {

using detail::BitReader;
using detail::block_count_codes;
using detail::cell_copy_base;
using detail::cell_insert_base;
using detail::copy_length_codes;
using detail::HuffmanTable;
using detail::insert_length_codes;
using detail::LengthCode;

// Order in which the code length code's lengths are sent (section 3.5).
constexpr std::uint8_t code_length_order[18] = {1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                7, 8, 9, 10, 11, 12, 13, 14, 15};

// The fixed code for the code length code's lengths (codes 00, 0111, 011,
// 10, 01, 1111 for the values 0 to 5), indexed by the next four bits:
// {value, bits taken}.
constexpr std::pair<std::uint8_t, std::uint8_t> code_length_code_lengths[16] = {
    {0, 2}, {4, 2}, {3, 2}, {2, 3}, {0, 2}, {4, 2}, {3, 2}, {1, 4},
    {0, 2}, {4, 2}, {3, 2}, {2, 3}, {0, 2}, {4, 2}, {3, 2}, {5, 4}};

// Code length symbols 0 to 15 are literal lengths; symbol 16 repeats the previous nonzero length
// and 17 repeats zero, which read_complex_code tells apart by comparing against this value.
constexpr std::uint32_t code_length_repeat = 16;
// The length that repeat code 16 copies when no nonzero length has been read yet.
constexpr std::uint32_t initial_repeat_length = 8;
// 11 cells of 64 symbols each, one cell per entry of cell_insert_base and cell_copy_base.
constexpr std::uint32_t insert_copy_alphabet = 704;
constexpr std::uint32_t block_count_alphabet = 26;
constexpr std::uint32_t literal_alphabet = 256;
// Each literal block type owns 64 consecutive slots of the literal context map, and each distance
// block type owns 4 slots of the distance map.
constexpr std::uint32_t literal_contexts = 64;
constexpr std::uint32_t distance_contexts = 4;
// A category with one block type never switches; no meta-block is this long.
constexpr std::uint32_t endless_block = std::uint32_t{1} << 25;

// Smallest bit count whose range covers the alphabet. For example, 704 gives 10 because 512 < 704
// <= 1024, and 256 gives 8. Simple prefix codes use this width for each of their symbols.
unsigned bits_for(std::uint32_t alphabet_size) {
  unsigned bits = 0;
  while ((std::uint32_t{1} << bits) < alphabet_size) ++bits;
  return bits;
}

// Block switching state for literals, commands or distances. It holds the current and previous
// type, the symbols left in the current block, and the two codes used to switch. A fresh category
// is made for every meta-block. When the header gives one type, left stays endless_block, so
// switch_block is never reached.
struct BlockCategory {
  std::uint32_t types = 1;
  std::uint32_t type = 0;
  std::uint32_t previous = 1;
  std::uint32_t left = endless_block;
  HuffmanTable type_code;
  HuffmanTable count_code;
};

// Decodes the whole stream in one pass over the BitReader, appending every byte to out_. error_
// keeps the message of the failing check. distances_ is a member rather than a local, so it
// carries over from one meta-block to the next.
class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> stream, std::size_t max_output)
      : in_(stream), max_output_(max_output) {}

  // The message of an Error is the failing check's text prefixed with "brotli: ".
  base::Result<std::vector<std::uint8_t>> run() {
    if (!decode_stream()) return base::Error{std::string("brotli: ") + error_};
    return std::move(out_);
  }

 private:
  // Returning false lets each check end with a single return fail(...).
  bool fail(const char* what) {
    error_ = what;
    return false;
  }
  bool truncated() { return fail("truncated stream"); }

  bool decode_stream();
  bool read_window_bits();
  bool decode_compressed(std::uint32_t length);
  bool read_prefix_code(std::uint32_t alphabet_size, HuffmanTable& table);
  bool read_simple_code(std::uint32_t alphabet_size, HuffmanTable& table);
  bool read_complex_code(std::uint32_t alphabet_size, unsigned skip, HuffmanTable& table);
  bool read_block_category(BlockCategory& c);
  bool read_context_map(std::uint32_t trees, std::vector<std::uint8_t>& map);
  std::uint32_t read_count_1_256();
  std::uint32_t read_block_count(const BlockCategory& c);
  void switch_block(BlockCategory& c);

  BitReader in_;
  // A cap on total output across all meta-blocks. Each meta-block's declared length is checked
  // against it before any of that meta-block's data is decoded.
  std::size_t max_output_;
  std::vector<std::uint8_t> out_;
  const char* error_ = "";
  // The largest backward distance, computed as (1 << WBITS) - 16. Larger distances, and distances
  // past the bytes written so far, select static dictionary words instead.
  std::uint32_t window_ = 0;
  // Last distances, most recent first (section 4).
  std::array<std::uint32_t, 4> distances_ = {4, 11, 15, 16};
};

// Reads the window size, then meta-blocks until one is marked last. Metadata is skipped,
// uncompressed data is copied after byte alignment, and compressed meta-blocks go to
// decode_compressed. The stream must then end with zero padding to the byte boundary and no
// further input.
bool Decoder::decode_stream() {
  if (!read_window_bits()) return false;
  for (;;) {
    // Meta-block header (section 9.2).
    const bool last = in_.read(1) != 0;
    // ISLAST followed by ISLASTEMPTY ends the stream with no length field.
    if (last && in_.read(1) != 0) break;  // ISLASTEMPTY
    // Codes 0 to 2 mean 4 to 6 length nibbles, and 3 marks a metadata block.
    const std::uint32_t nibbles_code = in_.read(2);
    if (nibbles_code == 3) {
      // Metadata: skipped.
      if (in_.read(1) != 0) return fail("reserved bit set");
      // MSKIPBYTES gives 0 to 3 little-endian bytes that hold the length minus one. Zero bytes
      // means an empty metadata block.
      const std::uint32_t skip_bytes = in_.read(2);
      std::size_t skip = 0;
      for (std::uint32_t i = 0; i < skip_bytes; ++i) {
        const std::uint32_t byte = in_.read(8);
        // With more than one length byte, a zero top byte is rejected. A single zero byte is valid
        // and means length 1.
        if (i + 1 == skip_bytes && skip_bytes > 1 && byte == 0) {
          return fail("metadata length has a leading zero byte");
        }
        skip |= std::size_t{byte} << (8 * i);
      }
      // For example, bytes 0x01 and 0x02 give 0x0201 + 1 = 514 bytes to skip.
      if (skip_bytes > 0) ++skip;
      if (in_.overrun()) return truncated();
      // The metadata body begins on a byte boundary, and the padding bits before it must be zero.
      if (!in_.align_to_byte()) return fail("nonzero padding");
      if (in_.take_bytes(skip) == nullptr) return truncated();
      if (last) break;
      continue;
    }
    const std::uint32_t nibbles = nibbles_code + 4;
    std::uint32_t length = 0;
    // Nibbles arrive least significant first. For example, four nibbles 2, 0, 0, 0 give length 2 +
    // 1 = 3.
    for (std::uint32_t i = 0; i < nibbles; ++i) {
      const std::uint32_t nibble = in_.read(4);
      // A zero top nibble is rejected only when five or six nibbles are used.
      if (i + 1 == nibbles && nibbles > 4 && nibble == 0) {
        return fail("meta-block length has a leading zero nibble");
      }
      length |= nibble << (4 * i);
    }
    ++length;
    // ISUNCOMPRESSED is present only in a meta-block that is not last.
    const bool uncompressed = !last && in_.read(1) != 0;
    // All header fields are read first, then checked for overrun once, before any of them is acted
    // on.
    if (in_.overrun()) return truncated();
    // out_.size() never exceeds max_output_, because every meta-block is checked here first. So
    // the subtraction cannot wrap.
    if (length > max_output_ - out_.size()) return fail("output exceeds the limit");
    if (uncompressed) {
      if (!in_.align_to_byte()) return fail("nonzero padding");
      // A null result from take_bytes is treated as running out of input.
      const std::uint8_t* bytes = in_.take_bytes(length);
      if (bytes == nullptr) return truncated();
      out_.insert(out_.end(), bytes, bytes + length);
    } else if (!decode_compressed(length)) {
      return false;
    }
    if (last) break;
  }
  // After the last meta-block, any overrun, nonzero padding or trailing byte fails the stream.
  if (in_.overrun()) return truncated();
  if (!in_.align_to_byte()) return fail("nonzero padding");
  if (!in_.at_end()) return fail("data after the end of the stream");
  return true;
}

// Examples of WBITS decoding: a single 0 bit gives 16; 1 followed by n in 1..7 gives 17 + n (18 to
// 24); 1,000 followed by m gives 17 for m = 0, the large-window marker for m = 1, and 8 + m (10 to
// 15) for m = 2..7.
bool Decoder::read_window_bits() {
  // Section 9.1.
  std::uint32_t bits = 16;
  if (in_.read(1) != 0) {
    const std::uint32_t n = in_.read(3);
    if (n != 0) {
      bits = 17 + n;
    } else {
      const std::uint32_t m = in_.read(3);
      if (m == 1) return fail("large window streams are not supported");
      bits = m != 0 ? 8 + m : 17;
    }
  }
  if (in_.overrun()) return truncated();
  // For example, WBITS 16 gives 65536 - 16 = 65520 as the largest distance.
  window_ = (std::uint32_t{1} << bits) - 16;
  return true;
}

// Decodes a value from 1 to 256. A 0 bit means 1. Otherwise 3 bits n follow: n = 0 means 2, and
// any other n means 2^n plus n extra bits plus 1. For example, n = 7 with extra 127 gives 128 +
// 127 + 1 = 256.
std::uint32_t Decoder::read_count_1_256() {
  if (in_.read(1) == 0) return 1;
  const std::uint32_t n = in_.read(3);
  if (n == 0) return 2;
  return (std::uint32_t{1} << n) + in_.read(n) + 1;
}

// The symbol picks a base and an extra bit count. For example, symbol 4 has base 17 and 3 extra
// bits, so extra value 5 gives a count of 22.
std::uint32_t Decoder::read_block_count(const BlockCategory& c) {
  const LengthCode& code = block_count_codes[c.count_code.decode(in_)];
  return code.base + in_.read(code.extra);
}

// Symbol 0 selects the previous type, symbol 1 the current type plus one, and symbol s >= 2
// selects type s - 2. The new block's count is read immediately, and callers decrement left once
// per symbol they decode.
void Decoder::switch_block(BlockCategory& c) {
  // Block type code 0 is the previous type, 1 the current type plus one.
  const std::uint32_t symbol = c.type_code.decode(in_);
  std::uint32_t type = symbol == 0 ? c.previous : symbol == 1 ? c.type + 1 : symbol - 2;
  // Only type + 1 can reach types, because symbol - 2 is below types and previous is an earlier
  // valid type. So one subtraction is enough. For example, with types 3 and type 2, symbol 1 gives
  // 3, which wraps to 0.
  if (type >= c.types) type -= c.types;
  c.previous = c.type;
  c.type = type;
  c.left = read_block_count(c);
}

// HSKIP 1 selects a simple code. Values 0, 2 and 3 select a complex code whose first HSKIP code
// length code lengths are taken as zero.
bool Decoder::read_prefix_code(std::uint32_t alphabet_size, HuffmanTable& table) {
  const std::uint32_t skip = in_.read(2);
  const bool ok = skip == 1 ? read_simple_code(alphabet_size, table)
                            : read_complex_code(alphabet_size, skip, table);
  if (ok && in_.overrun()) return truncated();
  return ok;
}

// Reads NSYM, from 1 to 4, symbols of bits_for(alphabet_size) bits each. They must be in range and
// distinct. Lengths are assigned by the position in which each symbol was read.
bool Decoder::read_simple_code(std::uint32_t alphabet_size, HuffmanTable& table) {
  // Section 3.4.
  const std::uint32_t count = in_.read(2) + 1;
  const unsigned bits = bits_for(alphabet_size);
  std::array<std::uint16_t, 4> symbols{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t s = in_.read(bits);
    if (s >= alphabet_size) return fail("prefix code symbol out of range");
    for (std::uint32_t j = 0; j < i; ++j) {
      if (symbols[j] == s) return fail("prefix code symbol repeated");
    }
    symbols[i] = static_cast<std::uint16_t>(s);
  }
  // A single-symbol code consumes no bits when decoded.
  if (count == 1) {
    table.build_single(symbols[0]);
    return true;
  }
  // Two symbols get one bit each, and three get 1, 2 and 2. Four get either 2, 2, 2, 2 or 1, 2, 3,
  // 3, chosen by one extra bit.
  std::array<std::uint8_t, 4> lengths = {1, 1, 0, 0};
  if (count == 3) lengths = {1, 2, 2, 0};
  if (count == 4)
    lengths = in_.read(1) == 0 ? std::array<std::uint8_t, 4>{2, 2, 2, 2}
                               : std::array<std::uint8_t, 4>{1, 2, 3, 3};
  std::vector<std::uint8_t> all(alphabet_size, 0);
  for (std::uint32_t i = 0; i < count; ++i) all[symbols[i]] = lengths[i];
  table.build(all);
  return true;
}

bool Decoder::read_complex_code(std::uint32_t alphabet_size, unsigned skip, HuffmanTable& table) {
  // Section 3.5. First the code length code.
  std::array<std::uint8_t, 18> cl_lengths{};
  // space is the Kraft budget in units of 1/32: a length v costs 32 >> v, so a complete code
  // spends exactly 32. For example, four lengths of 2 cost 8 each. Reading stops once the budget
  // is spent, and later lengths stay zero.
  int space = 32;
  int used = 0;
  std::uint16_t only = 0;
  for (unsigned i = skip; i < 18 && space > 0; ++i) {
    // The four peeked bits index the fixed code table, and only the bits that code actually uses
    // are consumed.
    const auto [value, taken] = code_length_code_lengths[in_.peek(4)];
    in_.skip(taken);
    cl_lengths[code_length_order[i]] = value;
    if (value != 0) {
      space -= 32 >> value;
      ++used;
      only = code_length_order[i];
    }
  }
  if (in_.overrun()) return truncated();
  // A single nonzero length is accepted without filling the budget, and that code then takes no
  // bits.
  if (used != 1 && space != 0) return fail("invalid code length code");
  HuffmanTable cl_code;
  if (used == 1) {
    cl_code.build_single(only);
  } else {
    cl_code.build(cl_lengths);
  }

  // Then the symbols' code lengths, with the two repeat codes.
  std::vector<std::uint8_t> lengths(alphabet_size, 0);
  std::uint32_t i = 0;
  // The Kraft budget for the symbol code, in units of 1/32768 since the longest length is 15. Each
  // length-c symbol costs 32768 >> c, the loop stops once the budget reaches 0, and it must end at
  // exactly 0.
  std::int64_t left = 32768;
  std::uint32_t previous = initial_repeat_length;
  std::uint32_t repeat = 0;
  std::uint32_t repeat_length = 0;
  while (i < alphabet_size && left > 0) {
    if (in_.overrun()) return truncated();
    const std::uint32_t code = cl_code.decode(in_);
    if (code < code_length_repeat) {
      lengths[i++] = static_cast<std::uint8_t>(code);
      repeat = 0;
      if (code != 0) {
        previous = code;
        left -= 32768 >> code;
      }
      continue;
    }
    const unsigned extra = code == code_length_repeat ? 2 : 3;
    const std::uint32_t length = code == code_length_repeat ? previous : 0;
    // Switching between 16 and 17, or using 16 after a different previous length, starts a new run
    // instead of extending the old one.
    if (repeat_length != length) {
      repeat = 0;
      repeat_length = length;
    }
    // A repeat code after the same repeat code extends the previous run.
    const std::uint32_t old = repeat;
    // Consecutive identical repeats combine into one run: the new total is ((old - 2) << extra) +
    // extra bits + 3, and only the difference is written. For example, 17 with extra 7 gives 10
    // zeros. A following 17 with extra 0 gives (8 << 3) + 3 = 67 in total, so 57 more zeros.
    if (repeat > 0) repeat = (repeat - 2) << extra;
    repeat += in_.read(extra) + 3;
    const std::uint32_t delta = repeat - old;
    if (delta > alphabet_size - i) return fail("code lengths exceed the alphabet");
    std::fill_n(lengths.begin() + i, delta, static_cast<std::uint8_t>(length));
    i += delta;
    if (length != 0) left -= std::int64_t{delta} * (32768 >> length);
  }
  if (in_.overrun()) return truncated();
  if (left != 0) return fail("invalid prefix code");
  table.build(lengths);
  return true;
}

// Reads NBLTYPES. When there are at least 2 types, it also reads a type code over types + 2
// symbols, a block count code, and the first block's length.
bool Decoder::read_block_category(BlockCategory& c) {
  c.types = read_count_1_256();
  if (c.types >= 2) {
    if (!read_prefix_code(c.types + 2, c.type_code)) return false;
    if (!read_prefix_code(block_count_alphabet, c.count_code)) return false;
    c.left = read_block_count(c);
  }
  if (in_.overrun()) return truncated();
  return true;
}

// Fills one tree index per (block type, context) slot. With fewer than 2 trees, every slot is 0
// and nothing is read. Otherwise symbol 0 writes a zero, symbols 1 to RLEMAX write runs of zeros,
// and larger symbols write symbol - RLEMAX. An optional inverse move-to-front step runs last.
bool Decoder::read_context_map(std::uint32_t trees, std::vector<std::uint8_t>& map) {
  // Section 7.3.
  std::fill(map.begin(), map.end(), 0);
  if (trees < 2) return true;
  // RLEMAX is 0 when its flag bit is clear, and 1 to 16 when it is set.
  const std::uint32_t max_run_prefix = in_.read(1) != 0 ? in_.read(4) + 1 : 0;
  HuffmanTable code;
  if (!read_prefix_code(trees + max_run_prefix, code)) return false;
  std::size_t i = 0;
  while (i < map.size()) {
    if (in_.overrun()) return truncated();
    const std::uint32_t symbol = code.decode(in_);
    if (symbol == 0) {
      map[i++] = 0;
    } else if (symbol <= max_run_prefix) {
      // For example, symbol 3 with extra bits 5 gives a run of 8 + 5 = 13 zeros.
      const std::size_t run = (std::size_t{1} << symbol) + in_.read(symbol);
      if (run > map.size() - i) return fail("context map run too long");
      // Skipping is enough here because the whole map was zeroed first.
      i += run;  // already zero
    } else {
      map[i++] = static_cast<std::uint8_t>(symbol - max_run_prefix);
    }
  }
  if (in_.read(1) != 0) {
    // Inverse move-to-front transform.
    std::array<std::uint8_t, 256> mtf;
    for (unsigned k = 0; k < 256; ++k) mtf[k] = static_cast<std::uint8_t>(k);
    // Each value is an index into the list, and the entry found moves to the front. For example,
    // the map 1, 1 becomes 1, 0.
    for (auto& v : map) {
      const std::uint8_t index = v;
      const std::uint8_t value = mtf[index];
      v = value;
      std::memmove(mtf.data() + 1, mtf.data(), index);
      mtf[0] = value;
    }
  }
  if (in_.overrun()) return truncated();
  return true;
}

// Reads the rest of the compressed header: three block categories, the distance parameters, one
// context mode per literal type, two context maps and every prefix code. Then it decodes commands
// until exactly length bytes have been written into out_, which is sized up front.
bool Decoder::decode_compressed(std::uint32_t length) {
  // Section 9.2, the rest of the header of a compressed meta-block.
  std::array<BlockCategory, 3> blocks;  // literals, insert-and-copy, distances
  for (auto& c : blocks) {
    if (!read_block_category(c)) return false;
  }
  BlockCategory& lit = blocks[0];
  BlockCategory& cmd = blocks[1];
  BlockCategory& dist = blocks[2];

  const std::uint32_t postfix_bits = in_.read(2);
  // direct is NDIRECT << NPOSTFIX. For example, NDIRECT 15 with postfix 3 gives 120.
  const std::uint32_t direct = in_.read(4) << postfix_bits;
  const std::uint32_t postfix_mask = (std::uint32_t{1} << postfix_bits) - 1;

  std::vector<std::uint8_t> modes(lit.types);
  for (auto& m : modes) m = static_cast<std::uint8_t>(in_.read(2));
  if (in_.overrun()) return truncated();

  const std::uint32_t literal_trees = read_count_1_256();
  std::vector<std::uint8_t> literal_map(std::size_t{lit.types} * literal_contexts);
  if (!read_context_map(literal_trees, literal_map)) return false;
  const std::uint32_t distance_trees = read_count_1_256();
  std::vector<std::uint8_t> distance_map(std::size_t{dist.types} * distance_contexts);
  if (!read_context_map(distance_trees, distance_map)) return false;

  std::vector<HuffmanTable> literal_codes(literal_trees);
  for (auto& t : literal_codes) {
    if (!read_prefix_code(literal_alphabet, t)) return false;
  }
  std::vector<HuffmanTable> command_codes(cmd.types);
  for (auto& t : command_codes) {
    if (!read_prefix_code(insert_copy_alphabet, t)) return false;
  }
  // For example, postfix 0 and direct 0 give 16 + 48 = 64 symbols, and postfix 3 with direct 120
  // gives 16 + 120 + 384 = 520.
  const std::uint32_t distance_alphabet = 16 + direct + (48u << postfix_bits);
  std::vector<HuffmanTable> distance_codes(distance_trees);
  for (auto& t : distance_codes) {
    if (!read_prefix_code(distance_alphabet, t)) return false;
  }

  // The commands (section 10).
  std::size_t pos = out_.size();
  out_.resize(pos + length);
  std::uint8_t* const out = out_.data();
  std::uint32_t remaining = length;
  // The two previous bytes come from earlier meta-blocks when there are any, and are 0 at the
  // start of the stream.
  std::uint8_t p1 = pos > 0 ? out[pos - 1] : 0;
  std::uint8_t p2 = pos > 1 ? out[pos - 2] : 0;
  // Each context mode has 512 bytes in context_lookup. The first 256 are indexed by the last byte
  // and the next 256 by the byte before it. The two values are ORed to pick a slot in the current
  // literal type's part of the map.
  const std::uint8_t* context_of = detail::context_lookup.data() + 512 * modes[0];
  const std::uint8_t* literal_trees_of = literal_map.data();

  while (remaining > 0) {
    if (in_.overrun()) return truncated();
    // Blocks switch only when a symbol of that category is needed and its current block is used
    // up.
    if (cmd.left == 0) switch_block(cmd);
    --cmd.left;
    const std::uint32_t symbol = command_codes[cmd.type].decode(in_);
    // symbol >> 6 picks the cell, bits 3 to 5 the insert code within it, and bits 0 to 2 the copy
    // code. For example, symbol 130 is in cell 2 with insert code 0 and copy code 2, which gives
    // insert 0 and copy 4.
    const std::uint32_t cell = symbol >> 6;
    const LengthCode& ic = insert_length_codes[cell_insert_base[cell] + ((symbol >> 3) & 7)];
    const LengthCode& cc = copy_length_codes[cell_copy_base[cell] + (symbol & 7)];
    const std::uint32_t insert = ic.base + in_.read(ic.extra);
    const std::uint32_t copy = cc.base + in_.read(cc.extra);
    if (insert > remaining) return fail("insert length exceeds the meta-block");

    for (std::uint32_t k = 0; k < insert; ++k) {
      if (in_.overrun()) return truncated();
      // A literal block switch also selects the new type's context mode and its 64 map slots.
      if (lit.left == 0) {
        switch_block(lit);
        context_of = detail::context_lookup.data() + 512 * modes[lit.type];
        literal_trees_of = literal_map.data() + literal_contexts * lit.type;
      }
      --lit.left;
      const std::uint8_t context = context_of[p1] | context_of[256 + p2];
      const auto byte =
          static_cast<std::uint8_t>(literal_codes[literal_trees_of[context]].decode(in_));
      out[pos++] = byte;
      p2 = p1;
      p1 = byte;
    }
    remaining -= insert;
    if (in_.overrun()) return truncated();
    // The meta-block may end right after the inserted literals, and the copy part of that last
    // command is then unused.
    if (remaining == 0) break;  // the copy length is ignored

    std::uint32_t distance;
    bool push = true;
    // Symbols 0 to 127 (cells 0 and 1) reuse the last distance. They read no distance code, do not
    // touch the distance block count, and push nothing.
    if (symbol < 128) {
      distance = distances_[0];  // implicit distance code 0
      push = false;
    } else {
      if (dist.left == 0) switch_block(dist);
      --dist.left;
      // The distance context comes from the copy length: 2 maps to 0, 3 to 1, 4 to 2, and anything
      // longer to 3.
      const std::uint32_t context = copy > 4 ? 3 : copy - 2;
      const std::uint32_t code =
          distance_codes[distance_map[distance_contexts * dist.type + context]].decode(in_);
      // Code 0 is the last distance and codes 1 to 3 are the older ones. Codes 4 to 9 adjust the
      // last distance by ±1 to ±3, and codes 10 to 15 adjust the second-last. Every code except 0
      // pushes its result.
      if (code < 16) {
        // Short codes: one of the last distances, possibly adjusted.
        static constexpr std::uint8_t which[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
        static constexpr std::int8_t delta[16] = {0,  0, 0,  0, -1, 1, -2, 2,
                                                  -3, 3, -1, 1, -2, 2, -3, 3};
        const std::int64_t d = std::int64_t{distances_[which[code]]} + delta[code];
        if (d <= 0) return fail("invalid distance");
        distance = static_cast<std::uint32_t>(d);
        push = code != 0;
      } else if (code < 16 + direct) {
        // Codes 16 to 15 + direct give distances 1 to direct.
        distance = code - 15;
      } else {
        // Example with postfix 0 and direct 0: code 16 gives x 0, 1 bit and offset 0, so distance
        // 1 or 2. Code 17 gives offset 2, so 3 or 4. Code 18 gives 2 bits and offset 4, so
        // distances 5 to 8.
        const std::uint32_t x = code - direct - 16;
        const std::uint32_t bits = 1 + (x >> (postfix_bits + 1));
        const std::uint32_t high = (x >> postfix_bits) & 1;
        const std::uint64_t offset = ((std::uint64_t{2} + high) << bits) - 4;
        const std::uint64_t d =
            ((offset + in_.read(bits)) << postfix_bits) + (x & postfix_mask) + direct + 1;
        if (d > 0xffffffffu) return fail("invalid distance");
        distance = static_cast<std::uint32_t>(d);
      }
    }
    if (in_.overrun()) return truncated();

    // out_ holds the whole stream's output, so pos counts every byte written so far.
    const std::uint32_t max_distance =
        static_cast<std::uint32_t>(std::min<std::size_t>(window_, pos));
    if (distance > max_distance) {
      // A word of the static dictionary (section 8); not a last distance.
      if (copy < detail::min_word_length || copy > detail::max_word_length) {
        return fail("invalid dictionary word length");
      }
      // word_id's low NDBITS bits are the word index and the rest are the transform. For example,
      // copy 4 uses 10 bits, so word_id 1030 means word 6 with transform 1.
      const std::uint32_t word_id = distance - max_distance - 1;
      const unsigned bits = detail::dictionary_size_bits[copy];
      const std::uint32_t index = word_id & ((std::uint32_t{1} << bits) - 1);
      const std::uint32_t transform = word_id >> bits;
      if (transform >= detail::transform_count) return fail("invalid dictionary transform");
      const std::uint8_t* word =
          detail::dictionary + detail::dictionary_offsets[copy] + std::size_t{index} * copy;
      std::uint8_t buffer[detail::max_transformed_length];
      const std::size_t n =
          detail::apply_transform(detail::transforms[transform], word, copy, buffer);
      // A transform can change the length, so the transformed bytes, not copy, are checked against
      // remaining.
      if (n > remaining) return fail("dictionary word exceeds the meta-block");
      std::memcpy(out + pos, buffer, n);
      pos += n;
      remaining -= static_cast<std::uint32_t>(n);
    } else {
      if (copy > remaining) return fail("copy length exceeds the meta-block");
      // Only real backward references update the last distances; dictionary words never do.
      if (push) {
        distances_[3] = distances_[2];
        distances_[2] = distances_[1];
        distances_[1] = distances_[0];
        distances_[0] = distance;
      }
      const std::uint8_t* from = out + pos - distance;
      // When distance < copy, the source overlaps the bytes being written. The forward loop then
      // repeats them: distance 1 with copy 5 writes one byte five times.
      if (distance >= copy) {
        std::memcpy(out + pos, from, copy);
      } else {
        for (std::uint32_t k = 0; k < copy; ++k) out[pos + k] = from[k];
      }
      pos += copy;
      remaining -= copy;
    }
    // Refreshed after every copy or word because they set the next literal's context.
    if (pos > 0) p1 = out[pos - 1];
    if (pos > 1) p2 = out[pos - 2];
  }
  return true;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream,
                                                   std::size_t max_output) {
  return Decoder(stream, max_output).run();
}

}  // namespace brotli

#pragma once
// Length codes of RFC 7932: insert lengths, copy lengths (section 5) and
// block counts (section 6), each a base value and a number of extra bits.

#include <cstdint>

namespace brotli::detail {

struct LengthCode {
  std::uint32_t base;
  std::uint8_t extra;
};

inline constexpr LengthCode insert_length_codes[24] = {
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},     {5, 0},     {6, 1},     {8, 1},
    {10, 2},  {14, 2},  {18, 3},  {26, 3},  {34, 4},    {50, 4},    {66, 5},    {98, 5},
    {130, 6}, {194, 7}, {322, 8}, {578, 9}, {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24}};

inline constexpr LengthCode copy_length_codes[24] = {
    {2, 0},  {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},     {9, 0},
    {10, 1}, {12, 1},  {14, 2},  {18, 2},  {22, 3},  {30, 3},  {38, 4},    {54, 4},
    {70, 5}, {102, 5}, {134, 6}, {198, 7}, {326, 8}, {582, 9}, {1094, 10}, {2118, 24}};

inline constexpr LengthCode block_count_codes[26] = {
    {1, 2},     {5, 2},     {9, 2},     {13, 2},    {17, 3},    {25, 3},  {33, 3},
    {41, 3},    {49, 4},    {65, 4},    {81, 4},    {97, 4},    {113, 5}, {145, 5},
    {177, 5},   {209, 5},   {241, 6},   {305, 6},   {369, 7},   {497, 8}, {753, 9},
    {1265, 10}, {2289, 11}, {4337, 12}, {8433, 13}, {16625, 24}};

// Insert-and-copy symbols come in cells of 64: the first insert code and the
// first copy code of each cell (section 5).
inline constexpr std::uint8_t cell_insert_base[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
inline constexpr std::uint8_t cell_copy_base[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};

}  // namespace brotli::detail

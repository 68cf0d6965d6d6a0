/*
 * Turns a nick into a PNG held in memory. DrawAvatar fills an RGB buffer with a background colour
 * hashed from the nick, stamps one or two glyphs of a bitmap font on it in white, and feeds the
 * rows to libpng, whose write callback appends the encoded bytes to a vector. The colour and the
 * initials depend on the nick alone and no state is shared between calls.
 */
#include "server/Avatar.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace cragway::server {

namespace {

constexpr int kSize = 64;
// Two initials need 2 * 20 + 4 = 44 of the 64 pixels. A third would need 68, making the left edge
// negative and the pixel writes leave the buffer, so this scale and the limit of two belong
// together.
constexpr int kScale = 4;  // font pixels per glyph pixel

// A 5 x 7 font of our own: one byte per row, the low five bits from left to
// right (bit 4 leftmost). Indices: 0-9, then A-Z, then '?'.
constexpr uint8_t kGlyphs[37][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
};

// Follows the order of kGlyphs, so the two must change together. Everything outside 0-9 and the
// letters maps to 36, the table's last entry, which keeps the index in range for any char.
int GlyphIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  return 36;
}

// Compares explicit ASCII ranges, so the result does not depend on the locale and the bytes of
// non-ASCII characters become '?'.
char Shown(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  return '?';
}

// libpng hands over the encoded stream in pieces. The vector registered with png_set_write_fn must
// therefore outlive the writing, and each piece is appended in order.
void WriteChunk(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

}  // namespace

std::array<double, 3> AvatarColour(const std::string& nick) {
  uint32_t h = 2166136261u;  // FNV-1a
  // The unsigned char keeps bytes above 127 from being sign-extended, and the multiplication is
  // meant to wrap at 32 bits.
  for (unsigned char c : nick) h = (h ^ c) * 16777619u;
  // A hue from the hash at a saturation and value that keep white legible.
  const double hue = (h % 360) / 60.0, s = 0.55, v = 0.75;
  // HSV to RGB: c is the spread between the strongest and weakest channel, m the amount added to
  // all three. Hash hue 90 gives hue 1.5, so x is half of c; sector 1 then yields red 0.544 and
  // green 0.75 after rounding.
  const double c = v * s, x = c * (1 - std::abs(std::fmod(hue, 2.0) - 1)), m = v - c;
  std::array<double, 3> rgb{};
  switch (static_cast<int>(hue)) {
    case 0: rgb = {c, x, 0}; break;
    case 1: rgb = {x, c, 0}; break;
    case 2: rgb = {0, c, x}; break;
    case 3: rgb = {0, x, c}; break;
    case 4: rgb = {x, 0, c}; break;
    default: rgb = {c, 0, x}; break;
  }
  for (double& k : rgb) k = std::round((k + m) * 1000) / 1000;
  return rgb;
}

// Takes the first byte of each word, so "max_power" gives "MP" and "max" gives "M". A UTF-8 letter
// of several bytes gives a single '?', as its later bytes no longer stand at a start. The result
// is never empty, which the width calculation in DrawAvatar counts on.
std::string AvatarInitials(const std::string& nick) {
  std::string out;
  bool start = true;
  for (char c : nick) {
    if (c == ' ' || c == '_' || c == '-' || c == '.') {
      start = true;
      continue;
    }
    if (start) out.push_back(Shown(c));
    start = false;
    if (out.size() == 2) break;
  }
  if (out.empty()) out = "?";
  return out;
}

std::vector<uint8_t> DrawAvatar(const std::string& nick) {
  const auto colour = AvatarColour(nick);
  std::vector<uint8_t> pixels(kSize * kSize * 3);
  for (int i = 0; i < kSize * kSize; ++i)
    for (int k = 0; k < 3; ++k) pixels[i * 3 + k] = static_cast<uint8_t>(std::lround(colour[k] * 255));
  const std::string initials = AvatarInitials(nick);
  const int glyphW = 5 * kScale, gap = kScale;
  const int width = static_cast<int>(initials.size()) * glyphW + (static_cast<int>(initials.size()) - 1) * gap;
  // Centres the text: two initials start at x 10, one at x 22, both at y 18.
  const int left = (kSize - width) / 2, top = (kSize - 7 * kScale) / 2;
  for (size_t g = 0; g < initials.size(); ++g) {
    const auto& glyph = kGlyphs[GlyphIndex(initials[g])];
    const int gx = left + static_cast<int>(g) * (glyphW + gap);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        // Column 0 tests bit 4 and column 4 tests bit 0. Clear bits leave the background as it is.
        if (!(glyph[row] & (0x10 >> col))) continue;
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx) {
            const int px = gx + col * kScale + dx, py = top + row * kScale + dy;
            std::memset(&pixels[(py * kSize + px) * 3], 255, 3);
          }
      }
  }

  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("cannot start a PNG");
  png_infop info = png_create_info_struct(png);
  // On an error libpng jumps back to this setjmp, which then returns non-zero, and the block frees
  // both structs before throwing. Create no object with a destructor between here and the end of
  // the writing, since the jump would skip it.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    throw std::runtime_error("cannot write a PNG");
  }
  png_set_write_fn(png, &out, WriteChunk, nullptr);
  png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed without padding, 64 * 3 = 192 bytes each.
  for (int y = 0; y < kSize; ++y) png_write_row(png, &pixels[y * kSize * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace cragway::server

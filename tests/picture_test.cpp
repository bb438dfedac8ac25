// The picture decoders (good files read, damaged ones refused cleanly) and the see-through pixels of a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/image.h"
#include "toolkit/picture.h"

namespace {

// Reads the text two hex digits at a time into one byte each; a trailing odd digit is dropped,
// because the loop needs both digits of a pair.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// Writes the value little-endian, lowest byte first, so 40 becomes 28 00 00 00; Put16 does the
// same with two bytes.
void Put32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
}
void Put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v);
  b += static_cast<char>(v >> 8);
}

// An info header of a 1-plane, uncompressed bitmap.
std::string InfoHeader(int width, int height, int depth, std::uint32_t colours) {
  std::string h;
  // The header's first field is its own size, 40 bytes in all.
  Put32(h, 40);
  Put32(h, static_cast<std::uint32_t>(width));
  // A negative height keeps its two's-complement bits through the cast, so -2 is stored as FE FF
  // FF FF, which marks rows stored top row first.
  Put32(h, static_cast<std::uint32_t>(height));
  Put16(h, 1);
  Put16(h, static_cast<std::uint16_t>(depth));
  // Compression (zero for none), image size and horizontal resolution, then the vertical
  // resolution on the next line.
  for (int i = 0; i < 3; ++i) Put32(h, 0);
  Put32(h, 0);
  // The number of palette entries; zero is passed for pictures without a palette.
  Put32(h, colours);
  Put32(h, 0);
  return h;
}

}  // namespace

TEST(Picture, BitmapWithItsOwnPixelOffsetAndPalette) {
  // A 2 x 2 top-down 8-bit bitmap with a two-colour palette and a gap before its pixels.
  std::string file = "BM";
  Put32(file, 0);
  Put32(file, 0);
  // The pixel offset is 14 (file header) + 40 (info header) + 8 (two 4-byte palette entries) + 4
  // (gap) = 66, so the decoder must skip the gap rather than read pixels straight after the
  // palette.
  Put32(file, 14 + 40 + 8 + 4);
  file += InfoHeader(2, -2, 8, 2);
  // Palette entries are blue, green, red, spare; the 24-bit result holds the first three bytes of
  // each entry in that order.
  file += std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
  file += std::string(4, '\xEE');
  // Each row holds two index bytes padded to four: indices 0,1 in the first row and 1,1 in the
  // second.
  file += std::string("\x00\x01\x00\x00\x01\x01\x00\x00", 8);
  const auto bitmap = DecodeBitmapFile(file);
  ASSERT_EQ(bitmap->Width(), 2);
  ASSERT_EQ(bitmap->Height(), 2);
  EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bitmap->ScanLine(0)), 6), "\x10\x20\x30\x40\x50\x60");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bitmap->ScanLine(1)), 6), "\x40\x50\x60\x40\x50\x60");
}

TEST(Picture, IconMaskBecomesAlpha) {
  // One 2 x 1 24-bit image, bottom-up, its height doubled for the mask; the right pixel is masked out.
  std::string image = InfoHeader(2, 2, 24, 0);
  // Two 24-bit pixels take 6 bytes, padded to 8.
  image += std::string("\x01\x02\x03\x04\x05\x06\x00\x00", 8);
  // The mask takes one bit per pixel, most significant bit first, padded to 4 bytes; 0x40 sets the
  // second pixel's bit, so only that pixel gets alpha 0.
  image += std::string("\x40\x00\x00\x00", 4);
  std::string file;
  // Reserved 0, type 1 and one image.
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 1);
  // Directory entry: width 2, height 1, no palette, reserved, 1 plane, 24 bits.
  file += std::string("\x02\x01\x00\x00\x01\x00\x18\x00", 8);
  Put32(file, static_cast<std::uint32_t>(image.size()));
  // The image starts at 22: a 6-byte header plus one 16-byte entry.
  Put32(file, 22);
  file += image;
  const auto bitmap = DecodeIconFile(file);
  ASSERT_EQ(bitmap->Width(), 2);
  ASSERT_EQ(bitmap->Height(), 1);
  EXPECT_EQ(bitmap->PixelFormat(), pf32bit);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bitmap->ScanLine(0)), 8), std::string("\x01\x02\x03\xFF\x04\x05\x06\x00", 8));
}

TEST(Picture, SeeThroughPixelsComeFromTheKeyColourOrTheBitmapsOwnAlpha) {
  // Three pixels a row, two rows; the bottom-left pixel (2, 4, 6) is the key colour, which
  // the top row's middle pixel shares.
  TBitmap rgb;
  rgb.SetSize(3, 2);
  const std::string top("\x02\x04\x06\x02\x04\x06\x09\x08\x07", 9), bottom("\x02\x04\x06\x01\x02\x03\x02\x04\x07", 9);
  std::copy(top.begin(), top.end(), rgb.ScanLine(0));
  std::copy(bottom.begin(), bottom.end(), rgb.ScanLine(1));
  TBitmap argb;
  argb.SetPixelFormat(pf32bit);
  argb.SetSize(2, 1);
  const std::string own("\x02\x04\x06\x80\x01\x02\x03\x00", 8);
  std::copy(own.begin(), own.end(), argb.ScanLine(0));
  struct Case {
    const char* name;
    // A reference is enough here, because rgb and argb outlive the cases array.
    const TBitmap& bitmap;
    bool transparent;
    std::vector<std::string> rows;
  };
  // In the transparent 24-bit case every pixel equal to (2, 4, 6) gets alpha 0 and the near match
  // (2, 4, 7) stays opaque; in the 32-bit cases the bitmap's own alphas 0x80 and 0x00 come through
  // unchanged either way.
  const Case cases[] = {
      {"24-bit, transparent", rgb, true,
       {std::string("\x02\x04\x06\x00\x02\x04\x06\x00\x09\x08\x07\xFF", 12),
        std::string("\x02\x04\x06\x00\x01\x02\x03\xFF\x02\x04\x07\xFF", 12)}},
      {"24-bit, opaque", rgb, false,
       {std::string("\x02\x04\x06\xFF\x02\x04\x06\xFF\x09\x08\x07\xFF", 12),
        std::string("\x02\x04\x06\xFF\x01\x02\x03\xFF\x02\x04\x07\xFF", 12)}},
      {"32-bit, transparent", argb, true, {own}},
      {"32-bit, opaque", argb, false, {own}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap alpha = AlphaBitmap(c.bitmap, c.transparent);
    ASSERT_EQ(alpha.PixelFormat(), pf32bit);
    ASSERT_EQ(alpha.Width(), c.bitmap.Width());
    ASSERT_EQ(alpha.Height(), static_cast<int>(c.rows.size()));
    for (int y = 0; y < alpha.Height(); ++y)
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(alpha.ScanLine(y)), c.rows[y].size()), c.rows[y]) << "row " << y;
  }
}

TEST(Picture, DamagedFilesAreRefusedWithAnError) {
  // Each file is whole; none may be read outside its bytes, and each must raise the toolkit's error.
  const struct {
    const char* what;
    const char* error;  // part of the message
    const char* hex;
  } cases[] = {
      {"pixel index past a palette that runs out of the file", "palette runs past",
       "424d3a000000000000003600000028000000010000000100000001000800000000000400000000000000000000000000000000000000ff000000"},
      {"header size of a megabyte", "header runs past",
       "424d3a00000000000000360000000000100001000000010000000100080000000000000000000000000000000000000000000000000000000000"},
      {"icon with 0x40000001 colours", "Invalid bitmap palette",
       "000001000100010100000100080034000000160000002800000001000000020000000100080000000000000000000000000000000000010000400000000000000000ff00000000000000"},
      {"height INT_MIN", "Invalid bitmap size", "424d36000000000000003600000028000000010000000000008001001800000000000000000000000000000000000000000000000000"},
      {"width INT_MIN", "Invalid bitmap size", "424d36000000000000003600000028000000000000800100000001001800000000000000000000000000000000000000000000000000"},
      {"pixel offset past the end", "pixels run past",
       "424dff00000000000000fdffffff28000000010000000100000001001800000000000000000000000000000000000000000000000000ffffff00"},
      {"header size past the end", "header runs past", "424d3a000000000000003600000030000000010000000100000001001800000000000000000000000000000000000000000000000000ffffff00"},
      {"icon image past the end", "icon's image runs past", "00000100010001010000010018003400000016000001"},
      {"icon directory longer than the file", "icon's directory runs past", "0000010005000101000001001800340000001600000028000000"},
      {"icon image larger than its entry", "header runs past", "000001000100010100000100180010000000160000002800000001000000020000000100180000000000000000000000000000000000000000000000000000000000ffffff0000000000"},
      {"rows of a 4096 x 4096 bitmap in a small file", "pixels run past",
       "424d3a0000000000000036000000280000000010000000100000010018000000000000000000000000000000000000000000000000000000ffffff00"},
  };
  for (const auto& c : cases) {
    const std::string file = FromHex(c.hex);
    try {
      // The decoder is chosen by the bitmap signature; every other case goes to the icon decoder.
      if (file.substr(0, 2) == "BM")
        DecodeBitmapFile(file);
      else
        DecodeIconFile(file);
      // Reached only when decoding returned without throwing.
      ADD_FAILURE() << "accepted: " << c.what;
    } catch (const Exception& e) {
      // Only the toolkit's Exception is caught here, so any other exception type leaves the loop
      // and gtest reports it as a failure.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

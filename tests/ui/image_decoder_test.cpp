/*
 * Checks the PNG and JPEG decoders against every image embedded in the program. Each asset in one
 * table is decoded from its full byte count and must give a 32-bit image of its listed size.
 * Halved, empty, repeated-byte and wrong-format input must each give a null image. Both tests walk
 * the same table through one helper that picks the decoder by the asset's flag.
 */
#include "ui/image_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/embedded_assets.h"

namespace qlt {
namespace {

struct Asset {
  const char* name;
  const unsigned char* bytes;
  unsigned int size;
  // Chooses decodePng over decodeJpeg in decode; width and height are the pixel size the decoded
  // image must have.
  bool png;
  int width, height;
};

const Asset kAssets[] = {
    {"skin", qlt_skin_png, qlt_skin_png_size, true, 849, 290},
    {"close image", qlt_close_png, qlt_close_png_size, true, 47, 18},
    {"play indicator", qlt_play_indicator_jpg, qlt_play_indicator_jpg_size, false, 6, 11},
    {"pause indicator", qlt_pause_indicator_jpg, qlt_pause_indicator_jpg_size, false, 6, 7},
    {"stop indicator", qlt_stop_indicator_jpg, qlt_stop_indicator_jpg_size, false, 6, 7},
    {"open button", qlt_open_button_jpg, qlt_open_button_jpg_size, false, 57, 57},
    {"pause button", qlt_pause_button_jpg, qlt_pause_button_jpg_size, false, 55, 57},
    {"stop button", qlt_stop_button_jpg, qlt_stop_button_jpg_size, false, 57, 57},
};

// The byte count is passed apart from the asset so callers can feed less than the whole, such as
// half or zero bytes.
QImage decode(const Asset& a, size_t size) {
  return a.png ? decodePng(a.bytes, size) : decodeJpeg(a.bytes, size);
}

TEST(ImageDecoder, EveryEmbeddedImageDecodesAtItsSize) {
  for (const Asset& a : kAssets) {
    const QImage image = decode(a, a.size);
    ASSERT_FALSE(image.isNull()) << a.name;
    EXPECT_EQ(image.size(), QSize(a.width, a.height)) << a.name;
    EXPECT_EQ(image.depth(), 32) << a.name;
  }
  // The PNGs keep straight alpha: the skin is see-through at its corner, opaque on the panel.
  const QImage skin = decodePng(qlt_skin_png, qlt_skin_png_size);
  EXPECT_EQ(skin.format(), QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(skin.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(skin.pixel(424, 100)), 255);
}

TEST(ImageDecoder, CutOrForeignBytesGiveANullImage) {
  for (const Asset& a : kAssets) {
    // Integer halving rounds down, so an odd size loses one byte more than half; a decoder that
    // returned a partly decoded picture would fail here.
    EXPECT_TRUE(decode(a, a.size / 2).isNull()) << a.name << " cut in half";
    EXPECT_TRUE(decode(a, 0).isNull()) << a.name << " empty";
  }
  const std::vector<unsigned char> noise(4096, 0x5A);
  EXPECT_TRUE(decodePng(noise.data(), noise.size()).isNull());
  EXPECT_TRUE(decodeJpeg(noise.data(), noise.size()).isNull());
  // Each decoder refuses the other's format.
  EXPECT_TRUE(decodePng(qlt_open_button_jpg, qlt_open_button_jpg_size).isNull());
  EXPECT_TRUE(decodeJpeg(qlt_skin_png, qlt_skin_png_size).isNull());
}

}  // namespace
}  // namespace qlt

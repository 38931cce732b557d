// Decoding the embedded images with libpng and libjpeg into Qt images.
#pragma once

#include <QImage>
#include <cstddef>

namespace qlt {

// A PNG as 32-bit ARGB with straight (not premultiplied) alpha; a null image when the bytes
// are not a PNG that decodes.
QImage decodePng(const unsigned char* bytes, size_t size);

// A JPEG as 32-bit RGB (alpha 255); a null image when the bytes do not decode completely.
QImage decodeJpeg(const unsigned char* bytes, size_t size);

}  // namespace qlt

#include "ui/image_decoder.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace qlt {

QImage decodePng(const unsigned char* bytes, size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return {};
  // BGRA bytes are Format_ARGB32 on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  QImage out(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_ARGB32);
  if (out.isNull() ||
      !png_image_finish_read(&image, nullptr, out.bits(),
                             static_cast<png_int_32>(out.bytesPerLine()), nullptr)) {
    png_image_free(&image);
    return {};
  }
  return out;
}

namespace {

// libjpeg reports fatal errors through error_exit, which by default ends the process.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void ignoreJpegMessage(j_common_ptr) {}

}  // namespace

QImage decodeJpeg(const unsigned char* bytes, size_t size) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onJpegError;
  error.manager.output_message = ignoreJpegMessage;
  // Changed between setjmp and a possible longjmp, so volatile: its value survives the jump.
  QImage* volatile out = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    delete out;
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  info.out_color_space = JCS_EXT_BGRX;  // the byte order of Format_RGB32
  jpeg_start_decompress(&info);
  out = new QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB32);
  while (!out->isNull() && info.output_scanline < info.output_height) {
    JSAMPROW row = out->scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  // A cut JPEG only warns: take it as broken, like one too large to hold.
  const bool complete = !out->isNull() && error.manager.num_warnings == 0;
  if (complete) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  QImage result = complete ? *out : QImage();
  delete out;
  return result;
}

}  // namespace qlt

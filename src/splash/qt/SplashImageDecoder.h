#pragma once

#include <QImage>
#include <optional>
#include <string>

namespace Orvane {

// Decodes image bytes that come from outside (downloaded splash images, the icon file). Only PNG
// and JPEG are read, the bytes are capped at kMaxBytes and the picture at kMaxSide pixels a side,
// checked before any pixel is decoded. Nothing when the bytes are not such an image. Any thread.
class SplashImageDecoder {
 public:
  static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;
  static constexpr int kMaxSide = 4096;

  static std::optional<QImage> Decode(const std::string& bytes);
  static std::optional<QImage> DecodeFile(const std::string& path);
};

}  // namespace Orvane

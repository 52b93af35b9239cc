#include "src/splash/qt/SplashImageDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <string_view>

namespace Orvane {

namespace {

// Decoded pixels of the largest accepted picture, 4096 x 4096 x 4 bytes, in the reader's megabytes.
constexpr int kAllocationLimitMegabytes = 64;

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kJpegSignature("\xff\xd8\xff", 3);

// "png" or "jpeg" by the bytes' signature; null for anything else.
const char* FormatOf(std::string_view bytes) {
  if (bytes.starts_with(kPngSignature)) return "png";
  if (bytes.starts_with(kJpegSignature)) return "jpeg";
  return nullptr;
}

}  // namespace

std::optional<QImage> SplashImageDecoder::Decode(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
  const char* format = FormatOf(bytes);
  if (format == nullptr) return std::nullopt;
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // The format named and nothing guessed, so that the reader does not load every image plugin to
  // ask it whether it knows the bytes.
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setAllocationLimit(kAllocationLimitMegabytes);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return image;
}

std::optional<QImage> SplashImageDecoder::DecodeFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // One byte over the cap is enough for Decode to refuse it, whatever the file claims its size is.
  const QByteArray data = file.read(static_cast<qint64>(kMaxBytes) + 1);
  return Decode(data.toStdString());
}

}  // namespace Orvane

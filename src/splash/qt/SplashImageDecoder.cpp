#include "src/splash/qt/SplashImageDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

namespace Orvane {

namespace {

// Decoded pixels of the largest accepted picture, 4096 x 4096 x 4 bytes, in the reader's megabytes.
constexpr int kAllocationLimitMegabytes = 64;

}  // namespace

std::optional<QImage> SplashImageDecoder::Decode(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAllocationLimit(kAllocationLimitMegabytes);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg") return std::nullopt;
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

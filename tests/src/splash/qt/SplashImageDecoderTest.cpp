/*
 * Feeds SplashImageDecoder with pictures encoded in memory, damaged bytes and files on disk, and
 * checks which of them give an image. Decode takes the bytes themselves and DecodeFile a path;
 * both return an optional that is empty on refusal.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <fstream>

#include "src/splash/qt/SplashImageDecoder.h"
#include "tests/src/splash/qt/OffscreenQt.h"

namespace Orvane {
namespace {

std::string Encode(const QSize& size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

TEST(SplashImageDecoderTest, AcceptsOnlySmallPngAndJpeg) {
  StartOffscreenQt();
  const std::string png = Encode({40, 30}, "PNG");
  // The first half still begins with the PNG signature, so recognising the format must not be
  // enough.
  std::string truncated = png.substr(0, png.size() / 2);
  // The explicit length of 4 below keeps the leading zero byte, which would otherwise end the
  // string at once.
  std::string oversizedHeader = png;
  // Width field of the PNG header (bytes 16..19, big-endian): claim 70000 pixels.
  oversizedHeader.replace(16, 4, std::string("\x00\x01\x11\x70", 4));
  const std::pair<std::string, bool> cases[] = {
      {png, true},
      {Encode({40, 30}, "JPEG"), true},
      {Encode({40, 30}, "BMP"), false},
      {Encode({40, 30}, "PPM"), false},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", false},
      {"not an image", false},
      {"", false},
      {truncated, false},
      {oversizedHeader, false},
      {Encode({SplashImageDecoder::kMaxSide + 1, 2}, "PNG"), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto decoded = SplashImageDecoder::Decode(cases[i].first);
    EXPECT_EQ(decoded.has_value(), cases[i].second) << "case " << i;
    if (decoded) {
      EXPECT_EQ(decoded->size(), QSize(40, 30));
    }
  }
}

TEST(SplashImageDecoderTest, RefusesBytesOverTheCapBeforeDecoding) {
  std::string huge = Encode({4, 4}, "PNG");
  // One byte over the cap, with zeros behind a complete 4x4 picture: a decoder that stopped at the
  // end of the PNG data could accept it, so the size has to be checked first.
  huge.resize(SplashImageDecoder::kMaxBytes + 1, '\0');
  EXPECT_FALSE(SplashImageDecoder::Decode(huge).has_value());
}

// The icon file: read up to the cap only, so an endless file such as a device is refused too.
TEST(SplashImageDecoderTest, ReadsFilesUpToTheCap) {
  const LicenceFolder folder;
  const auto icon = folder.Path() / "icon.png";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // decoded.
  std::ofstream(icon, std::ios::binary) << Encode({40, 30}, "PNG");
  const std::pair<std::string, bool> cases[] = {
      {icon.string(), true},
      {(folder.Path() / "missing.png").string(), false},
      {folder.Path().string(), false},
      {"/dev/zero", false},
      {"", false},
  };
  for (const auto& [path, decoded] : cases) {
    EXPECT_EQ(SplashImageDecoder::DecodeFile(path).has_value(), decoded) << path;
  }
}

}  // namespace
}  // namespace Orvane

/*
 * Checks the SHA-1, MD5 and SHA-256 helpers against known digests, then checks that hashing a file
 * or feeding a Hasher in pieces gives the same result as hashing the whole text at once.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/Hash.h"
#include "platform/base/Hasher.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

TEST(Hash, KnownDigestsAsLowercaseHex) {
  EXPECT_EQ(Util::SHA1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Util::SHA1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(MD5Generate({}, ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Generate({'a', 'b', 'c'}, ""), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(SHA256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hash, Md5TextFollowsTheData) {
  // The text argument is hashed after the bytes: "ab" with "c" equals "abc" and differs from
  // "cab".
  EXPECT_EQ(MD5Generate({'a', 'b'}, "c"), MD5Generate({'a', 'b', 'c'}, ""));
  EXPECT_NE(MD5Generate({'a', 'b'}, "c"), MD5Generate({'c', 'a', 'b'}, ""));
}

TEST(Hash, BinaryDataIsHashedWhole) {
  // The explicit length keeps the NUL and the b; built from the literal alone, the string would
  // end at "a".
  const std::string withNul("a\0b", 3);
  EXPECT_NE(Util::SHA1(withNul), Util::SHA1("a"));
}

TEST(Hash, FileDigestEqualsInMemoryDigestAcrossBlocks) {
  Orvane::Test::TempEnvironment environment;
  std::string content;
  // Numbered lines make the content differ throughout, so a block that is skipped, repeated or
  // swapped changes the digest.
  for (int i = 0; content.size() < 200 * 1024; ++i) content += std::to_string(i) + '\n';
  const auto file = environment.tmp() / "image.bin";
  std::ofstream(file, std::ios::binary) << content;

  EXPECT_EQ(SHA256File(file), SHA256(content));
  // A missing file and a directory both give nullopt, not the digest of empty data.
  EXPECT_EQ(SHA256File(environment.tmp() / "missing"), std::nullopt);
  EXPECT_EQ(SHA256File(environment.tmp()), std::nullopt);
}

TEST(Hasher, IncrementalUpdatesEqualOneShotAndFinishIsFinal) {
  Hasher hasher(Hasher::Algorithm::SHA256);
  hasher.update("a");
  hasher.update("bc");
  EXPECT_EQ(hasher.finish(), SHA256("abc"));
  // Once finished, a Hasher refuses further data and a second finish with logic_error.
  EXPECT_THROW(hasher.update("d"), std::logic_error);
  EXPECT_THROW(hasher.finish(), std::logic_error);
}

}  // namespace
}  // namespace Orvane::Core

// orvane-stamp-tag: copies a distribution file and appends a distribution tag trailer to the copy.
//
//   orvane-stamp-tag [--replace] INPUT OUTPUT TAG_JSON
//
// TAG_JSON must be a JSON object. An input that already ends in a tag trailer is refused unless
// --replace is given, in which case the old trailer is left out of the copy. Exit codes: 0 done,
// 1 failed, 2 wrong usage.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesystem/AtomicFile.h"
#include "platform/os/DistributionTag.h"

namespace {

namespace fs = std::filesystem;
using Orvane::Core::DistributionTag;

constexpr const char* kUsage = "usage: orvane-stamp-tag [--replace] INPUT OUTPUT TAG_JSON\n";

struct Arguments {
  bool replace = false;
  fs::path input;
  fs::path output;
  std::string json;
};

bool ParseArguments(int argc, char** argv, Arguments& arguments) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--replace") {
      arguments.replace = true;
    } else if (argument.rfind("--", 0) == 0) {
      return false;
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 3) return false;
  arguments.input = positional[0];
  arguments.output = positional[1];
  arguments.json = positional[2];
  return true;
}

// The tag written compactly; throws std::invalid_argument when it is not a JSON object or too long.
std::string NormalisedTag(const std::string& json) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument(std::string("the tag is not JSON: ") + e.what());
  }
  if (!value.is_object()) throw std::invalid_argument("the tag is not a JSON object");
  return value.dump();
}

// How many bytes of the input belong in the copy.
std::uint64_t PayloadSize(const Arguments& arguments) {
  std::error_code error;
  const auto size = fs::file_size(arguments.input, error);
  if (error || !fs::is_regular_file(arguments.input, error)) {
    throw std::runtime_error("cannot read " + arguments.input.string());
  }
  const auto trailer = DistributionTag::inspect(arguments.input);
  if (trailer.status == DistributionTag::Status::None) return size;
  if (!arguments.replace) {
    throw std::runtime_error(arguments.input.string() +
                             " already ends in a tag trailer (use --replace to replace it)");
  }
  if (trailer.start >= size) {
    throw std::runtime_error(
        arguments.input.string() +
        " ends in a broken tag trailer whose start is unknown: " + trailer.problem);
  }
  return trailer.start;
}

// Writes the copy next to the output and renames it into place, so a failed run leaves no
// half-written output. The copy keeps the input's permission bits.
void WriteCopy(const Arguments& arguments, std::uint64_t payloadSize, const std::string& trailer) {
  Orvane::Core::AtomicFile out(arguments.output);
  std::ifstream in(arguments.input, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + arguments.input.string());
  std::vector<char> block(1 << 16);
  for (std::uint64_t left = payloadSize; left > 0 && in;) {
    const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
    in.read(block.data(), chunk);
    out.write(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    left -= static_cast<std::uint64_t>(in.gcount());
    if (in.gcount() != chunk) throw std::runtime_error("cannot read " + arguments.input.string());
  }
  out.write(trailer);
  out.commit(static_cast<mode_t>(fs::status(arguments.input).permissions()));
}

void Stamp(const Arguments& arguments) {
  std::error_code error;
  if (fs::equivalent(arguments.input, arguments.output, error)) {
    throw std::runtime_error("the output must not be the input");
  }
  const auto trailer = DistributionTag::encode(NormalisedTag(arguments.json));
  WriteCopy(arguments, PayloadSize(arguments), trailer);
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!ParseArguments(argc, argv, arguments)) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    Stamp(arguments);
  } catch (const std::exception& e) {
    std::cerr << "orvane-stamp-tag: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

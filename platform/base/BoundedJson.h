#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace Orvane::Core {

// Documents from outside (stored files, server replies, tags, the configuration) nest at most this
// many arrays and objects. The JSON writer recurses once per level, so a value read without the
// bound could exhaust the stack when it is written out again.
inline constexpr int kMaxJsonDepth = 64;

// `text` read as strict JSON (no comments) with at most kMaxJsonDepth nested arrays and objects.
// Throws nlohmann::json::parse_error for text that is not JSON: a NUL byte anywhere in it and a
// number past a double's range included. Throws std::length_error for a document nested deeper.
// Reentrant.
nlohmann::json ParseBoundedJson(std::string_view text);

}  // namespace Orvane::Core

#pragma once

#include <string>

namespace Orvane::Core {

// A shared library loaded at run time, by its file name, when the first of its users needs it
// rather than with the program; never unloaded, so that what it handed out stays valid until the
// process ends. Safe for concurrent use.
class LoadedLibrary {
 public:
  // Loads `name` (binding its functions lazily, its symbols kept to itself); a failure is logged.
  explicit LoadedLibrary(const std::string& name);
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Sets `function` to the library's `symbol`; false, with `function` null, when the library did
  // not load or lacks it (logged).
  template <typename Function>
  bool resolve(const char* symbol, Function& function) const {
    function = reinterpret_cast<Function>(find(symbol));
    return function != nullptr;
  }

 private:
  void* find(const char* symbol) const;

  const std::string name_;
  void* handle_;
};

}  // namespace Orvane::Core

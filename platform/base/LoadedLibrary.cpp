/*
 * Opens a library with dlopen in the constructor and looks up symbols through the handle kept from
 * it.
 */
#include "platform/base/LoadedLibrary.h"

#include <dlfcn.h>
#include <glog/logging.h>

namespace Orvane::Core {

LoadedLibrary::LoadedLibrary(const std::string& name)
    : name_(name), handle_(::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
  if (handle_ == nullptr) LOG(ERROR) << "Cannot load " << name_ << ": " << ::dlerror();
}

void* LoadedLibrary::find(const char* symbol) const {
  // On Linux a null handle means RTLD_DEFAULT, so dlsym would search the libraries already loaded.
  if (handle_ == nullptr) return nullptr;
  void* found = ::dlsym(handle_, symbol);
  if (found == nullptr) LOG(ERROR) << name_ << " lacks " << symbol;
  return found;
}

}  // namespace Orvane::Core

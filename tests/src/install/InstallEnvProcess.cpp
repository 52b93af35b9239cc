// A program that makes an install environment plist the way a runner does and ends without ever
// removing it, as an installer whose runners were never destroyed: prints the plist's name, then
// returns from main, so that only what the runner library does at exit can remove it.
#include <filesystem>
#include <iostream>

#include "src/install/linux/InstallEnvironmentFiles.h"

int main() {
  auto plist = Orvane::CreateInstallEnvPlist("product");
  plist->setString("BUNDLE_NAME", "product");
  if (!std::filesystem::exists(plist->path())) return 1;
  // Never removed, as by a runner the program never got to destroy: a plist's own end leaves the
  // file.
  std::cout << plist->path().filename().string() << std::endl;
  return 0;
}

#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <utility>

#include "App/AssetFetchManager/IRemoteResource.h"

namespace Orvane {

// Kinds of download; the value also selects the accepted file extension and the content check.
struct DownloadType {
  enum Value : int {
    IMAGE = 0,    // a splash image (".png")
    PRODUCT = 1,  // a product's disk image (".dmg")
    CONFIG = 2,   // the configuration (any extension)
  };
};

// The largest file of each kind that is kept: a transfer that passes the bound is stopped and its
// file removed; the same bounds apply when a file is read back.
struct DownloadBounds {
  static constexpr std::uint64_t kConfigBytes = 4 * 1024 * 1024;
  static constexpr std::uint64_t kImageBytes = 16 * 1024 * 1024;

  // The bound of a DownloadType value; 0 (none) for disk images and unknown types.
  static constexpr std::uint64_t For(int type) {
    return type == DownloadType::CONFIG  ? kConfigBytes
           : type == DownloadType::IMAGE ? kImageBytes
                                         : 0;
  }
};

// The download manager's state of a download, and its two enumerations, as the controller uses
// them.
using DownloadState = App::IRemoteResource::State;
using DownloadStatus = App::IRemoteResource::DownloadStatus;
using DownloadError = App::IRemoteResource::DownloadError;

// One download job; a copyable value, also the payload of the download events.
struct DownloadItem {
  DownloadItem() = default;
  DownloadItem(int type, std::string id, std::string url, boost::filesystem::path path = {},
               bool sameResource = false, std::string sha256 = {})
      : type(type),
        id(std::move(id)),
        url(std::move(url)),
        path(std::move(path)),
        sameResource(sameResource),
        sha256(std::move(sha256)) {}

  int type = DownloadType::IMAGE;
  std::string id;                // "config", a splash page name, or the product's identifier
  std::string url;               // where to fetch the file
  boost::filesystem::path path;  // destination; empty asks the adapter for its default
  DownloadState state;           // as of the manager's last notification for this request
  bool sameResource = false;     // joined to an earlier request for the same URL
  std::string sha256;            // lower-case hex digest the file must have; empty: any
};

}  // namespace Orvane

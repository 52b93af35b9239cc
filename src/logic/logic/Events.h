#pragma once

#include "src/logic/logic/DownloadItem.h"
#include "src/logic/logic/State.h"

namespace Orvane {

// Base of the four download events; item is copied from the adapter's request when posted.
template <class T>
struct DownloadBaseEvent {
  DownloadItem item;
};

struct StartDownload : DownloadBaseEvent<StartDownload> {};
struct UpdateProgressDownload : DownloadBaseEvent<UpdateProgressDownload> {};
struct FinishDownload : DownloadBaseEvent<FinishDownload> {};
struct FailDownload : DownloadBaseEvent<FailDownload> {};

struct StateChanged {
  State state = State::LOADING;
};

struct RetryPressed {};

}  // namespace Orvane

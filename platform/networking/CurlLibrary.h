#pragma once

#include <curl/curl.h>

namespace Orvane::Networking {

// libcurl is loaded with the first request, not with the program (see CurlLibrary.cpp). Its plain
// functions keep their own names; the two that take their value after "..." are called through
// these, which hand the value on exactly as libcurl's own would read it. Without libcurl both
// answer CURLE_FAILED_INIT. Safe for concurrent use on distinct handles.
using CurlSetoptFunction = CURLcode (*)(CURL*, CURLoption, ...);
using CurlGetinfoFunction = CURLcode (*)(CURL*, CURLINFO, ...);
CurlSetoptFunction LoadedCurlSetopt();
CurlGetinfoFunction LoadedCurlGetinfo();

// curl_easy_setopt of the loaded library.
template <typename Value>
CURLcode CurlSetOption(CURL* handle, CURLoption option, Value value) {
  return LoadedCurlSetopt()(handle, option, value);
}

// curl_easy_getinfo of the loaded library; `result` receives the information.
template <typename Result>
CURLcode CurlGetInfo(CURL* handle, CURLINFO info, Result* result) {
  return LoadedCurlGetinfo()(handle, info, result);
}

}  // namespace Orvane::Networking

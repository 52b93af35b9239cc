#pragma once

#include <curl/curl.h>

#include <ctime>

namespace Orvane::Networking {

// libcurl is loaded with the first request, not with the program (see CurlLibrary.cpp). Each
// function here stands for libcurl's of the same meaning (CurlEasyInit for curl_easy_init...) under
// a name of its own that the library does not export: a program that loads it beside its own
// libcurl keeps its calls bound to its libcurl, and ours to the one we load. Without libcurl they
// fail as libcurl fails to initialise (CURLE_FAILED_INIT, no handle, no list, no URL handle, -1). Safe for
// concurrent use on distinct handles.
#pragma GCC visibility push(hidden)

CURLcode CurlGlobalInit(long flags);
CURL* CurlEasyInit();
void CurlEasyCleanup(CURL* handle);
CURLcode CurlEasyPerform(CURL* handle);
const char* CurlEasyStrerror(CURLcode code);
curl_slist* CurlSlistAppend(curl_slist* list, const char* text);
void CurlSlistFreeAll(curl_slist* list);
std::time_t CurlGetdate(const char* text, const std::time_t* unused);
// The URL parser, for reading a host as the transfers will.
CURLU* CurlUrl();
void CurlUrlCleanup(CURLU* handle);
CURLUcode CurlUrlSet(CURLU* handle, CURLUPart part, const char* content, unsigned int flags);
CURLUcode CurlUrlGet(CURLU* handle, CURLUPart part, char** content, unsigned int flags);
void CurlFree(void* pointer);

// The two that take their value after "..." are called through these, which hand the value on
// exactly as libcurl's own would read it.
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

#pragma GCC visibility pop

}  // namespace Orvane::Networking

// The libcurl functions the HTTP client calls, loaded on first use instead of with the program:
// libcurl and the dozens of libraries it needs (TLS, Kerberos, LDAP, SSH...) then cost nothing
// until the first request, which the installer makes after its window shows. Each plain function
// forwards to libcurl's own under a name of ours (CurlLibrary.h); the two variadic ones are handed
// out as pointers, since a forwarder could not pass their value on soundly. When libcurl cannot be
// loaded they fail as libcurl fails to initialise (CURLE_FAILED_INIT, no handle, no list,
// no URL handle).
#include "platform/networking/CurlLibrary.h"

#include "platform/base/LoadedLibrary.h"

namespace {

struct CurlLibrary {
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
  time_t (*getdate)(const char*, const time_t*) = nullptr;
  CURLU* (*url)() = nullptr;
  void (*urlCleanup)(CURLU*) = nullptr;
  CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
  CURLUcode (*urlGet)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
  void (*free)(void*) = nullptr;
  bool complete = false;

  // All of them or none.
  bool loaded() const { return complete; }
};

CurlLibrary Load() {
  static const Orvane::Core::LoadedLibrary library("libcurl.so.4");
  CurlLibrary curl;
  curl.complete = library.resolve("curl_global_init", curl.globalInit) &&
                  library.resolve("curl_easy_init", curl.easyInit) &&
                  library.resolve("curl_easy_cleanup", curl.easyCleanup) &&
                  library.resolve("curl_easy_perform", curl.easyPerform) &&
                  library.resolve("curl_easy_setopt", curl.easySetopt) &&
                  library.resolve("curl_easy_getinfo", curl.easyGetinfo) &&
                  library.resolve("curl_easy_strerror", curl.easyStrerror) &&
                  library.resolve("curl_slist_append", curl.slistAppend) &&
                  library.resolve("curl_slist_free_all", curl.slistFreeAll) &&
                  library.resolve("curl_getdate", curl.getdate);
  // The URL parser, for reading a host as the transfers will.
  curl.complete = curl.complete && library.resolve("curl_url", curl.url) &&
                  library.resolve("curl_url_cleanup", curl.urlCleanup) &&
                  library.resolve("curl_url_set", curl.urlSet) &&
                  library.resolve("curl_url_get", curl.urlGet) &&
                  library.resolve("curl_free", curl.free);
  return curl;
}

const CurlLibrary& Curl() {
  static const CurlLibrary s_curl = Load();
  return s_curl;
}

CURLcode SetoptUnavailable(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode GetinfoUnavailable(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }

}  // namespace

namespace Orvane::Networking {

CurlSetoptFunction LoadedCurlSetopt() {
  return Curl().loaded() ? Curl().easySetopt : &SetoptUnavailable;
}

CurlGetinfoFunction LoadedCurlGetinfo() {
  return Curl().loaded() ? Curl().easyGetinfo : &GetinfoUnavailable;
}

CURLcode CurlGlobalInit(long flags) {
  return Curl().loaded() ? Curl().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* CurlEasyInit() { return Curl().loaded() ? Curl().easyInit() : nullptr; }

void CurlEasyCleanup(CURL* handle) {
  if (Curl().loaded()) Curl().easyCleanup(handle);
}

CURLcode CurlEasyPerform(CURL* handle) {
  return Curl().loaded() ? Curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

const char* CurlEasyStrerror(CURLcode code) {
  return Curl().loaded() ? Curl().easyStrerror(code) : "libcurl is not available";
}

curl_slist* CurlSlistAppend(curl_slist* list, const char* text) {
  return Curl().loaded() ? Curl().slistAppend(list, text) : nullptr;
}

void CurlSlistFreeAll(curl_slist* list) {
  if (Curl().loaded()) Curl().slistFreeAll(list);
}

std::time_t CurlGetdate(const char* text, const std::time_t* unused) {
  return Curl().loaded() ? Curl().getdate(text, unused) : -1;
}

CURLU* CurlUrl() { return Curl().loaded() ? Curl().url() : nullptr; }

void CurlUrlCleanup(CURLU* handle) {
  if (Curl().loaded()) Curl().urlCleanup(handle);
}

CURLUcode CurlUrlSet(CURLU* handle, CURLUPart part, const char* content, unsigned int flags) {
  return Curl().loaded() ? Curl().urlSet(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode CurlUrlGet(CURLU* handle, CURLUPart part, char** content, unsigned int flags) {
  return Curl().loaded() ? Curl().urlGet(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void CurlFree(void* pointer) {
  if (Curl().loaded()) Curl().free(pointer);
}

}  // namespace Orvane::Networking

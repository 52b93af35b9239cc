#pragma once

#include "App/AssetFetchManager/Downloader/INetworkStateChecker.h"
#include "App/AssetFetchManager/IErrorHandler.h"
#include "App/AssetFetchManager/IEventTracer.h"
#include "App/AssetFetchManager/IPostProcessor.h"
#include "App/AssetFetchManager/IResourceValidator.h"

// The collaborators the download manager uses when its caller supplies none. Each does nothing.
namespace Orvane::App {

class EventTracerStub : public IEventTracer {
 public:
  void trace(Event, const TraceRecord&) const override {}
};

// Always online.
class NetworkStateCheckerStub : public INetworkStateChecker {
 public:
  int getState() const override { return Online; }
};

// Never finds a file corrupted.
class PostProcessorStub : public IPostProcessor {
 public:
  bool process(const ResourceDescriptor*) override { return false; }
};

// Accepts every file.
class ResourceValidatorStub : public IResourceValidator {
 public:
  Verdict validate(const ResourceDescriptor*) override { return Verdict::Acceptable; }
};

// Turns no failure into a cancellation.
class ErrorHandlerStub : public IErrorHandler {
 public:
  bool onError(const ResourceDescriptor*, DownloaderErrorCode, int, const std::string&) override {
    return false;
  }
};

}  // namespace Orvane::App

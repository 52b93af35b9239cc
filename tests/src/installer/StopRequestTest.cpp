#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/installer/StopRequest.h"

namespace Orvane {
namespace {

TEST(StopRequestTest, AnsweredOnceByTheHandlerAttachedThenOrLater) {
  std::vector<std::string> answers;
  const auto record = [&](const std::string& reason) { answers.push_back(reason); };

  StopRequest early;
  early.request("SIGTERM");  // before the run: waits for it
  early.request("SIGINT");
  early.attach(record);
  early.request("SIGHUP");
  EXPECT_EQ(answers, std::vector<std::string>{"SIGTERM"});

  answers.clear();
  StopRequest during;
  during.attach(record);
  during.request("SIGINT");
  during.detach();
  EXPECT_EQ(answers, std::vector<std::string>{"SIGINT"});

  answers.clear();
  StopRequest after;
  after.attach(record);
  after.detach();
  after.request("SIGHUP");  // after the run: nobody answers
  EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace Orvane

/*
 * Pins down the exact text the serializer gives for one event and for a batch, and which stored
 * texts a batch leaves out. The fixture fixes the time and the version, the two inputs that would
 * make the output vary, so whole strings can be compared. Two table-driven suites take an event or
 * a stored text per case; the plain tests after them cover logging, order, mixed batches and a
 * round trip from serialize through makeBatch. The captured log tells texts that do not parse from
 * texts that parse but cannot be sent.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "platform/base/BoundedJson.h"
#include "tests/Tracking/EventRelay/TestDoubles.h"
#include "tests/support/LogCapture.h"

namespace Orvane::Tracking::Instant {
namespace {

class JsonEventSerializerTest : public ::testing::Test {
 protected:
  Orvane::Test::LogCapture log;
  std::shared_ptr<Testing::FakeClock> clock = std::make_shared<Testing::FakeClock>(1700000000);
  JsonEventSerializer serializer{Core::Version({1, 2, 3, 4}), clock};
};

struct EventTextCase {
  const char* name;
  Event event;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const EventTextCase& value, std::ostream* out) { *out << value.name; }

class EventTextTest : public JsonEventSerializerTest,
                      public ::testing::WithParamInterface<EventTextCase> {};

TEST_P(EventTextTest, WritesTheEventFile) {
  EXPECT_EQ(serializer.serialize(GetParam().event), GetParam().text);
}

// Keys come out sorted, so b then a is written as a then b, and empty params become null rather
// than {}. An event without a name becomes the text null, which the batch filter refuses further
// down. Valid UTF-8 stays as raw bytes, while the stray byte FF turns into the replacement
// character EF BF BD instead of making the dump throw.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventTextTest,
    ::testing::Values(EventTextCase{"SortedCompact",
                                    {"A", {{"b", "1"}, {"a", "2"}}},
                                    R"({"name":"A","params":{"a":"2","b":"1"}})"},
                      EventTextCase{"NoParams", {"A", {}}, R"({"name":"A","params":null})"},
                      EventTextCase{"EmptyName", {"", {{"a", "1"}}}, "null"},
                      EventTextCase{"RawUtf8",
                                    {"A", {{"k", "\xC3\xA9"}}},
                                    "{\"name\":\"A\",\"params\":{\"k\":\"\xC3\xA9\"}}"},
                      EventTextCase{"InvalidUtf8Replaced",
                                    {"A", {{"k", "x\xFFy"}}},
                                    "{\"name\":\"A\",\"params\":{\"k\":\"x\xEF\xBF\xBDy\"}}"},
                      EventTextCase{"Escapes",
                                    {"A", {{"k", "\"\\\n\x01"}}},
                                    R"({"name":"A","params":{"k":"\"\\\n\u0001"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonEventSerializerTest, EmptyNameIsLogged) {
  serializer.serialize(Event{"", {}});
  EXPECT_EQ(log.linesContaining("Empty event name").size(), 1u);
}

struct BatchFilterCase {
  const char* name;
  std::string text;
  bool accepted;
  // Stays false for texts that are valid JSON but lack what sending needs: those are dropped
  // without the parse warning.
  bool parseWarning = false;
};

// A sendable event with an extra parameter of `arrays` nested arrays.
std::string WithNestedParameter(int arrays) {
  // The event object and params add two levels, so 3 arrays make a text 5 levels deep. That is why
  // kMaxJsonDepth - 2 arrays just reach the bound and kMaxJsonDepth - 1 arrays exceed it by one.
  return R"({"name":"A","params":{"HUID":"h","PRODUCT_NAME":"p","x":)" + std::string(arrays, '[') +
         std::string(arrays, ']') + "}}";
}

void PrintTo(const BatchFilterCase& value, std::ostream* out) { *out << value.name; }

class BatchFilterTest : public JsonEventSerializerTest,
                        public ::testing::WithParamInterface<BatchFilterCase> {};

TEST_P(BatchFilterTest, AcceptsOnlySendableEvents) {
  const std::string batch = serializer.makeBatch({GetParam().text});
  if (GetParam().accepted) {
    EXPECT_EQ(batch, R"({"brand":"orvane","cur_time":1700000000,"events":[)" + GetParam().text +
                         R"(],"version":"1.2.3.4"})");
  } else {
    // With its single event refused the batch is an empty string, not an envelope around an empty
    // events array.
    EXPECT_EQ(batch, "");
  }
  EXPECT_EQ(log.contains("Can't parse serialized event: "), GetParam().parseWarning);
}

// HUID and PRODUCT_NAME must be keys of the params object: the same words as array elements do not
// count, and neither does a null HUID. Empty strings pass for the name and the product name. The
// last parts of the table pair refusals that parse, such as null, with ones that fail in the
// parser: a cut text, one level too many, or a comment.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFilterTest,
    ::testing::Values(
        BatchFilterCase{"Valid", R"({"name":"A","params":{"HUID":"h","PRODUCT_NAME":"p"}})", true},
        BatchFilterCase{"EmptyProductName",
                        R"({"name":"A","params":{"HUID":"h","PRODUCT_NAME":""}})", true},
        BatchFilterCase{"EmptyName", R"({"name":"","params":{"HUID":"h","PRODUCT_NAME":"p"}})",
                        true},
        BatchFilterCase{"HuidNull", R"({"name":"A","params":{"HUID":null,"PRODUCT_NAME":"p"}})",
                        false},
        BatchFilterCase{"ParamsArray", R"({"name":"A","params":["HUID","PRODUCT_NAME"]})", false},
        BatchFilterCase{"NoProductName", R"({"name":"A","params":{"HUID":"h"}})", false},
        BatchFilterCase{"NameNull", R"({"name":null,"params":{"HUID":"h","PRODUCT_NAME":"p"}})",
                        false},
        BatchFilterCase{"NameEmptyObject",
                        R"({"name":{},"params":{"HUID":"h","PRODUCT_NAME":"p"}})", false},
        BatchFilterCase{"NoParams", R"({"name":"A","params":null})", false},
        BatchFilterCase{"EmptyNameFile", "null", false},
        BatchFilterCase{"Truncated", "{", false, true},
        BatchFilterCase{"NestedToTheBound", WithNestedParameter(Core::kMaxJsonDepth - 2), true},
        BatchFilterCase{"NestedTooDeep", WithNestedParameter(Core::kMaxJsonDepth - 1), false, true},
        BatchFilterCase{"Comment", R"(/*c*/{"name":"A","params":{"HUID":"h","PRODUCT_NAME":"p"}})",
                        false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonEventSerializerTest, BatchKeepsTheOrderAndDropsTheUnfit) {
  const Event first = Testing::SendableEvent("First", 1);
  const Event second = Testing::SendableEvent("Second", 2);
  // The unfit texts stand between the good ones: one does not parse and one parses but has no
  // HUID. The batch must close the gap without a stray comma and keep First before Second.
  const std::string batch = serializer.makeBatch({serializer.serialize(first), "{",
                                                  serializer.serialize(Event{"NoHuid", {}}),
                                                  serializer.serialize(second)});
  EXPECT_EQ(batch, R"({"brand":"orvane","cur_time":1700000000,"events":[)" +
                       serializer.serialize(first) + "," + serializer.serialize(second) +
                       R"(],"version":"1.2.3.4"})");
  EXPECT_EQ(serializer.makeBatch({}), "");
  // The overload for events skips a nameless one, whose text would be null, and gives the same
  // envelope as the overload for stored texts.
  EXPECT_EQ(serializer.serialize(std::vector<Event>{first, Event{"", {}}}),
            R"({"brand":"orvane","cur_time":1700000000,"events":[)" + serializer.serialize(first) +
                R"(],"version":"1.2.3.4"})");
}

// Compares decoded values rather than text, so it holds whichever valid escapes the serializer
// picks. The values mix quotes, a backslash, a slash, control characters and UTF-8 sequences of
// two to four bytes. Had the event been dropped, makeBatch would return an empty string and parse
// would throw, failing the test.
TEST_F(JsonEventSerializerTest, StoredEventsReachTheBatchUnchanged) {
  Event event = Testing::SendableEvent("Round \xE2\x9C\x93 trip");
  event.params["quote"] = "\"'\\/\t\x7f";
  event.params["unicode"] = "\xF0\x9F\x98\x80 \xD0\x96";
  const auto batch = nlohmann::json::parse(serializer.makeBatch({serializer.serialize(event)}));
  const auto& stored = batch.at("events").at(0);
  EXPECT_EQ(stored.at("name").get<std::string>(), event.name);
  const auto params = stored.at("params").get<std::map<std::string, std::string>>();
  EXPECT_EQ(params, event.params);
}

}  // namespace
}  // namespace Orvane::Tracking::Instant

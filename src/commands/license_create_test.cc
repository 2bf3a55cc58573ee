// `license create` (the request as it goes on the wire) and
// `license config default get` (its request and its printed reply).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"

namespace {

// A length-delimited field as encoded on the wire (short values only).
std::string field(int number, const std::string& bytes) {
  // The tag is the field number shifted by three with wire type 2, then comes the length: field(1,
  // "tarvo") gives 0A 05 and the five letters. Tag and length take one byte each, so the number
  // must be at most 15 and the size at most 127.
  return std::string{static_cast<char>(number << 3 | 2), static_cast<char>(bytes.size())} + bytes;
}

// A small non-negative varint field.
std::string varint(int number, int value) {
  // Wire type 0 leaves the low bits of the tag clear: varint(4, 7) gives 20 07. A value above 127
  // would need a second byte, so it must not be used here.
  return std::string{static_cast<char>(number << 3), static_cast<char>(value)};
}

// application "<app>", license_type "t", period_unit "d", device_id "x".
std::vector<std::string> create_args(const std::string& app) {
  // "t" and "d" are not among the values listed for their flags, so the successful runs also show
  // that the lists do not restrict what is accepted.
  return {"license", "create", "--app", app, "--type", "t", "--periodUnit", "d", "--deviceID", "x"};
}

// Stops before field 4, the period length, so that a case can put it between these and the device
// in field 5. The expected bytes follow the order of field numbers, in which the message is
// serialized.
std::string common_fields(const std::string& app) {
  return field(1, app) + field(2, "t") + field(3, "d");
}

TEST(LicenseCreate, RequestOnTheWire) {
  const std::string device = field(5, "x");
  struct Case {
    std::string name;
    std::vector<std::string> extra;
    std::string app;
    std::string bytes;
  };
  // Limits nest inside the member's field: 3 and 7 for tarvo give 42 04 08 03 10 07. A period
  // length of 0 is left out of the bytes. The period of -1 is sign-extended to 64 bits, so after
  // its tag 20 it takes ten bytes, nine FF and a 01.
  const Case cases[] = {
      // The member is sent even with every limit 0: an empty message.
      {"tarvo without limits", {}, "tarvo", common_fields("tarvo") + device + field(8, "")},
      {"tarvo with limits and a period",
       {"--tarvoMaxServiceNodes", "3", "--tarvoMaxClients", "7", "--periodLength", "7",
        "--morvMaxMonitoringClients", "9"},
       "tarvo",
       common_fields("tarvo") + varint(4, 7) + device + field(8, varint(1, 3) + varint(2, 7))},
      // The other kind's limit goes nowhere.
      {"morvane with a tarvo limit",
       {"--tarvoMaxClients", "5"},
       "morvane",
       common_fields("morvane") + device + field(9, "")},
      {"morvane with its limit",
       {"--morvMaxMonitoringClients", "9", "--tarvoMaxServiceNodes", "4"},
       "morvane",
       common_fields("morvane") + device + field(9, varint(1, 9))},
      // The comparison is exact: no member, and the request still goes out.
      {"capitalised name", {"--tarvoMaxClients", "5"}, "Tarvo", common_fields("Tarvo") + device},
      {"unknown name",
       {"--morvMaxMonitoringClients", "5"},
       "other",
       common_fields("other") + device},
      {"name with a blank", {}, "tarvo ", common_fields("tarvo ") + device},
      {"negative period",
       {"--periodLength", "-1", "positional"},
       "other",
       common_fields("other") + std::string("\x20\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11) +
           device},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps the recorded requests apart, so the count of one below
    // holds.
    CliHarness h;
    std::vector<std::string> args = create_args(c.app);
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliRun r = h.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + "License created successfully\n");
    auto reqs = h.fake.requests("CreateLicense");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].bytes, c.bytes);
  }
}

TEST(LicenseCreate, EmptyValuesCountAsGiven) {
  CliHarness h;
  // The required flags are satisfied by being present, even with empty values.
  CliRun r = h.run({"license", "create", "--app=", "--type=", "--periodUnit=", "--deviceID="});
  EXPECT_EQ(r.status, 0) << r.err;
  auto reqs = h.fake.requests("CreateLicense");
  ASSERT_EQ(reqs.size(), 1u);
  // Empty strings and zero numbers are not written, and an empty application picks neither member,
  // so nothing is left to send.
  EXPECT_EQ(reqs[0].bytes, "");
}

TEST(LicenseConfigDefaultGet, SendsTheApplicationAsGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string application;
  };
  // A missing --app is allowed here, a capitalised name passes unchanged, and the stray "x" is
  // ignored.
  const Case cases[] = {
      {{"license", "config", "default", "get"}, ""},
      {{"license", "config", "default", "get", "--app", "tarvo"}, "tarvo"},
      {{"license", "config", "default", "get", "--app", "Morvane", "x"}, "Morvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application);
    CliHarness h;
    CliRun r = h.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    auto reqs = h.fake.requests("GetLicenseDefaultConfig");
    ASSERT_EQ(reqs.size(), 1u);
    license::License::DefaultConfigRequest req;
    ASSERT_TRUE(reqs[0].parse_into(&req));
    EXPECT_EQ(req.application(), c.application);
  }
}

TEST(LicenseConfigDefaultGet, PrintsEachApplicationAndItsFields) {
  using Response = license::License::DefaultConfigResponse;
  // Returns the new application so that fields can be added to it.
  auto add_app = [](Response& r, const std::string& name) {
    auto* a = r.add_applications();
    a->set_application(name);
    a->mutable_license_periods()->add_day(7);  // never shown
    return a;
  };
  auto add_field = [](Response::ApplicationConfig* a, const std::string& en, const std::string& key,
                      const std::string& value) {
    auto* f = a->add_custom_fields();
    f->set_field_en_name(en);
    // This name and the unit are set only to show that the renderer leaves them out: "hidden" is
    // in none of the expected outputs.
    f->set_field_cn_name("hidden");
    f->set_field_key(key);
    f->set_field_default_value(value);
    f->set_field_unit_en("hidden");
  };

  // The cases below point at these replies, so they have to live until the loop ends.
  Response none;
  Response bare;
  add_app(bare, "tarvo");
  Response two;
  auto* t = add_app(two, "tarvo");
  add_field(t, "Max service nodes", "tarvo_max_service_nodes", "10");
  add_field(t, "Max clients", "tarvo_max_clients", "");
  auto* m = add_app(two, "morvane");
  add_field(m, "", "k", "a\tb");

  struct Case {
    std::string name;
    const Response* reply;
    std::string out;
  };
  // Empty parts keep their punctuation: the last field has no name and prints as "-  (k)" with two
  // blanks, and an empty default still leaves the blank after its colon. The tab in a value is
  // printed as it is.
  const Case cases[] = {
      {"no applications", &none, ""},
      {"an application without fields", &bare, "Application: tarvo\nCustom Fields:\n"},
      {"two applications in the order received", &two,
       "Application: tarvo\n"
       "Custom Fields:\n"
       "- Max service nodes (tarvo_max_service_nodes): 10\n"
       "- Max clients (tarvo_max_clients): \n"
       "Application: morvane\n"
       "Custom Fields:\n"
       "-  (k): a\tb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHarness h;
    // The reply has to be set before the run, which makes the call.
    h.fake.reply("GetLicenseDefaultConfig", *c.reply);
    CliRun r = h.run({"license", "config", "default", "get"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + c.out);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace

// The license commands of the built program against the stand-in service
// permitd: the first administrator is set up through the interactive guide
// on a terminal, then licenses are created, listed, exported, invalidated,
// restored and deleted by later invocations sharing the token cache.

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/permitd_service.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::string padded(const std::string& cell, size_t width) {
  return cell + std::string(width + 2 - cell.size(), ' ');
}

class LicenseAgainstPermitd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
    service = std::make_unique<PermitdService>();
    ASSERT_TRUE(service->ok()) << "is permitd built? " << permitd_path();
    box.write_file("config/license.conf", service->config());
  }

  RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    return box.run(o);
  }

  // A run that must succeed with exactly `out` after the banner.
  void expect_success(const std::vector<std::string>& args, const std::string& out) {
    RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, banner() + out);
    EXPECT_EQ(r.err, "");
  }

  // A run that must fail with `message` as the last line of standard error.
  void expect_failure(const std::vector<std::string>& args, const std::string& message) {
    RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.out, banner());
    const std::string last = "\ncommand failed: " + message + "\n";
    EXPECT_TRUE(r.err.size() >= last.size() &&
                r.err.compare(r.err.size() - last.size(), last.size(), last) == 0)
        << r.err;
    EXPECT_EQ(r.err.rfind("Error: " + message + "\n", 0), 0u) << r.err;
  }

  std::string banner() const { return service->banner(); }

  Sandbox box;  // permitctl's runs, sharing one token cache
  std::unique_ptr<PermitdService> service;
};

TEST_F(LicenseAgainstPermitd, CreateListExportAndLifecycle) {
  // The first command meets a service with no administrator: the guide
  // creates one and logs in, then the command itself runs.
  {
    RunResult r = service->setup_admin(
        box,
        {"license", "create", "--app", "tarvo", "--type", "trial", "--periodUnit", "day",
         "--periodLength", "7", "--deviceID", "dev-1", "--tarvoMaxClients", "5"},
        "admin@example.com", "operator", "s3cret-pass");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out.rfind(banner(), 0), 0u) << r.out;
    const std::string tail =
        "\nAdmin user created successfully. Proceeding to login...\nLicense created successfully\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  }

  expect_success({"license", "create", "--app", "morvane", "--type", "official", "--periodUnit",
                  "unlimited", "--deviceID", "dev-2", "--morvMaxMonitoringClients", "3"},
                 "License created successfully\n");
  // The service, not the client, judges the application name.
  expect_failure({"license", "create", "--app", "Tarvo", "--type", "trial", "--periodUnit", "day",
                  "--periodLength", "1", "--deviceID", "dev-3"},
                 "failed to create license: rpc error: code = InvalidArgument desc = invalid "
                 "application: expected tarvo or morvane");

  // Both licenses, in creation order, aligned on the widest cells; the
  // service answers page 0 and size 0 with its own page and size.
  RunResult list = run({"license", "list", "--page", "0", "--pageSize", "0"});
  ASSERT_EQ(list.exit_code, 0) << list.describe();
  std::vector<std::string> lines = lines_of(list.out);
  ASSERT_EQ(lines.size(), 5u) << list.out;
  EXPECT_EQ(lines[1], "Total: 2 (page 1, size 10)");
  std::smatch m;
  const std::regex row(R"(([A-Z0-9]{5}(?:-[A-Z0-9]{5}){3})  (\S+) +(\S+) +(\S+) +(\S+) +(.+))");
  ASSERT_TRUE(std::regex_match(lines[3], m, row)) << lines[3];
  const std::string tarvo_key = m[1];
  const std::string tarvo_expiration = m[6];
  EXPECT_TRUE(std::regex_match(tarvo_expiration, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << tarvo_expiration;
  ASSERT_TRUE(std::regex_match(lines[4], m, row)) << lines[4];
  const std::string morvane_key = m[1];
  const size_t key = tarvo_key.size();
  EXPECT_EQ(lines[2], padded("LicenseKey", key) + padded("App", 7) + padded("Type", 8) +
                          padded("Status", 6) + padded("Creator", 8) + "Expiration");
  EXPECT_EQ(lines[3], padded(tarvo_key, key) + padded("tarvo", 7) + padded("trial", 8) +
                          padded("active", 6) + padded("operator", 8) + tarvo_expiration);
  EXPECT_EQ(lines[4], padded(morvane_key, key) + padded("morvane", 7) + padded("official", 8) +
                          padded("active", 6) + padded("operator", 8) + "Unlimited");

  // The limits chosen by the application name reached the service.
  expect_success({"license", "export", "--key", tarvo_key},
                 "License exported to " + tarvo_key + ".lic\n");
  auto exported = box.read_file(tarvo_key + ".lic");
  ASSERT_TRUE(exported.has_value());
  EXPECT_NE(exported->content.find("\"license_key\": \"" + tarvo_key + "\""), std::string::npos)
      << exported->content;
  EXPECT_NE(exported->content.find("\"tarvo_max_clients\": 5"), std::string::npos);
  // Left out, the node limit takes the application's published default.
  EXPECT_NE(exported->content.find("\"tarvo_max_service_nodes\": 10"), std::string::npos);

  expect_success({"license", "invalidate", "--key", tarvo_key},
                 "License invalidated successfully\n");
  expect_failure({"license", "invalidate", "--key", tarvo_key},
                 "failed to invalidate license: rpc error: code = FailedPrecondition desc = "
                 "the license is inactive, not active");
  RunResult inactive = run({"license", "list", "--status", "inactive", "--pageSize", "5"});
  EXPECT_EQ(inactive.exit_code, 0) << inactive.describe();
  lines = lines_of(inactive.out);
  ASSERT_EQ(lines.size(), 4u) << inactive.out;
  EXPECT_EQ(lines[1], "Total: 1 (page 1, size 5)");
  EXPECT_EQ(lines[3].rfind(tarvo_key + "  tarvo", 0), 0u) << lines[3];
  expect_success({"license", "restore", "--key", tarvo_key}, "License restored successfully\n");

  expect_success({"license", "delete", "--key", morvane_key}, "License deleted successfully\n");
  expect_failure({"license", "delete", "--key", morvane_key},
                 "failed to delete license: rpc error: code = NotFound desc = license not found");
  RunResult after = run({"license", "list", "--app", "morvane"});
  EXPECT_EQ(after.exit_code, 0) << after.describe();
  EXPECT_EQ(after.out, banner() +
                           "Total: 0 (page 1, size 10)\n"
                           "LicenseKey  App  Type  Status  Creator  Expiration\n");
}

TEST_F(LicenseAgainstPermitd, DefaultConfigurationOfOneApplication) {
  RunResult r = service->setup_admin(box, {"license", "config", "default", "get", "--app", "tarvo"},
                                     "root@example.com", "root", "pw");
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  const std::string logged_in = "Proceeding to login...\n";
  size_t at = r.out.find(logged_in);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::vector<std::string> lines = lines_of(r.out.substr(at + logged_in.size()));
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "Application: tarvo");
  EXPECT_EQ(lines[1], "Custom Fields:");
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(- .* \([^)]*\): .*)"))) << lines[i];
  }
}

}  // namespace
}  // namespace e2e

/*
 * Runs decode_yaml_settings over two shared tables, one of texts it must refuse with a given
 * message and one of texts it must accept. The accepted side checks success only, not the decoded
 * settings.
 */
#include "config/yaml_settings.h"

#include <string>

#include <gtest/gtest.h>

#include "config/yaml_settings_test_cases.h"

namespace {

// Texts YAML forbids that the decoding library alone would let through.
TEST(DecodeYamlSettings, RefusesMalformedYaml) {
  for (const auto& [content, want] : test_cases::yaml_settings_refused()) {
    Result<ConfigMap> r = decode_yaml_settings(content);
    ASSERT_FALSE(r.ok()) << content;
    // Searched for anywhere in the message, since some entries leave out the line and column in
    // front.
    EXPECT_NE(r.message().find(want), std::string::npos) << content << " -> " << r.message();
  }
}

TEST(DecodeYamlSettings, AcceptsWhatYamlAllows) {
  for (const std::string& content : test_cases::yaml_settings_accepted()) {
    Result<ConfigMap> r = decode_yaml_settings(content);
    EXPECT_TRUE(r.ok()) << content << " -> " << r.message();
  }
}

}  // namespace

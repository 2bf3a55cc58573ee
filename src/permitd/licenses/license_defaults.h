#pragma once
// The default license configuration the service offers per application.

#include <cstdint>
#include <string>
#include <vector>

namespace permitd {

struct CustomFieldDefault {
  std::string en_name;
  std::string cn_name;
  std::string key;
  std::string default_value;
  std::string type;            // value type, "int"
  std::string component_type;  // how a form shows it, "input_number"
  bool disabled = false;
  std::vector<int32_t> range;  // lowest and highest allowed value
  std::string unit_cn;
  std::string unit_en;
};

struct LicensePeriodChoices {
  std::vector<int32_t> day;
  std::vector<int32_t> month;
  std::vector<int32_t> year;
  bool unlimited = false;
};

struct ApplicationDefaults {
  std::string application;
  LicensePeriodChoices periods;
  std::vector<CustomFieldDefault> custom_fields;
};

// Every application, in a fixed order: tarvo, then morvane.
std::vector<ApplicationDefaults> application_defaults();

}  // namespace permitd

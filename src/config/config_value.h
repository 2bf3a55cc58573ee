#pragma once
// A decoded configuration setting: a scalar, a list or a mapping with
// lower-case keys.

#include <map>
#include <string>
#include <vector>

#include "config/yaml_scalar.h"

struct ConfigValue;
using ConfigMap = std::map<std::string, ConfigValue>;

struct ConfigValue {
  enum class Type { Scalar, List, Map };
  Type type = Type::Scalar;
  // For a scalar: what it means and its text as written (rendered only
  // when asked for, so that a huge number costs nothing until it is read).
  ScalarKind kind = ScalarKind::Null;
  std::string text;
  std::vector<ConfigValue> list;
  ConfigMap map;

  bool is_null() const { return type == Type::Scalar && kind == ScalarKind::Null; }
};

// The value as a string lookup gives it: a rendered scalar, or the empty
// string for a list or a mapping.
std::string config_value_string(const ConfigValue& v);

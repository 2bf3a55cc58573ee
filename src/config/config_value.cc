/*
 * Gives a setting's lookup text, rendering scalars only on request.
 */
#include "config/config_value.h"

std::string config_value_string(const ConfigValue& v) {
  if (v.type != ConfigValue::Type::Scalar) return "";
  return render_scalar(v.kind, v.text);
}

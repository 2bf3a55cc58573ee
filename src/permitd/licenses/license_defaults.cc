/*
 * Builds the table from which license limits get their defaults and their allowed ranges.
 */
#include "permitd/licenses/license_defaults.h"

namespace permitd {

std::vector<ApplicationDefaults> application_defaults() {
  LicensePeriodChoices periods{{7, 15, 30}, {1, 3, 6}, {1, 2, 3}, true};
  // Each key must match the one limit_fields in license.cc uses, or the limit gets neither default
  // nor range check. A default must be a decimal number within its range, as it is parsed and then
  // checked like a value sent.
  return {
      {"tarvo",
       periods,
       {{"Max service nodes",
         "最大服务节点数",
         "tarvo_max_service_nodes",
         "10",
         "int",
         "input_number",
         false,
         {1, 1000},
         "个",
         "nodes"},
        {"Max clients",
         "最大客户端数",
         "tarvo_max_clients",
         "100",
         "int",
         "input_number",
         false,
         {1, 100000},
         "个",
         "clients"}}},
      {"morvane",
       periods,
       {{"Max monitoring clients",
         "最大监控客户端数",
         "morv_max_monitoring_clients",
         "50",
         "int",
         "input_number",
         false,
         {1, 10000},
         "个",
         "clients"}}},
  };
}

}  // namespace permitd

/*
 * Adds the `license` group under rootCmd, then its leaves in order, and last the nested `config
 * default` group with its one leaf. Each adder gets this instance as its context.
 */
#include "commands/license_commands.h"

void Instance::addLicenseCmd() {
  cli::Command& license = rootCmd->add("license", "License management commands");
  license.long_text = "License management commands.";
  add_license_create(license, *this);
  add_license_list(license, *this);
  // The `delete`, `invalidate` and `restore` commands share one adder and differ in the name
  // passed.
  add_license_key_command(license, *this, "delete");
  add_license_export(license, *this);
  add_license_key_command(license, *this, "invalidate");
  add_license_key_command(license, *this, "restore");
  cli::Command& config = license.add("config", "Configuration commands");
  cli::Command& def = config.add("default", "Default configuration commands");
  add_license_config_get(def, *this);
}

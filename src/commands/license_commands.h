#pragma once
// The leaf commands of the `license` group, each registered under its parent.

#include "app/instance.h"

void add_license_create(cli::Command& parent, Instance& inst);
void add_license_config_get(cli::Command& parent, Instance& inst);
void add_license_list(cli::Command& parent, Instance& inst);
void add_license_export(cli::Command& parent, Instance& inst);
// `delete`, `invalidate` and `restore`: one key in, one success line out.
void add_license_key_command(cli::Command& parent, Instance& inst, std::string_view name);

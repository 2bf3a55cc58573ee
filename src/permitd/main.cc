#include <unistd.h>

#include <string>
#include <vector>

#include "permitd/ops/permitd_main.h"
#include "start/process_start.h"
#include "util/io.h"

int main(int argc, char** argv) {
  if (!start_process()) return 1;
  FdOutput out(STDOUT_FILENO);
  FdOutput err(STDERR_FILENO);
  return permitd::run_permitd(std::vector<std::string>(argv + 1, argv + argc), out, err);
}

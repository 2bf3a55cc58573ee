#include <unistd.h>

#include <string>
#include <vector>

#include "permitd/ops/permitd_main.h"
#include "util/io.h"

int main(int argc, char** argv) {
  FdOutput out(STDOUT_FILENO);
  FdOutput err(STDERR_FILENO);
  return permitd::run_permitd(std::vector<std::string>(argv + 1, argv + argc), out, err);
}

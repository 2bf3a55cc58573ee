/*
 * Builds the command tree once, over in-memory streams and a clock fixed at zero, and copies out
 * what the manual page needs.
 */
#include "gendocs/doc_tree.h"

#include "commands/command_table.h"
#include "config/config_reader.h"

namespace gendocs {

// env_ is built from the streams and the instance from env_, so the members must stay declared in
// that order.
DocTree::DocTree() : env_{in_, out_, err_, [] { return std::int64_t{0}; }} {
  instance_ = std::make_unique<Instance>(env_);
  instance_->buildCommandTree(register_commands);
}

}  // namespace gendocs

namespace gendocs {

ManPageInfo DocTree::man_page_info() const {
  ManPageInfo info;
  info.config_dirs = env_.config_dirs;
  info.token_path = env_.token_path;
  for (std::string_view ext : kConfigExtensions) info.config_extensions.emplace_back(ext);
  const Instance* inst = instance_.get();
  info.gated = [inst](const cli::Command& cmd) { return !inst->shouldSkipPreRun(&cmd); };
  return info;
}

}  // namespace gendocs

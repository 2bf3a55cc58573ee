#pragma once
// The program's real command tree, built for documents: the `user` and
// `license` groups with every command and flag, plus the framework's `help`
// and `completion` commands. Nothing is read from disk, nothing is printed
// and no service is contacted.

#include <memory>

#include "app/env.h"
#include "app/instance.h"
#include "cli/command.h"
#include "gendocs/man_page.h"
#include "util/io.h"

namespace gendocs {

class DocTree {
 public:
  DocTree();
  DocTree(const DocTree&) = delete;
  DocTree& operator=(const DocTree&) = delete;

  cli::Command& root() { return *instance_->rootCmd; }
  const Instance& instance() const { return *instance_; }
  // The token cache path and configuration directories the program uses.
  const Env& env() const { return env_; }

  // What the manual page needs from the program beyond the tree: its files,
  // the configuration names it tries and which commands pass the login gate.
  // The page is only valid while this tree lives.
  ManPageInfo man_page_info() const;

 private:
  // Throw-away streams: the tree's actions are never run.
  StringInput in_{""};
  StringOutput out_;
  StringOutput err_;
  Env env_;
  std::unique_ptr<Instance> instance_;
};

}  // namespace gendocs

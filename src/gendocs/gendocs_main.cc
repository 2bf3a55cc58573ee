/*
 * Turns command-line words into option values, renders the documents from the command tree and
 * permitd's option table, and hands them to write_docs together. Parsing ends before the tree is
 * built, so a usage error leaves nothing written.
 */
#include "gendocs/gendocs_main.h"

#include <map>

#include "gendocs/doc_files.h"
#include "gendocs/doc_tree.h"
#include "gendocs/service_page.h"

namespace gendocs {
namespace {

constexpr const char* kUsage =
    "usage: permitctl-gendocs --out DIR [--version V] [--date YYYY-MM-DD] [--example-config PATH]\n"
    "                         [--unit PATH]\n";

}  // namespace

int run_gendocs(const std::vector<std::string>& args, Output& out, Output& err) {
  // The keys double as the list of accepted names: a word not found here is an error.
  std::map<std::string, std::string> opts = {
      {"--out", ""}, {"--version", ""}, {"--date", ""}, {"--example-config", ""}, {"--unit", ""}};
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      out.write(kUsage);
      return 0;
    }
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // Splits at the first equals sign, so a value may hold more of them. `--out=` gives an empty
    // value, which counts as --out missing.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    auto it = opts.find(name);
    if (it == opts.end()) {
      err.write("permitctl-gendocs: unknown argument: " + args[i] + "\n" + kUsage);
      return 2;
    }
    if (!has_value) {
      if (i + 1 == args.size()) {
        err.write("permitctl-gendocs: " + name + " needs a value\n" + kUsage);
        return 2;
      }
      // The next word is taken even when it starts with dashes. A repeated option keeps its last
      // value.
      value = args[++i];
    }
    it->second = value;
  }
  if (opts["--out"].empty()) {
    err.write(std::string("permitctl-gendocs: --out is required\n") + kUsage);
    return 2;
  }

  // Must outlive `info`, whose `gated` calls into this tree during rendering.
  DocTree tree;
  ManPageInfo info = tree.man_page_info();
  info.version = opts["--version"];
  info.date = opts["--date"];
  info.example_config = opts["--example-config"];
  std::vector<DocFile> files = render_docs(tree.root(), info);
  // permitd's page, from its own option table.
  files.push_back(
      {"permitd.1", service_man_page(permitd::option_table(),
                                     {opts["--version"], opts["--date"], opts["--unit"]})});
  if (Status st = write_docs(opts["--out"], files); !st.ok()) {
    err.write("permitctl-gendocs: " + st.message() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace gendocs

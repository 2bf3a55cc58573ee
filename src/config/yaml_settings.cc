#include "config/yaml_settings.h"

#include "config/yaml_syntax.h"
#include "util/ascii.h"
#include "util/quote.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <exception>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Aliases share nodes, so a small document can stand for an enormous
// tree; expanding past this many values is refused rather than exhausting
// memory.
constexpr size_t kMaxValues = 1000000;
// Aliases can also chain into nesting deeper than the parser allows for
// written nesting; the same bound keeps the recursion here shallow.
constexpr size_t kMaxDepth = 2000;

std::string at(const YAML::Mark& m, std::string_view what) {
  std::string s;
  if (!m.is_null()) {
    s = "line " + std::to_string(m.line + 1) + ", column " + std::to_string(m.column + 1) + ": ";
  }
  s += what;
  return s;
}

const char* type_name(const YAML::Node& n) {
  switch (n.Type()) {
    case YAML::NodeType::Sequence: return "a sequence";
    case YAML::NodeType::Scalar: return "a scalar";
    default: return "not a mapping";
  }
}

ScalarKind scalar_kind(const YAML::Node& n) {
  const std::string& tag = n.Tag();
  if (tag == "?" || tag.empty()) return resolve_plain_scalar(n.Scalar());
  if (tag == "tag:yaml.org,2002:null") return ScalarKind::Null;
  if (tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:int" ||
      tag == "tag:yaml.org,2002:float") {
    return resolve_plain_scalar(n.Scalar());
  }
  // Quoted and block scalars ("!"), !!str and any other tag: the text.
  return ScalarKind::String;
}

// What makes two keys of one mapping the same key, as YAML compares them:
// their kind and their text (every null is the same null). Letter case
// counts here; keys that differ only in case are two keys, and the later one
// wins once all keys are lower-cased.
std::string key_identity(const YAML::Node& key) {
  if (!key.IsScalar()) return "null";
  ScalarKind kind = scalar_kind(key);
  if (kind == ScalarKind::Null) return "null";
  return std::to_string(static_cast<int>(kind)) + ":" + key.Scalar();
}

class Converter {
 public:
  Status convert(const YAML::Node& n, ConfigValue& out) {
    if (++count_ > kMaxValues)
      return Error{at(n.Mark(), "the document expands to too many values")};
    if (ancestors_.size() >= kMaxDepth) return Error{at(n.Mark(), "the settings nest too deeply")};
    if (refers_to_ancestor(n)) {
      return Error{at(n.Mark(), "an alias refers to a node that contains it")};
    }
    switch (n.Type()) {
      case YAML::NodeType::Map: {
        out.type = ConfigValue::Type::Map;
        push(n);
        std::set<std::string> seen;
        for (auto it = n.begin(); it != n.end(); ++it) {
          std::string key;
          if (it->first.IsScalar()) {
            key = ascii::to_lower(it->first.Scalar());
          } else if (!it->first.IsNull()) {
            return Error{at(it->first.Mark(), "a mapping key must be a scalar")};
          }
          if (!seen.insert(key_identity(it->first)).second) {
            return Error{
                at(it->first.Mark(), "mapping key " +
                                         quote(it->first.IsNull() ? "null" : it->first.Scalar()) +
                                         " already defined")};
          }
          ConfigValue v;
          if (Status st = convert(it->second, v); !st.ok()) return st;
          out.map[key] = std::move(v);
        }
        pop();
        return {};
      }
      case YAML::NodeType::Sequence: {
        out.type = ConfigValue::Type::List;
        push(n);
        for (auto it = n.begin(); it != n.end(); ++it) {
          ConfigValue v;
          if (Status st = convert(*it, v); !st.ok()) return st;
          out.list.push_back(std::move(v));
        }
        pop();
        return {};
      }
      case YAML::NodeType::Scalar:
        out.kind = scalar_kind(n);
        out.text = n.Scalar();
        return {};
      default: out.kind = ScalarKind::Null; return {};
    }
  }

 private:
  // Only an alias can make a node its own descendant. Ancestors are
  // indexed by their position in the text, so that the identity test runs
  // only for the rare node that starts where an ancestor starts.
  bool refers_to_ancestor(const YAML::Node& n) const {
    auto it = positions_.find(n.Mark().pos);
    if (it == positions_.end() || it->second == 0) return false;
    for (const YAML::Node& a : ancestors_) {
      if (a.is(n)) return true;
    }
    return false;
  }
  void push(const YAML::Node& n) {
    ancestors_.push_back(n);
    ++positions_[n.Mark().pos];
  }
  void pop() {
    --positions_[ancestors_.back().Mark().pos];
    ancestors_.pop_back();
  }

  std::vector<YAML::Node> ancestors_;
  std::unordered_map<int, size_t> positions_;
  size_t count_ = 0;
};

}  // namespace

Result<ConfigMap> decode_yaml_settings(std::string_view content) {
  // The decoding library reports failures by throwing; they end here.
  try {
    YAML::Node root = YAML::Load(std::string(content));
    if (Status st = check_yaml_syntax(content); !st.ok()) return st.error();
    if (!root.IsDefined() || root.IsNull()) return ConfigMap{};
    if (!root.IsMap()) {
      return Error{
          at(root.Mark(), std::string("the top level is ") + type_name(root) + ", not a mapping")};
    }
    ConfigValue top;
    Converter conv;
    if (Status st = conv.convert(root, top); !st.ok()) return st.error();
    return std::move(top.map);
  } catch (const YAML::DeepRecursion& e) {
    return Error{at(e.mark, "the settings nest too deeply")};
  } catch (const YAML::Exception& e) {
    return Error{at(e.mark, e.msg)};
  } catch (const std::exception& e) {
    return Error{e.what()};
  } catch (...) {
    return Error{"unknown decoding failure"};
  }
}

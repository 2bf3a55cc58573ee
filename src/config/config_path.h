#pragma once
// Turning a configured search directory into the absolute path that is
// searched and shown in messages.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The value of an environment variable, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process environment.
std::optional<std::string> process_env(const std::string& name);

// `in` with every "$NAME" and "${NAME}" replaced by the variable's value
// (empty when unset). NAME is letters, digits and underscores; a dollar
// sign followed by anything else is kept as it is.
std::string expand_env(std::string_view in, const EnvLookup& env);

// The shortest equivalent path by lexical processing: doubled separators,
// "." and ".." parts are removed; ".." at the root stays at the root; no
// trailing separator except for "/" itself; the empty path is ".".
std::string clean_path(std::string_view path);

// `dir` expanded, made absolute against `cwd` when relative, and cleaned.
std::string absolute_dir(std::string_view dir, std::string_view cwd, const EnvLookup& env);

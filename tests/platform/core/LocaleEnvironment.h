#pragma once
// The locale variables of the environment set for a test and restored after it.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LocaleEnvironment {
public:
  // Every locale variable is unset, then the given ones are set.
  explicit LocaleEnvironment(std::initializer_list<std::pair<const char*, const char*>> AValues) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      fSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : AValues) setenv(name, value, 1);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : fSaved) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> fSaved;
};

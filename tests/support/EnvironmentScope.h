// Environment variables set or removed for a test's scope, and put back as
// they were when it ends.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kivo::test {

class TEnvironmentScope {
public:
    TEnvironmentScope() = default;
    TEnvironmentScope(const TEnvironmentScope&) = delete;
    TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;
    ~TEnvironmentScope() {
        for (const auto& [name, value] : FSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) {
        Keep(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Keep(name);
        unsetenv(name.c_str());
    }
    // Removes the variables that name the user's folders in place of their
    // defaults under the home folder.
    void UnsetUserFolders() {
        for (const char* name :
             {"XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            Unset(name);
    }

private:
    void Keep(const std::string& name) {
        if (FSaved.count(name)) return;
        const char* value = std::getenv(name.c_str());
        FSaved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> FSaved;
};

} // namespace kivo::test

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable, or unsets it for nothing, until it goes out of
// scope; then it is what it was.
class CEnvironmentValue {
public:
    CEnvironmentValue(const char* name, const std::optional<std::string>& value) : m_pszName(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        Put(value);
    }
    ~CEnvironmentValue() { Put(m_old); }
    CEnvironmentValue(const CEnvironmentValue&) = delete;
    CEnvironmentValue& operator=(const CEnvironmentValue&) = delete;

    void Put(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(m_pszName, value->c_str(), 1);
        } else {
            ::unsetenv(m_pszName);
        }
    }

private:
    const char* m_pszName;
    std::optional<std::string> m_old;
};

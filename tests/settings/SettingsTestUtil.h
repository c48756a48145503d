#pragma once

#include "util/TempDir.h"

#include <cstdlib>
#include <string>

namespace nvltest {

// Points the data folder at a fresh temporary folder for the life of the object.
class ScopedDataHome {
public:
    ScopedDataHome()
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
    }
    ~ScopedDataHome()
    {
        if (m_had)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    // The application's data folder inside it, with a trailing '/'.
    std::string DataFolder() const { return m_dir.Path() + "Norvale Lite/"; }

private:
    TempDir m_dir;
    bool m_had = false;
    std::string m_old;
};

} // namespace nvltest

#pragma once

// Two small string classes of the statistics: CFastString, a compact owned
// text used as a map key, and CSortableStringArray, a string array that sorts
// itself.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFastString
{
public:
    CFastString() = default;
    explicit CFastString(const char* text) { Assign(text); }
    CFastString(const CFastString& other) { Assign(other.m_text.get()); }
    CFastString(CFastString&&) noexcept = default;
    CFastString& operator=(const CFastString& other)
    {
        if (this != &other)
            Assign(other.m_text.get());
        return *this;
    }
    CFastString& operator=(CFastString&&) noexcept = default;
    ~CFastString() = default;

    // Replaces the text with a copy of `text`; a null or empty source leaves
    // no text at all.
    void Assign(const char* text);

    // The text, "" when there is none.
    const char* c_str() const { return m_text ? m_text.get() : ""; }
    bool IsEmpty() const { return !m_text; }
    std::string_view view() const { return c_str(); }

    friend bool operator==(const CFastString& a, const CFastString& b) { return a.view() == b.view(); }
    friend bool operator<(const CFastString& a, const CFastString& b) { return a.view() < b.view(); }

private:
    std::unique_ptr<char[]> m_text;
};

template <>
struct std::hash<CFastString>
{
    std::size_t operator()(const CFastString& s) const noexcept { return std::hash<std::string_view>()(s.view()); }
};

// Sorts ascending by case-sensitive byte comparison (UTF-8 texts so come in
// code-point order).
class CSortableStringArray : public std::vector<std::string>
{
public:
    using std::vector<std::string>::vector;

    void Sort();
    // <0, 0 or >0 like strcmp, on unsigned bytes.
    static int Compare(const std::string& a, const std::string& b);
};

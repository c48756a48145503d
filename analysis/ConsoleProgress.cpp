#include "analysis/ConsoleProgress.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The longest prefix of at most `limit` bytes that ends on a character
// boundary of UTF-8 text.
std::string CutToWidth(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

CConsoleProgress::CConsoleProgress(std::FILE* out, bool terminal, int width)
    : m_out(out), m_terminal(terminal), m_width(width)
{
}

std::string CConsoleProgress::StepOf(const std::string& text)
{
    for (std::size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 1)) {
        std::size_t i = at + 2;
        const std::size_t digits = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i > digits && i < text.size() && text[i] == '%')
            return text.substr(0, at);
    }
    return text;
}

void CConsoleProgress::Show(const std::string& caption, const std::string& text)
{
    const std::string shown = m_terminal ? text : StepOf(text);
    std::string line = caption.empty() ? shown : caption + ": " + shown;
    if (!m_terminal) {
        if (line != m_last) {
            std::fprintf(m_out, "%s\n", line.c_str());
            std::fflush(m_out);
            m_last = std::move(line);
        }
        return;
    }
    if (m_width > 1)
        line = CutToWidth(line, static_cast<std::size_t>(m_width - 1));
    if (line == m_last)
        return;
    // Back to the start of the line, the new text, and the rest of the old
    // one cleared.
    std::fprintf(m_out, "\r%s\x1B[K", line.c_str());
    std::fflush(m_out);
    m_lineOpen = true;
    m_last = std::move(line);
}

void CConsoleProgress::Finish()
{
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_lineOpen = false;
    }
    m_last.clear();
}

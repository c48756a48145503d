/*
 * Reads report translations from language files into one table and finds them by section and key.
 * LoadFile checks the name, reads the whole file and hands it to LoadText, which splits it at line
 * feeds and carries the current section from one ParseLine call to the next. Named and quoted
 * entries of all sections share one list, kept apart by a composite key that adding and looking up
 * build in the same way. The first of several equal keys wins, and a key that is not there gives
 * an empty text.
 */
#include "settings/LanguageTable.h"

#include "foundation/TextUtils.h"
#include "settings/DataFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Keeps section "ab" with key "c" apart from section "a" with key "bc", as long as the names do
// not contain this character themselves.
constexpr char kSectionSeparator = '\x05';

// Compares with a fixed set of ASCII blanks, so the bytes of UTF-8 letters are not trimmed and the
// locale has no influence.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// \' stands for a double quote and {sp} for a non-breaking space entity.
std::string Unescape(std::string_view text) {
    // Applied only after a line has been split, so the quote made from \' cannot end a key or
    // value early.
    std::string result(text);
    ReplaceAll(result, "\\'", "\"");
    ReplaceAll(result, "{sp}", "&nbsp;");
    return result;
}

}  // namespace

LanguageTable::LanguageTable() = default;

LanguageTable::~LanguageTable() = default;

std::string LanguageTable::MakeKey(char kind, std::string_view section, std::string_view key) {
    std::string composite;
    // The 2 extra bytes are the kind and the separator: section "Hosts" and key "Total" give 12
    // bytes.
    composite.reserve(section.size() + key.size() + 2);
    composite += kind;
    composite += section;
    composite += kSectionSeparator;
    composite += key;
    return composite;
}

bool LanguageTable::AddEntry(char kind, std::string_view section, std::string_view key,
                             std::string_view value) {
    // The smart pointer frees the node when the key is already present; otherwise release() hands
    // it to the list.
    auto node = std::make_unique<CStrToStrNode>(MakeKey(kind, section, key), value);
    if (m_entries.Find(*node) != nullptr) return false;
    m_entries.Insert(node.release());
    ++m_count;
    return true;
}

std::string LanguageTable::Lookup(char kind, std::string_view section,
                                  std::string_view key) const {
    // The comparison looks at keys only, so the probe needs no value.
    const CStrToStrNode probe(MakeKey(kind, section, key), {});
    const CStrToStrNode* found = m_entries.Find(probe);
    return found != nullptr ? found->GetValue() : std::string();
}

std::string LanguageTable::LookupKey(std::string_view section, std::string_view key) const {
    return Lookup(kNamedKey, section, key);
}

std::string LanguageTable::LookupText(std::string_view section, std::string_view text) const {
    return Lookup(kQuotedText, section, text);
}

void LanguageTable::RemoveAll() {
    m_entries.RemoveAll();
    m_count = 0;
}

void LanguageTable::CopyFrom(const LanguageTable& other) {
    // Without this test, copying a table onto itself would empty it first.
    if (this == &other) return;
    RemoveAll();
    for (const CStrToStrNode* node = other.m_entries.First(); node != nullptr; node = node->next) {
        // The stored key is already composite and unique in the other table, so neither MakeKey
        // nor a duplicate test is needed.
        m_entries.Insert(new CStrToStrNode(node->GetKey(), node->GetValue()));
        ++m_count;
    }
}

void LanguageTable::ParseLine(std::string_view line, std::string& section) {
    line = Trim(line);
    if (line.empty() || line.front() == ';') return;
    if (line.front() == '[') {
        // A '[' without a closing bracket is not a section: the line goes on as a possible named
        // entry, so "[a=b" gives the key "[a". Blanks inside the brackets belong to the section
        // name.
        const std::size_t close = line.find(']', 1);
        if (close != std::string_view::npos) {
            section.assign(line.substr(1, close - 1));
            return;
        }
    }
    char kind;
    std::string_view key;
    std::string_view valuePart;
    if (line.front() == '"') {
        const std::size_t close = line.find('"', 1);
        if (close == std::string_view::npos) return;
        kind = kQuotedText;
        key = line.substr(1, close - 1);
        valuePart = line.substr(close + 1);
    } else {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        kind = kNamedKey;
        key = Trim(line.substr(0, equals));
        // The '=' stays in the value part, so that both kinds of entry pass the same check below.
        // For a quoted key that check also rejects other text between the closing quote and the
        // '='.
        valuePart = line.substr(equals);
    }
    valuePart = Trim(valuePart);
    if (valuePart.empty() || valuePart.front() != '=') return;
    valuePart = Trim(valuePart.substr(1));
    std::string_view value = valuePart;
    if (!valuePart.empty() && valuePart.front() == '"') {
        const std::size_t close = valuePart.find('"', 1);
        // Text after the closing quote is dropped. A value whose quote is not closed becomes
        // empty, and the entry is then skipped.
        value = close == std::string_view::npos ? std::string_view()
                                                : valuePart.substr(1, close - 1);
    }
    if (key.empty() || value.empty()) return;
    AddEntry(kind, section, Unescape(key), Unescape(value));
}

void LanguageTable::LoadText(std::string_view text) {
    RemoveAll();
    // A leading UTF-8 byte-order mark is no part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its line feed. In "a=1\nb=2" the second line runs from 4 to 7,
        // and pos becomes 8, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        ParseLine(text.substr(pos, end - pos), section);  // a CR goes with the trimming
        pos = end + 1;
    }
}

bool LanguageTable::LoadFile(const std::string& language) {
    RemoveAll();
    const std::string name = TrimCopy(language);
    // The name comes from settings files; it must not lead out of the folder.
    if (name.empty() || !IsPlainFileName(name)) return false;
    std::ifstream file(GetAppDataFolder("Languages") + name + ".lng", std::ios::binary);
    if (!file) return false;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Tells a read error from the normal end of the file, so that a text cut short is not loaded.
    if (file.bad()) return false;
    LoadText(text);
    return true;
}

void GetReportLanguages(std::vector<std::string>& languages) {
    languages.clear();
    const std::string folder = GetAppDataFolder("Languages");
    std::error_code error;
    // With the error code a missing folder gives an empty list instead of an exception.
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    for (const std::filesystem::directory_entry& entry : it) {
        const std::string fileName = entry.path().filename().string();
        constexpr std::string_view kExtension = ".lng";
        // A file named just ".lng" has no language name and is skipped. The comparison is
        // case-sensitive, like the extension LoadFile appends.
        if (fileName.size() <= kExtension.size() ||
            fileName.compare(fileName.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
            continue;
        }
        std::error_code statError;
        if (entry.is_directory(statError)) continue;
        std::string name = fileName.substr(0, fileName.rfind('.'));
        // LoadFile trims the name it is given, so a file name with outer blanks could be listed
        // but not opened.
        if (name != TrimCopy(name)) continue;
        languages.push_back(std::move(name));
    }
    std::sort(languages.begin(), languages.end());
}

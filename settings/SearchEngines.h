#pragma once

// Search engines read from SearchEngines.cfg, one per line:
//   Name=host pattern;parameter[;option...]
// The host pattern is searched in a referrer's host (or, when it holds '/', in
// the whole referrer). The parameter names the query parameter that carries
// the phrase ("q"), or, when it holds '/', a path segment after which the
// phrase follows ("search/"). Options: [position=NAME] names the parameter
// with the result position, [non-utf-8] marks phrases that are not UTF-8,
// [originsslreferrer] recognises the engine from an https referrer that names
// only its domain, [allreferrers] counts every referrer from the host.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSearchEngineNode {
public:
    CSearchEngineNode() = default;
    virtual ~CSearchEngineNode() = default;
    CSearchEngineNode(const CSearchEngineNode&) = delete;
    CSearchEngineNode& operator=(const CSearchEngineNode&) = delete;

    void SetQueryParam(std::string_view param) { queryParam.assign(param); }
    void SetPositionParam(std::string_view param) { positionParam.assign(param); }

    CSearchEngineNode* next = nullptr;
    std::string name;
    // lower case
    std::string hostPattern;
    // "&q=" for query-style engines, "/segment/" for path-style ones, empty
    // for the two special kinds
    std::string queryParam;
    // "&name=" or empty
    std::string positionParam;
    int32_t hostPatternHasPath = 0;
    int32_t pathStyle = 0;
    bool notUtf8 = false;
    bool originOnly = false;
    bool anyReferrer = false;
};

// True when the referrer is "https://" + [www or www<digit> .] + pattern +
// one or two labels of 2 or 3 characters, optionally followed by '/' and
// blanks: the referrer an engine sends when it hides the query.
bool IsSearchEngineOriginReferrer(std::string_view referrer, std::string_view pattern);

class SearchEngineList {
public:
    // Replaces the list by the file's engines; false when it cannot be read.
    bool LoadFile(const std::string& path);
    void LoadText(std::string_view text);
    // Parses one line and appends its engine; false when it is not one.
    bool AddLine(std::string_view line);
    void Clear() { m_engines.clear(); }

    std::size_t GetCount() const { return m_engines.size(); }
    const CSearchEngineNode* GetEngine(std::size_t index) const { return m_engines[index].get(); }

    // The first engine (in file order) that recognises the referrer, or null.
    // phraseText receives the lower-cased text after the engine's parameter
    // (empty for the special kinds); position, when asked for, the result
    // position (0 when unknown).
    const CSearchEngineNode* FindSearchEngine(std::string_view referrer, std::string& phraseText,
                                              int32_t* position = nullptr) const;

private:
    std::vector<std::unique_ptr<CSearchEngineNode>> m_engines;
};

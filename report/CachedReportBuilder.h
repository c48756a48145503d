#pragma once

// A report builder that keeps every generated text in a category -> section ->
// item tree, whose order is fixed in advance from the report contents, and
// writes the tree in that order when the report ends, leaving out every node
// that received no output. The concrete builder turns the tree into files.

#include "report/ReportBuilder.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CReportFile;

struct ReportSectionNode;
struct ReportCategoryNode;

struct ReportItemNode {
    std::string id;
    std::vector<std::string> pieces;
    bool skip = true;
    ReportSectionNode* parent = nullptr;
};

struct ReportSectionNode {
    std::string name;
    std::string anchor;
    bool skip = true;
    std::vector<std::unique_ptr<ReportItemNode>> items;
    ReportCategoryNode* parent = nullptr;
};

struct ReportCategoryNode {
    ReportCategoryNode();
    ~ReportCategoryNode();
    std::string name;
    bool skip = true;
    // The category page of the multi-page layout, open while it is written.
    std::unique_ptr<CReportFile> pageFile;
    // The page's name relative to the files folder (period part included).
    std::string pageFileName;
    std::vector<std::unique_ptr<ReportSectionNode>> sections;
};

// The saved contents of a report: categories with their sections.
using ReportCategoryList = std::vector<std::unique_ptr<ReportCategoryNode>>;

class CCachedReportBuilder : public CReportBuilder {
public:
    CCachedReportBuilder();
    ~CCachedReportBuilder() override;

    void BeginReport(const std::string& reportPath) override;
    void EndReport() override;
    bool IsLargeReport() override;

    virtual std::string MakeItemId(const std::string& tableId, const std::string& part);
    virtual ReportItemNode* FindItem(const std::string& itemId);
    virtual void SelectItem(const std::string& category, const std::string& section, const std::string& itemId);
    virtual void MarkCurrentItemUsed();
    virtual void AppendText(const std::string& text);
    virtual void BeginCategory(ReportCategoryNode& category) = 0;
    virtual void EndCategory(ReportCategoryNode& category) = 0;
    virtual void BeginSection(ReportSectionNode& section) = 0;
    virtual void EndSection(ReportSectionNode& section) = 0;
    virtual void WriteItemText(ReportCategoryNode& category, const std::string& text) = 0;
    virtual void BuildContentsTree();

    const ReportCategoryList& GetCategories() const { return m_categories; }
    int64_t GetByteTotal() const { return m_byteTotal; }

protected:
    int64_t m_byteTotal = 0;
    ReportCategoryNode* m_currentCategory = nullptr;
    ReportSectionNode* m_currentSection = nullptr;
    ReportItemNode* m_currentItem = nullptr;
    ReportCategoryList m_categories;

    void FreeTree();
    // A new item appended to the current section, made current.
    void AppendNewItem();
};

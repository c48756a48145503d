/*
 * Takes a profile with a filter group, single filters and changed report items through three ways
 * out: saving and loading a file, writing the signature form, and copying. Each profile that is
 * saved or loaded gets its options, its report item owner and the registered tables first. The
 * expectations then compare whole filter lists and single report item settings. Last, a cache mark
 * inside a group shows how deep a reset reaches.
 */
#include "settings/Profile.h"

#include "foundation/IniFile.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/SettingsTestUtil.h"

#include <gtest/gtest.h>

namespace {

CFilter Single(int kind, const std::string& mask, bool enabled = true) {
    CFilter filter;
    filter.Filter = kind;
    filter.Mask = mask;
    filter.Enabled = enabled;
    return filter;
}

const char* kPagesId = "C27F4A14-1588-48A2-A8C5-402D714BDB63";

}  // namespace

TEST(ProfileFilters, FiltersAndReportItemsSurviveSaveAndLoad) {
    nvltest::ScopedDataHome home;
    COptions options;
    options.Load();
    CProfile original;
    original.Options = &options;
    original.ReportItems.SetOwner(&options);
    original.ReportItems.RegisterTables(options.ReportTables);
    CFilter group;
    group.FilterCriteria = kFilterMultipleVisitors;
    group.FilterType = kFilterExclude;
    group.CaseSensitive = true;  // what a loaded group holds
    // One enabled and one disabled criterion, and below one disabled filter between two enabled
    // ones, so that a full save and the signature form must differ.
    group.Criteria.push_back(Single(FilterKindEntryPage, "/in.htm"));
    group.Criteria.push_back(Single(FilterKindSearchPhrase, "shoes", false));
    original.Filters.push_back(group);
    original.Filters.push_back(Single(FilterKindHost, "*.example.com", false));
    original.Filters.push_back(Single(FilterKindStatusCode, "404"));
    original.ReportItems.SetShown(kPagesId, "Table", false);
    original.ReportItems.SetRowCount(kPagesId, "Table", 17);
    original.ReportItems.SetSortColumn(kPagesId, "Table", 0x2);

    const std::string path = GetAppDataFolder("Profiles") + "filters.pfl";
    ASSERT_TRUE(original.SaveAs(path));
    CProfile loaded;
    loaded.Options = &options;
    loaded.ReportItems.SetOwner(&options);
    loaded.ReportItems.RegisterTables(options.ReportTables);
    loaded.Load(path);
    EXPECT_EQ(loaded.Filters, original.Filters);
    EXPECT_FALSE(loaded.ReportItems.IsShown(kPagesId, "Table"));
    EXPECT_EQ(loaded.ReportItems.GetRowCount(kPagesId, "Table"), 17);
    EXPECT_EQ(loaded.ReportItems.GetSortColumn(kPagesId, "Table"), 0x2);
    // The settings belong to one part of a report item: hiding the table leaves the chart shown.
    EXPECT_TRUE(loaded.ReportItems.IsShown(kPagesId, "Chart"));

    // The signature form holds the enabled filters and criteria only, and no
    // report contents.
    CIniFile signature;
    original.Write(signature, false);
    // Of three filters the disabled host filter is left out, and the rest are numbered without a
    // gap: the 404 filter moves from index 2 to index 1.
    EXPECT_EQ(signature.GetValue("Filters", "Filters-Count"), "2");
    EXPECT_EQ(signature.GetValue("Filters", "Filters-Mask1"), "404");
    EXPECT_LT(signature.FindValue(signature.FindKey("Filters"), "Filters-Criteria1-Mask0"), 0);
    // A negative index means that the section does not exist.
    EXPECT_LT(signature.FindKey("ReportItems"), 0);

    CProfile copy;
    copy.CopyFrom(original);
    EXPECT_EQ(copy.Filters, original.Filters);
    EXPECT_EQ(copy.ReportItems.GetRowCount(kPagesId, "Table"), 17);

    // The mark sits on a criterion within a group, so the reset has to go down into Criteria and
    // not stop at the outer filters.
    original.Filters[0].Criteria[0].agentCache.valid = true;
    original.ResetFilterState();
    EXPECT_FALSE(original.Filters[0].Criteria[0].agentCache.valid);
}

/*
 * Checks the built-in report table definitions against a hand-kept list of expected rows, from the
 * raw INI text up to the options that use them. The text is read into an ini object, the loader
 * turns its sections into an array of tables, and each table then registers its report items by id
 * and part. The expected rows stand in section order and the tests walk them in step with the
 * loaded array, so adding, removing or moving a definition means changing the rows, the counts and
 * the fixed indexes together. One of the eighty definitions is present in the text but is not
 * loaded, which is why the array holds seventy-nine. The later tests cover writing and rereading,
 * merging into an array that already has tables, and the merge of hard-coded tables.
 */
#include "settings/BuiltinTables.h"

#include "foundation/IniFile.h"
#include "resources/BuiltinTables.h"
#include "settings/Options.h"
#include "settings/ReportItems.h"
#include "settings/SettingsTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The built-in tables in their order, with what each must load as. Report
// item kinds: -1 when the table has no such item.
struct BuiltinRow {
    // Counts from 1 and serves to recognise the skipped row and to label failures. It is not an
    // index into the loaded array.
    int number;
    const char* id;
    const char* title;
    const char* category;
    const char* section;
    // Both data fields need 64 bits: daily tables use 0x100000000, which is already one bit past a
    // 32-bit value, and Device Types uses 0x400000000000. Each non-zero value in the rows is a
    // single bit, and a groupData of 0 means the row has no group data.
    int64_t mainData;
    int64_t groupData;
    // A bit set, and defaultSort is a bit taken from the same set. Row 18, for example, has
    // columns 0x1801A, which contains its sort bit 0x8000. Summary, Hosts and the tracked file
    // summary have 0 in both fields.
    int64_t columns;
    int64_t defaultSort;
    // This flag and hardcoded, hideTable, chart and dailyChart are kept as ints so that the rows
    // stay compact; the tests compare them with != 0. A hard-coded table counts as shown even when
    // this is 0, as with Summary.
    int visible;
    // The values 1 to 6 occur once each across the rows, and all other rows have 0.
    int dashboard;
    int hardcoded;
    int hideTable;
    int chart;
    int dailyChart;
    int chartType;
    // Decides whether category and section are compared: only rows equal to kTableTypeOrdinary
    // have them checked. The rows with 1 or 2 are those whose titles contain %TrackedFile% or
    // %Goal%, and they leave the category empty.
    int tableType;
    const char* periodWord;  // "" = the period titles keep "%TableName%"
    // The three kinds must agree with the flags above. The table kind is -1 exactly where
    // hideTable is 1, the chart kind is -1 where chart is 0, and the daily chart kind is -1 where
    // dailyChart is 0. Daily Visitors, for instance, hides its table and has only a chart, giving
    // -1, 6, -1.
    int tableKind;
    int chartKind;
    int dailyChartKind;
};

// The order is part of what is tested: row s must describe section s of the text, and the loaded
// array must follow the same order without row 74. Where a row has group data its table kind is
// 11, except for the three goal conversion tables 66 to 68, which have group data but kind 0.
const BuiltinRow kRows[] = {
    {1, "3FC81B09-E98F-4DCD-84EB-ACFA39AFC8C5", "Summary", "General Statistics", "Summary", 0x0LL, 0x0LL, 0x0, 0x0, 0, 1, 1, 0, 0, 0, 0, 0, "", 5, -1, -1},
    {2, "240D67E1-69B1-42D2-AF9B-BF70A03BD3C9", "Daily Visitors", "Activity Statistics", "Daily", 0x100000000LL, 0x0LL, 0x8, 0x8, 1, 2, 0, 1, 1, 0, 0, 0, "Visitors", -1, 6, -1},
    {3, "B5FA68F9-50BE-43DF-A06B-0F33F5D0AF37", "Daily Hits", "Activity Statistics", "Daily", 0x100000000LL, 0x0LL, 0x2, 0x2, 1, 0, 0, 1, 1, 0, 0, 0, "Hits", -1, 6, -1},
    {4, "3DF5565C-49FC-464A-AD66-7AEA555C848B", "Daily Bandwidth", "Activity Statistics", "Daily", 0x100000000LL, 0x0LL, 0x10, 0x10, 1, 0, 0, 1, 1, 0, 0, 0, "Bandwidth", -1, 6, -1},
    {5, "E56F893F-0E10-4F15-917B-0F43BA7D860D", "Daily Activity", "Activity Statistics", "Daily", 0x100000000LL, 0x0LL, 0x3E, 0x8, 1, 0, 0, 0, 0, 0, 0, 0, "Activity", 2, -1, -1},
    {6, "A27244F7-8100-4968-BB57-695B7B42AD2E", "Activity by Hour of Day", "Activity Statistics", "By Hour of Day", 0x200000000LL, 0x0LL, 0x1E, 0x8, 1, 0, 0, 0, 1, 0, 0, 0, "", 0, 7, -1},
    {7, "DD3043F9-14F6-4FED-AAC2-DBA69BE9D1BC", "Activity by Day of Week", "Activity Statistics", "By Day of Week", 0x400000000LL, 0x0LL, 0x1E, 0x8, 1, 0, 0, 0, 1, 0, 0, 0, "", 0, 7, -1},
    {8, "40DDA891-CCD6-4ADF-A6D4-F0D8A2F56704", "Activity by Week", "Activity Statistics", "By Week", 0x20000000000LL, 0x0LL, 0x1E, 0x8, 1, 0, 0, 0, 1, 0, 0, 0, "", 1, 6, -1},
    {9, "AE8BE254-FCFB-401A-AD49-75B1A3B98E8C", "Activity by Month", "Activity Statistics", "By Month", 0x800000000LL, 0x0LL, 0x1E, 0x8, 1, 0, 0, 0, 1, 0, 0, 0, "", 1, 6, -1},
    {10, "C27F4A14-1588-48A2-A8C5-402D714BDB63", "Most Popular Pages", "Access Statistics", "Pages", 0x20LL, 0x0LL, 0x5A, 0x8, 1, 4, 0, 0, 1, 1, 0, 0, "Page Access", 0, 9, 10},
    {11, "021015C6-02BB-47A3-B2BC-AC02356F5DF4", "Most Downloaded Files", "Access Statistics", "Files", 0x20LL, 0x0LL, 0x5A, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "File Access", 0, 9, 10},
    {12, "2E4FAB66-B185-4ACE-B812-E802A57AA516", "Most Requested Images", "Access Statistics", "Images", 0x20LL, 0x0LL, 0x5A, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Image Access", 0, 9, 10},
    {13, "6E511A41-A675-40A1-B55A-7C264FB69BCC", "Top Other Files", "Access Statistics", "Others", 0x20LL, 0x0LL, 0x5A, 0x8, 0, 0, 0, 0, 1, 1, 0, 0, "Other Files", 0, 9, 10},
    {14, "B4286BC6-90F8-4021-B68C-E6D2B9640497", "Most Requested Directories", "Access Statistics", "Directories", 0x10000LL, 0x0LL, 0x5A, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Directory Access", 0, 9, 10},
    {15, "043B863E-C2E9-4F90-8F68-1E6AA8B12382", "Pages and Queries", "Access Statistics", "%TableName%", 0x80LL, 0x20LL, 0x5A, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {16, "5ED22CCF-2932-4706-8981-1F072E1E29CB", "Page Views per Visitor", "Access Statistics", "Pages per Visitor", 0x40000000LL, 0x0LL, 0x8, 0x8, 0, 0, 0, 0, 1, 1, 0, 0, "", 0, 9, 10},
    {17, "7FE51327-E801-4FD0-93B6-E42615B664A1", "Top Pages by View Time", "Access Statistics", "View Time", 0x20LL, 0x0LL, 0x600A, 0x2000, 0, 0, 0, 0, 1, 1, 0, 0, "Pages by View Time", 0, 9, 10},
    {18, "E18F8005-30FC-4A11-B467-938D4C322B68", "Top Files by Time Taken", "Access Statistics", "Time Taken", 0x20LL, 0x0LL, 0x1801A, 0x8000, 0, 0, 0, 0, 1, 1, 0, 0, "Files by Time Taken", 0, 9, 10},
    {19, "4A21C6E7-EEDE-4489-9CE6-3A877DCCD18A", "Top Entry Pages", "Access Statistics", "Entry Pages", 0x10000000LL, 0x0LL, 0x8, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Entry Pages", 0, 9, 10},
    {20, "B334BEB5-E718-41A1-BCA9-76156822A86F", "Top Exit Pages", "Access Statistics", "Exit Pages", 0x20000000LL, 0x0LL, 0x8, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Exit Pages", 0, 9, 10},
    {21, "CFB95843-C5B5-4DE6-9C3B-49013F500CBF", "Top Bounce Pages", "Access Statistics", "Bounces", 0x10000000LL, 0x0LL, 0xC08, 0x400, 0, 0, 0, 0, 1, 1, 0, 0, "Bounce Pages", 0, 9, 10},
    {22, "E9DF4E58-92AE-40A3-9BD2-AB2BE036C078", "Top Paths Through Site", "Access Statistics", "Paths", 0x80000000LL, 0x0LL, 0x88, 0x8, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {23, "D47E92C5-2020-47D7-9A5C-F584F12C63C7", "Most Requested File Types", "Access Statistics", "File Types", 0x8000LL, 0x0LL, 0x52, 0x2, 1, 0, 0, 0, 1, 1, 0, 0, "File Type Access", 0, 9, 10},
    {24, "B4DF6864-54AC-4AD0-B9C3-E4CD223933EF", "Virtual Domains", "Access Statistics", "%TableName%", 0x2000LL, 0x0LL, 0x5E, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "", 0, 9, 10},
    {25, "EAA3A671-84A5-4D96-BFD8-4ACA56EE4FB8", "Load Balanced Servers", "Access Statistics", "Servers", 0x80000000000LL, 0x0LL, 0x56, 0x2, 0, 0, 0, 0, 1, 1, 0, 0, "", 0, 9, 10},
    {26, "9C75DA2B-E31E-4E20-B2C8-14F1D11EF36C", "Hosts", "Visitors", "Hosts", 0x0LL, 0x0LL, 0x0, 0x0, 0, 0, 1, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {27, "FBC65F7C-5745-4E53-9A76-02D8A598E0DD", "Top-Level Domains", "Visitors", "%TableName%", 0x20000LL, 0x0LL, 0x9A, 0x8, 1, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {28, "E53169DB-B34B-4E8C-94FC-D4CE60FA544F", "Most Active Countries", "Visitors", "Countries", 0x2LL, 0x0LL, 0x9A, 0x8, 1, 3, 0, 0, 1, 1, 1, 0, "Countries Activity", 0, 8, 10},
    {29, "C6181A1F-2BC7-44F6-A3BB-35071B5ACA67", "Most Active US States", "Visitors", "US States", 0x4LL, 0x0LL, 0x1A, 0x8, 1, 0, 0, 0, 1, 0, 0, 0, "", 0, 9, -1},
    {30, "6B55DA64-CBF5-4E8F-A631-A3A123480667", "Most Active Cities", "Visitors", "Cities", 0x8LL, 0x0LL, 0x1A, 0x8, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {31, "9C275160-DAE8-4962-A481-61C9B031322B", "Most Active Organizations", "Visitors", "Organizations", 0x10LL, 0x0LL, 0x11A, 0x8, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {32, "CD28E8FD-0789-48FF-A24E-5AA3AD3F3525", "Top Authenticated Users", "Visitors", "Authenticated Users", 0x100LL, 0x0LL, 0x1A, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Authenticated Users Activity", 0, 9, 10},
    {33, "8BE27392-A2D8-4E37-ADA2-CA68E699CD73", "Requests of Authenticated Users", "Visitors", "Requests of Users", 0x20LL, 0x100LL, 0x12, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {34, "8B6B652C-2F93-49FD-8CD6-83CB21AFB745", "Screen Resolutions", "Visitors", "%TableName%", 0x8000000000LL, 0x0LL, 0x88, 0x8, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {35, "9BBF8B0A-6B58-4D6C-B311-80EF3688AE3A", "Color Depths", "Visitors", "%TableName%", 0x8000000000LL, 0x0LL, 0x88, 0x8, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {36, "AE77D45E-1B9D-43A9-A17E-FB533B94E11E", "Languages", "Visitors", "%TableName%", 0x8000000000LL, 0x0LL, 0x88, 0x8, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {37, "5B6ADD0C-44FB-4F39-BD50-050E000534A9", "Top Referring Sites", "Referrers", "Referring Sites", 0x2000000LL, 0x0LL, 0x8, 0x8, 1, 5, 0, 0, 1, 1, 0, 0, "Referring Sites", 0, 9, 10},
    {38, "F2AC7D09-AE53-4356-BF15-C372531B054D", "Top Referring URLs", "Referrers", "Referring URLs", 0x1000000LL, 0x0LL, 0x8, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Referring URLs", 0, 9, 10},
    {39, "D4BA0DF5-B75A-4819-B6EA-F3160029E0DC", "Top Search Engines", "Referrers", "Search Engines", 0x4000000LL, 0x0LL, 0x8, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Search Engines", 0, 9, 10},
    {40, "4A31E281-598D-44BA-B45E-E749F9F6947A", "Search Engines and Phrases", "Referrers", "Engines and Phrases", 0x8000000LL, 0x4000000LL, 0x8, 0x8, 1, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {41, "445A1E6B-9225-4A94-8387-EBC44042A0B2", "Top Search Phrases", "Referrers", "Search Phrases", 0x8000000LL, 0x0LL, 0x8, 0x8, 1, 6, 0, 0, 1, 1, 0, 0, "Search Phrases", 0, 9, 10},
    {42, "D875C694-987F-4C7C-A1EC-D47D12F18A78", "Top Search Keywords", "Referrers", "Search Keywords", 0x1000000000LL, 0x0LL, 0x8, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Search Keywords", 0, 9, 10},
    {43, "8181500D-8780-4875-9779-7894E751C081", "Entry Pages and Search Engines", "Referrers", "Entry Pages / Engines", 0x10000000LL, 0x4000000LL, 0x8, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {44, "05A5A7E5-04C8-4AEB-9CF9-3ACC80861302", "Entry Pages and Search Phrases", "Referrers", "Entry Pages / Phrases", 0x10000000LL, 0x8000000LL, 0x8, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {45, "DF3ACBBC-472F-4710-81D6-A45FCB4DF27F", "Paths and Search Phrases", "Referrers", "Paths / Phrases", 0x80000000LL, 0x8000000LL, 0x8, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {46, "15AF0ACF-1CED-4B43-AF54-C44D2C997FC8", "Search Phrases and Entry Pages", "Referrers", "Phrases / Entry Pages", 0x8000000LL, 0x10000000LL, 0x8, 0x8, 1, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {47, "C4EFD9CA-055B-453A-AB53-6B06ED95CEE0", "Most Used Browsers", "Browsers", "Browsers", 0x200LL, 0x0LL, 0x8A, 0x8, 1, 0, 0, 0, 1, 1, 1, 0, "Used Browsers", 0, 8, 10},
    {48, "925D7B92-18C7-4758-BA30-104D65B27CE2", "Internet Explorer and Microsoft Edge Versions", "Browsers", "IE and Edge Versions", 0x200LL, 0x0LL, 0x8A, 0x8, 1, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {49, "64379672-E480-4761-BD48-32BDD411C116", "Firefox Versions", "Browsers", "%TableName%", 0x200LL, 0x0LL, 0x8A, 0x8, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {50, "EEC03E88-5C45-45CF-893E-E526B64C9C1F", "Google Chrome Versions", "Browsers", "Chrome Versions", 0x200LL, 0x0LL, 0x8A, 0x8, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {51, "24486443-FE96-403F-B173-9134B2F8028C", "Opera Versions", "Browsers", "%TableName%", 0x200LL, 0x0LL, 0x8A, 0x8, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {52, "A703A36D-A6F3-4FAA-8074-3AD590E1B98A", "Browsers and Countries", "Browsers", "Browsers / Countries", 0x200LL, 0x2LL, 0x8A, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {53, "B0360E2C-0DCA-46C6-A3FC-3FEFA80C369B", "Most Used Operating Systems", "Browsers", "Operating Systems", 0x400LL, 0x0LL, 0x8A, 0x8, 1, 0, 0, 0, 1, 1, 1, 0, "Used Operating Systems", 0, 8, 10},
    {54, "F0FD6714-5742-43D5-90DB-F0F866B969DF", "Browsers and OS", "Browsers", "%TableName%", 0x200LL, 0x400LL, 0x8A, 0x8, 0, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {55, "478FF485-40CB-4E4A-9853-D9407506976F", "Device Types", "Browsers", "%TableName%", 0x400000000000LL, 0x0LL, 0x8A, 0x8, 1, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {56, "E560DDEA-C7A7-4477-8D6E-3A776A10395A", "Flash Versions", "Browsers", "Flash", 0x8000000000LL, 0x0LL, 0x88, 0x8, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {57, "77FF1239-91C0-486A-B1F5-EA87341AAA24", "Top Spiders", "Browsers", "Spiders", 0x800LL, 0x0LL, 0x2, 0x2, 1, 0, 0, 0, 1, 1, 0, 0, "Spider Activity", 0, 9, 10},
    {58, "4ABC3175-0FC1-45C8-B5A9-5342129A3341", "Spidered Pages", "Browsers", "%TableName%", 0x20LL, 0x800LL, 0x2, 0x2, 1, 0, 0, 0, 0, 0, 0, 0, "", 11, -1, -1},
    {59, "E824DAAB-5B3B-46E5-B4F9-91714A2EB202", "Spider Hosts", "Browsers", "%TableName%", 0x1LL, 0x800LL, 0x102, 0x2, 0, 0, 0, 0, 0, 0, 1, 0, "", 11, -1, -1},
    {60, "E705EE0F-0A8D-40FC-9B40-ADC45AED318C", "Spider Organizations", "Browsers", "%TableName%", 0x10LL, 0x800LL, 0x102, 0x2, 0, 0, 0, 0, 0, 0, 1, 0, "", 11, -1, -1},
    {61, "07D47BB8-BE17-424E-895E-55DE345EC2EF", "Error Types", "Errors", "Types", 0x4000LL, 0x0LL, 0x2, 0x2, 1, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {62, "3970E5E7-C7C0-4D85-9FB5-28F0AC4D8E92", "404 Errors", "Errors", "%TableName%", 0x4000LL, 0x0LL, 0x2, 0x2, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {63, "ADA48442-1161-4348-B05D-74BA5B2F1490", "Other Errors", "Errors", "%TableName%", 0x4000LL, 0x0LL, 0x2, 0x2, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {64, "7F7DF5D7-A51D-48AD-96F4-8CE656F54E34", "Status Codes", "Errors", "%TableName%", 0x4000LL, 0x0LL, 0x2, 0x2, 0, 0, 0, 0, 1, 1, 1, 0, "", 0, 8, 10},
    {65, "5FE6AD85-D0CC-49ED-9088-8D8E95741321", "Top Goals", "Goals", "Summary", 0x10000000000LL, 0x0LL, 0x60000, 0x20000, 1, 0, 0, 0, 1, 1, 0, 0, "Goal Conversions", 0, 9, 10},
    {66, "05072991-5AD2-4F4E-BAA1-E09239A7D4E9", "Conversion of Top Goals by Search Phrase", "Goals", "Search Phrases", 0x10000000000LL, 0x8000000LL, 0x60008, 0x20000, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {67, "EDCB2257-6160-43E2-B3AE-8A82107159CE", "Conversion of Top Goals by Referring URL", "Goals", "Referring URLs", 0x10000000000LL, 0x1000000LL, 0x60008, 0x20000, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {68, "6A9F9E9A-DEB0-44A0-A091-DF0C0A6B53BA", "Conversion of Top Goals by Country", "Goals", "Countries", 0x10000000000LL, 0x2LL, 0x60008, 0x20000, 1, 0, 0, 0, 0, 0, 0, 0, "", 0, -1, -1},
    {69, "55FB12CB-D166-40A3-B581-956B934BA73F", "Conversions of %Goal%", "", "%TableName%", 0x100000000LL, 0x0LL, 0x60008, 0x20000, 1, 0, 0, 0, 1, 0, 0, 2, "", 2, 6, -1},
    {70, "A8203813-D18E-402A-BB43-95025FDD519E", "Conversion of %Goal% by Search Phrase", "", "%TableName%", 0x8000000LL, 0x0LL, 0x60008, 0x20000, 1, 0, 0, 0, 1, 1, 0, 2, "", 0, 9, 10},
    {71, "2B26C550-4E44-4B54-8CF9-77A875868F97", "Conversion of %Goal% by Referrer", "", "%TableName%", 0x1000000LL, 0x0LL, 0x60008, 0x20000, 1, 0, 0, 0, 1, 1, 0, 2, "", 0, 9, 10},
    {72, "2B182B8F-250B-47A0-A248-B27C4769441B", "Conversion of %Goal% by Country", "", "%TableName%", 0x2LL, 0x0LL, 0x6000A, 0x20000, 1, 0, 0, 0, 1, 1, 0, 2, "", 0, 9, 10},
    {73, "0667ED4C-6E87-4029-B554-94601886B68C", "Most Popular Tracked Files", "Tracked Files", "Summary", 0x20LL, 0x0LL, 0x5A, 0x8, 1, 0, 0, 0, 1, 1, 0, 0, "Tracked File Access", 0, 9, 10},
    {74, "1BD5CBF3-4C59-4D74-B7B6-1012CCFF0975", "General Statistics for %TrackedFile%", "", "%TableName%", 0x0LL, 0x0LL, 0x0, 0x0, 0, 0, 1, 0, 0, 0, 0, 1, "", 5, -1, -1},
    {75, "61A04F1D-587F-42E0-A549-F7342F2C89EA", "Activity for %TrackedFile%", "", "%TableName%", 0x100000000LL, 0x0LL, 0x5A, 0x8, 1, 0, 0, 0, 1, 0, 1, 1, "", 2, 6, -1},
    {76, "6648E2DD-902E-4D8A-B9D1-E6A43CED133D", "Referrers of %TrackedFile%", "", "%TableName%", 0x2000000000LL, 0x0LL, 0x8, 0x8, 1, 0, 0, 0, 0, 0, 0, 1, "", 0, -1, -1},
    {77, "A89D8C67-8E03-4E64-820A-ABAA81F6DBAE", "Referrers of Visitors Who Accessed %TrackedFile%", "", "%TableName%", 0x1000000LL, 0x0LL, 0x8, 0x8, 1, 0, 0, 0, 0, 0, 0, 1, "", 0, -1, -1},
    {78, "AE6F9136-5D14-4948-BDB5-1EDE681997C0", "Countries of Visitors Who Accessed %TrackedFile%", "", "%TableName%", 0x2LL, 0x0LL, 0x9A, 0x8, 1, 0, 0, 0, 1, 0, 1, 1, "", 0, 8, -1},
    {79, "7CAE558D-BF6B-4DB7-8724-B6A7CC3D91A9", "Hosts Accessed %TrackedFile%", "", "%TableName%", 0x1LL, 0x0LL, 0x11A, 0x8, 0, 0, 0, 0, 0, 0, 0, 1, "", 0, -1, -1},
    {80, "8996A4F6-41E5-4B95-B54C-27E370128F4F", "Users Accessed %TrackedFile%", "", "%TableName%", 0x100LL, 0x0LL, 0x12, 0x2, 0, 0, 0, 0, 0, 0, 0, 1, "", 0, -1, -1},
};

// Compared with BuiltinRow::number, so it is the 1-based number and not a position. Rows before it
// are loaded at index number - 1 and rows after it at number - 2: row 73 is at index 72, row 75 at
// index 73.
constexpr int kUnloadedRow = 74;  // hard-coded without a hard-coded id

// Uses EXPECT because the fatal ASSERT macros return without a value and cannot be used in a
// function that returns one. After a failed load the vector is still handed back, so a caller that
// goes on to index it has to assert its size first.
std::vector<CCustomReportTable> LoadBuiltins() {
    std::vector<CCustomReportTable> tables;
    EXPECT_TRUE(LoadBuiltinReportTables(tables));
    return tables;
}

}  // namespace

// Works on the text itself, before the loader drops or completes anything, so row 74 is included
// here. A filter whose case setting is left out would be found in this test, not in the ones that
// look at loaded filters.
TEST(BuiltinTables, TextHoldsEightySectionsWithExplicitFilterCase) {
    CIniFile ini;
    ASSERT_TRUE(ini.ReadBuiltinTables());
    // Must be fatal, since the loop below uses the section number as an index into kRows, which
    // has exactly 80 entries.
    ASSERT_EQ(ini.GetNumKeys(), 80);
    int filters = 0;
    for (int s = 0; s < ini.GetNumKeys(); ++s) {
        const std::string section = ini.GetKeyName(s);
        EXPECT_EQ(section, kRows[s].id);
        // The default of -1 tells a section without the key from one that states zero filters: the
        // first fails the check below, the second passes and runs no inner loop.
        const int count = ini.GetValueI(section, "Filters-Count", -1);
        ASSERT_GE(count, 0) << section;
        for (int i = 0; i < count; ++i) {
            const std::string key = "Filters-CaseSensitive" + std::to_string(i);
            // Looks for the key itself, by section number, so that an omitted setting cannot pass
            // as a default. The next check then wants the literal text 0, with a fallback that can
            // never equal it.
            EXPECT_GE(ini.FindValue(s, key), 0) << section << " " << key;
            EXPECT_EQ(ini.GetValue(section, key, "missing"), "0") << section;
            ++filters;
        }
    }
    // Total over all eighty sections. It has to be raised or lowered whenever a built-in filter is
    // added or removed, even if the number of tables stays the same.
    EXPECT_EQ(filters, 24);
    // Plain ASCII text, every line ended by CR LF.
    const std::string_view text = BuiltinTablesText();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // would pass the comparison with 0x80.
        ASSERT_LT(static_cast<unsigned char>(text[i]), 0x80u) << i;
        if (text[i] == '\n') {
            // The test for i > 0 comes first so that a line feed at the very start fails the
            // assertion instead of reading before the text.
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
        }
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(BuiltinTables, SeventyNineLoadInOrder) {
    const std::vector<CCustomReportTable> tables = LoadBuiltins();
    ASSERT_EQ(tables.size(), 79u);
    // Runs separately from the row list, because it must stand still when the unloaded row is
    // skipped. From there on the two positions differ by one.
    std::size_t next = 0;
    for (const BuiltinRow& row : kRows) {
        if (row.number == kUnloadedRow) continue;
        ASSERT_LT(next, tables.size());
        EXPECT_EQ(tables[next].id, row.id) << row.number;
        EXPECT_TRUE(tables[next].IsValid()) << row.number;
        EXPECT_FALSE(tables[next].NewlyAdded) << row.number;
        ++next;
    }
    EXPECT_EQ(tables.front().id, kSummaryTableId);
    for (const CCustomReportTable& table : tables) {
        // The loaded ids are compared with the constant as well as with the rows, so the tracked
        // file summary may not turn up at any position in the array.
        EXPECT_NE(table.id, kTrackedFileSummaryTableId);
    }
}

// Compares each loaded table field by field with its row, then checks settings that all built-in
// tables share, such as being enabled, translated and open to updates. A new definition that
// departs from one of these shared values needs a column in the rows or an exception here.
TEST(BuiltinTables, LoadedValuesMatchTheRows) {
    const std::vector<CCustomReportTable> tables = LoadBuiltins();
    ASSERT_EQ(tables.size(), 79u);
    std::size_t index = 0;
    for (const BuiltinRow& row : kRows) {
        if (row.number == kUnloadedRow) continue;
        // The index moves only for rows that are loaded, so the skip above must stay ahead of this
        // line. Otherwise every table after row 73 would be compared with the row before its own.
        const CCustomReportTable& t = tables[index++];
        SCOPED_TRACE(row.number);
        EXPECT_EQ(t.Title, row.title);
        EXPECT_EQ(t.iTableType, row.tableType);
        if (row.tableType == kTableTypeOrdinary) {
            EXPECT_EQ(t.Category, row.category);
            EXPECT_EQ(t.Section, row.section);
        }
        EXPECT_EQ(t.MainData, row.mainData);
        EXPECT_EQ(t.GroupData, row.groupData);
        EXPECT_EQ(t.Columns, row.columns);
        EXPECT_EQ(t.DefaultSort, row.defaultSort);
        EXPECT_EQ(t.VisibleByDefault, row.visible != 0);
        EXPECT_EQ(t.IndexInDashboardByDefault, row.dashboard);
        EXPECT_EQ(t.Hardcoded, row.hardcoded != 0);
        EXPECT_EQ(t.HideTable, row.hideTable != 0);
        EXPECT_EQ(t.Chart, row.chart != 0);
        EXPECT_EQ(t.DailyChart, row.dailyChart != 0);
        EXPECT_EQ(t.ChartType, row.chartType);
        EXPECT_TRUE(t.Enabled);
        EXPECT_TRUE(t.Translate);
        EXPECT_FALSE(t.BlockUpdates);
        EXPECT_EQ(t.SortOrder, 0);
        const std::string word = row.periodWord;
        // Builds all four period titles from one word. Row 10 has Page Access and must load Daily
        // Page Access, Weekly Page Access and so on; row 6 has an empty word and must keep the
        // placeholder, as in Daily %TableName%.
        const std::string base = word.empty() ? "%TableName%" : word;
        EXPECT_EQ(t.DailyChartTitle, "Daily " + base);
        EXPECT_EQ(t.WeeklyChartTitle, "Weekly " + base);
        EXPECT_EQ(t.MonthlyChartTitle, "Monthly " + base);
        EXPECT_EQ(t.YearlyChartTitle, "Yearly " + base);
        for (const CFilter& filter : t.Filters) {
            // These hold for every filter of every loaded table, so the built-in filters form a
            // flat list without groups.
            EXPECT_FALSE(filter.IsGroup());
            EXPECT_FALSE(filter.CaseSensitive);
            EXPECT_TRUE(filter.Enabled);
            EXPECT_FALSE(filter.IncludeVersion);
            EXPECT_EQ(filter.SearchResultType, 0);
        }
    }
}

// Samples tables that carry settings the rows have no column for. Each is found by id, so these
// checks do not depend on a position in the array, and the filter count is asserted before a
// filter is indexed.
TEST(BuiltinTables, FurtherValuesAndFilters) {
    const std::vector<CCustomReportTable> tables = LoadBuiltins();
    auto find = [&](const char* id) -> const CCustomReportTable& {
        for (const CCustomReportTable& table : tables) {
            if (table.id == id) return table;
        }
        // An unknown id is recorded as a failure, but the lambda must still return a reference to
        // a live table, so it falls back to the first one. Further mismatches reported after such
        // a failure come from comparing the wrong table.
        ADD_FAILURE() << id;
        return tables.front();
    };
    const CCustomReportTable& flash = find("E560DDEA-C7A7-4477-8D6E-3A776A10395A");
    EXPECT_TRUE(flash.MainRuleSet.UseRules);
    // Two rules in one string, parted by CR LF. By their patterns a plain 0 becomes No Flash, and
    // a version such as 11.2.202 is cut to 11.2.x, since the result keeps only the first two
    // captured numbers.
    EXPECT_EQ(flash.MainRuleSet.Rules,
              "^0$ ~= No Flash\r\n^(\\d+)\\.(\\d+)\\.(\\d+)$ ~= \\1.\\2.x");
    EXPECT_EQ(flash.MainParameterName, "fl");
    EXPECT_EQ(flash.MainFieldName, "Version");
    EXPECT_TRUE(flash.MainOneHitValuePerVisitor);
    EXPECT_TRUE(flash.bCustomAnalysisSettings);
    EXPECT_FALSE(flash.bExcludeFailedRequests);

    const CCustomReportTable& screens = find("8B6B652C-2F93-49FD-8CD6-83CB21AFB745");
    ASSERT_EQ(screens.Filters.size(), 1u);
    EXPECT_EQ(screens.Filters[0].Filter, FilterKindFile);
    EXPECT_EQ(screens.Filters[0].Mask, "%TrackingImage% */norvale_tracker.gif?*");
    EXPECT_TRUE(screens.Filters[0].IncludeQuery);

    const CCustomReportTable& others = find(kOtherErrorsTableId);
    ASSERT_EQ(others.Filters.size(), 2u);
    // The order of the two filters is checked as well as their content: the first includes codes
    // beginning with 4 or 5, and the second takes some status codes out again.
    EXPECT_EQ(others.Filters[0].FilterType, kFilterInclude);
    EXPECT_EQ(others.Filters[0].Mask, "4* 5*");
    EXPECT_EQ(others.Filters[1].FilterType, kFilterExclude);
    EXPECT_EQ(others.Filters[1].Filter, FilterKindStatusCode);
    EXPECT_TRUE(others.MainShowRequestReferrerColumn);
    EXPECT_FALSE(others.HideMainColumn);
    EXPECT_TRUE(find(k404ErrorsTableId).HideMainColumn);

    const CCustomReportTable& browsers = find("925D7B92-18C7-4758-BA30-104D65B27CE2");
    ASSERT_EQ(browsers.Filters.size(), 2u);
    EXPECT_EQ(browsers.Filters[0].Filter, FilterKindBrowser);
    EXPECT_EQ(browsers.Filters[1].Mask, "Microsoft Edge");
    EXPECT_TRUE(browsers.MainShowBrowserVersions);

    const CCustomReportTable& referrers = find("EDCB2257-6160-43E2-B3AE-8A82107159CE");
    EXPECT_TRUE(referrers.GroupedInColumns);
    EXPECT_EQ(referrers.GroupedColumnItemsCount, 3);
    ASSERT_EQ(referrers.Filters.size(), 1u);
    EXPECT_EQ(referrers.Filters[0].Filter, FilterKindSearchEngine);
    EXPECT_EQ(referrers.Filters[0].Mask, "*;");
    EXPECT_EQ(referrers.Filters[0].FilterType, kFilterExclude);

    const CCustomReportTable& bounces = find("CFB95843-C5B5-4DE6-9C3B-49013F500CBF");
    EXPECT_EQ(bounces.ChartTitle, "Top Bounce Pages");
    EXPECT_EQ(bounces.MainFieldName, "Entry Page");
    EXPECT_FALSE(find("A27244F7-8100-4968-BB57-695B7B42AD2E").CustomMainFieldName);
    EXPECT_TRUE(find("240D67E1-69B1-42D2-AF9B-BF70A03BD3C9").AllowActivityByDateReplacementInDynamicReports);
    EXPECT_TRUE(find("61A04F1D-587F-42E0-A549-F7342F2C89EA").AllowActivityByDateReplacement);
    const CCustomReportTable& tracked = find("6648E2DD-902E-4D8A-B9D1-E6A43CED133D");
    EXPECT_TRUE(tracked.MainAlwaysShowInternalReferrers);
    EXPECT_TRUE(tracked.MainShowMissingReferrers);
    EXPECT_TRUE(tracked.MainAlwaysShowVisitorTotals);
    EXPECT_EQ(tracked.Category, "");
    // The stored category is empty for this kind of table, and GetCategory supplies the name
    // instead. Code that needs the category to show should therefore call the method and not read
    // the field.
    EXPECT_EQ(tracked.GetCategory(), "Tracked Files");
}

// Proves that WriteIni and ReadIni keep everything that the equality of two tables compares. A
// field that is compared but not both written and read fails here as soon as a built-in table
// gives it a value other than its default.
TEST(BuiltinTables, EveryDefinitionSurvivesWriteAndRead) {
    const std::vector<CCustomReportTable> tables = LoadBuiltins();
    ASSERT_EQ(tables.size(), 79u);
    CIniFile all;
    for (const CCustomReportTable& table : tables) {
        // A fresh ini object for each table, so that a key missing from one table's output cannot
        // be supplied by another's.
        CIniFile ini;
        table.WriteIni(ini, table.id);
        CCustomReportTable back;
        // The id is set by hand before reading, as the section name is passed separately; the
        // comparison below needs both sides to carry the same id.
        back.id = table.id;
        back.ReadIni(ini, table.id, nullptr);
        EXPECT_EQ(back, table) << table.id;
        table.WriteIni(all, table.id);
    }
    // The whole set read back through the loader gives the same array.
    std::vector<CCustomReportTable> again;
    // Loads into an empty array, so the sections are taken in the order they were written. The
    // vector comparison then covers the number and order of the tables as well as their values.
    ASSERT_TRUE(LoadReportTableDefinitions(all, again, nullptr, false, true, false));
    EXPECT_EQ(again, tables);
}

// Loading again over an array that already holds the tables must find them by id and not add them
// twice. What the user switched off stays off, a table with blocked updates keeps its changed
// title, and any other table gets its built-in title back.
TEST(BuiltinTables, SecondLoadKeepsCountEnabledAndBlockedTables) {
    std::vector<CCustomReportTable> tables = LoadBuiltins();
    tables[3].Enabled = false;
    tables[5].BlockUpdates = true;
    tables[5].Title = "Mine";
    tables[6].Title = "Changed";
    ASSERT_TRUE(LoadBuiltinReportTables(tables));
    ASSERT_EQ(tables.size(), 79u);
    EXPECT_FALSE(tables[3].Enabled);
    EXPECT_EQ(tables[5].Title, "Mine");
    EXPECT_EQ(tables[6].Title, kRows[6].title);

    CIniFile builtins;
    ASSERT_TRUE(builtins.ReadBuiltinTables());
    tables[6].Title = "Changed";
    // With these flags a table that is already present is left as it is: the title changed just
    // before survives, although the same definitions replaced it in the load above.
    LoadReportTableDefinitions(builtins, tables, nullptr, true, false, false);
    EXPECT_EQ(tables.size(), 79u);
    EXPECT_EQ(tables[6].Title, "Changed");
}

// Mixes one known section with three new ones to show where new tables go. The known table, at
// index 2, acts as the anchor: the two valid new ones follow it in file order, and the table that
// was at index 3 moves to index 5.
TEST(BuiltinTables, InsertAfterPreviousAndTrimmedIds) {
    std::vector<CCustomReportTable> tables = LoadBuiltins();
    CIniFile ini;
    tables[2].WriteIni(ini, tables[2].id);
    CCustomReportTable first = tables[10];
    first.Title = "First New";
    first.Enabled = true;
    // The section name has spaces around it on purpose. The loaded table must have the bare id
    // NEW-1, so ids are trimmed on the way in.
    first.WriteIni(ini, "  NEW-1  ");
    CCustomReportTable second = tables[10];
    second.Title = "Second New";
    second.Enabled = false;
    second.WriteIni(ini, "NEW-2");
    CCustomReportTable invalid = tables[10];
    // Having no columns makes this copy of an ordinary table invalid, and it is left out: the
    // array grows from 79 to 81, not 82. Hard-coded tables are different, as Summary and Hosts are
    // valid with columns of 0.
    invalid.Columns = 0;
    invalid.WriteIni(ini, "NEW-3");
    ASSERT_TRUE(LoadReportTableDefinitions(ini, tables, nullptr, true, true, true));
    ASSERT_EQ(tables.size(), 81u);
    EXPECT_EQ(tables[3].id, "NEW-1");
    EXPECT_EQ(tables[3].Title, "First New");
    EXPECT_TRUE(tables[3].NewlyAdded);
    EXPECT_EQ(tables[4].id, "NEW-2");
    EXPECT_FALSE(tables[4].NewlyAdded);  // only enabled tables are marked
    EXPECT_EQ(tables[5].id, kRows[3].id);

    std::vector<CCustomReportTable> appended;
    // The same file loaded into an empty array gives three tables: the known one and the two new
    // ones in file order. The invalid section is dropped here too.
    ASSERT_TRUE(LoadReportTableDefinitions(ini, appended, nullptr, false, true, true));
    ASSERT_EQ(appended.size(), 3u);
    EXPECT_EQ(appended[1].id, "NEW-1");
}

// Covers all eighty definitions, including the one that is not loaded, by calling ReadIni directly
// instead of going through the loader. The items gather in one shared object, so the checks also
// depend on each table's items staying apart under its own id and part.
TEST(BuiltinTables, ReportItemKindsOfEveryBuiltin) {
    CReportItems items;
    for (const BuiltinRow& row : kRows) {
        // The definitions register themselves whether or not they load.
        CIniFile ini;
        ASSERT_TRUE(ini.ReadBuiltinTables());
        CCustomReportTable table;
        table.id = row.id;
        table.ReadIni(ini, row.id, nullptr);
        table.RegisterReportItems(items);
        SCOPED_TRACE(row.number);
        const std::pair<const char*, int> parts[] = {{kPartTable, row.tableKind},
                                                     {kPartChart, row.chartKind},
                                                     {kPartDailyChart, row.dailyChartKind}};
        for (const auto& [part, kind] : parts) {
            // A kind of -1 is checked as the absence of the item. Kind and shown state are asked
            // for only when the item is expected to exist.
            EXPECT_EQ(items.HasItem(row.id, part), kind >= 0) << part;
            if (kind >= 0) {
                EXPECT_EQ(items.GetKind(row.id, part), kind) << part;
                EXPECT_EQ(items.IsShown(row.id, part), row.hardcoded || row.visible) << part;
            }
        }
    }
}

TEST(BuiltinTables, OptionsLoadMergesHardcodedTablesAndRegistersItems) {
    // Constructed before the options and destroyed after them, as locals go in reverse order, so
    // the scoped data home is in place for the whole life of the options object.
    nvltest::ScopedDataHome home;
    COptions options;
    options.Load();
    ASSERT_EQ(options.ReportTables.size(), 79u);
    const CCustomReportTable& summary = options.ReportTables[0];
    EXPECT_EQ(summary.id, kSummaryTableId);
    EXPECT_TRUE(summary.Hardcoded);
    EXPECT_EQ(summary.IndexInDashboardByDefault, 1);
    EXPECT_EQ(summary.Title, "Summary");
    EXPECT_EQ(summary.ChartTitle, "%TableName%");
    const CCustomReportTable& hosts = options.ReportTables[25];
    EXPECT_EQ(hosts.id, kHostsTableId);
    EXPECT_EQ(hosts.Section, "Hosts");
    EXPECT_EQ(options.ReportItems.GetKind(kSummaryTableId, kPartTable), ReportItemSummary);
    // The registered sort column differs from the table's own value: the row for Hosts has a
    // default sort of 0, while its report item sorts by 0x8.
    EXPECT_EQ(options.ReportItems.GetSortColumn(kHostsTableId, kPartTable), 0x8);
    EXPECT_TRUE(options.ReportItems.IsVisible("C27F4A14-1588-48A2-A8C5-402D714BDB63", kPartTable));
    EXPECT_EQ(options.ReportItems.GetOwner(), &options);

    std::vector<CCustomReportTable> tables;
    // Only the id and the enabled flag are set, as for a stored entry that knows nothing else. The
    // merge has to fill in the rest, such as the title, without switching the table on again.
    CCustomReportTable disabled;
    disabled.id = kHostsTableId;
    disabled.Enabled = false;
    tables.push_back(disabled);
    COptions::MergeHardcodedTables(tables);
    // The entry already there keeps its place and the missing Summary is added behind it. The
    // third hard-coded definition, the tracked file summary, is not added, so the size is 2.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].Title, "Hosts");
    EXPECT_FALSE(tables[0].Enabled);
    EXPECT_EQ(tables[1].id, kSummaryTableId);
}

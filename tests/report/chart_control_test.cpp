/*
 * Checks the chart back end that collects series and points itself and hands them to a chart
 * control when it draws. The constructor configures the control, SetOptions, AddSeries and
 * AddPoint gather the data, and Draw transfers titles, values and axis labels and then asks the
 * control to paint. A recording control logs these calls, answers with a fixed axis scale and can
 * paint pixels for a test. One control serves one chart after another, so tests clear its records
 * before they look at a new chart.
 */
#include "report/ChartFX.h"

#include "FakeReportEnvironment.h"
#include "report/HTMLReportBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A chart control that records what it is told and paints what a test asks.
class RecordingControl : public IChartControl {
public:
    // Holds the calls whose order matters. Labels, values and colours go into the maps below,
    // where a later call for the same key replaces the earlier one.
    std::vector<std::string> calls;
    std::map<int, std::string> xLabels;   // position -> text
    std::map<int, std::string> yLabels;
    std::map<int, std::string> pointLabels;
    std::vector<std::string> seriesTitles;
    std::map<std::pair<int, int>, double> values, xValues;
    // This is the scale the control claims to have worked out by itself. The setters write to
    // separate fields, so a value set by the chart never changes what it reads back.
    double axisMin = 0, axisMax = 100, axisStep = 20;
    double setMin = 0, setMax = 0, setStep = 0;
    double valueAxisSetting = 0;
    std::map<int, COLORREF> colours;
    // Left empty, it makes Paint only log its call, which is why such tests can draw with a null
    // context.
    std::function<void(cairo_t*, int, int, int, int)> painter;

    void ClearData(uint32_t flags) override { calls.push_back("ClearData " + std::to_string(flags)); }
    void SetGallery(int gallery) override { calls.push_back("Gallery " + std::to_string(gallery)); }
    void SetFont(const std::string& face, double points, int weight, int charset) override
    {
        // The size is cut to whole points in the log.
        calls.push_back("Font " + face + " " + std::to_string(static_cast<int>(points)) + " " +
                        std::to_string(weight) + " " + std::to_string(charset));
    }
    void SetColour(ColourRole role, COLORREF colour) override { colours[role] = colour; }
    void SetView3D(bool on) override { calls.push_back(std::string("View3D ") + (on ? "1" : "0")); }
    void SetDrawingMode(int value) override { calls.push_back("DrawingMode " + std::to_string(value)); }
    void SetAxisTitle(Axis axis, const std::string& title) override
    {
        calls.push_back(std::string("AxisTitle ") + (axis == AxisX ? "X " : "Y ") + title);
    }
    void SetLegendVisible(bool on) override { calls.push_back(std::string("Legend ") + (on ? "1" : "0")); }
    void SetLabelAngle(Axis, int degrees) override { calls.push_back("Angle " + std::to_string(degrees)); }
    void OpenData(int seriesCount, int points) override
    {
        calls.push_back("Open " + std::to_string(seriesCount) + " " + std::to_string(points));
    }
    void SetSeriesTitle(int, const std::string& title) override { seriesTitles.push_back(title); }
    void SetValue(int s, int p, double v) override { values[{s, p}] = v; }
    void SetXValue(int s, int p, double x) override { xValues[{s, p}] = x; }
    void SetPointLabel(int p, const std::string& label) override { pointLabels[p] = label; }
    void CloseData() override { calls.push_back("Close"); }
    void RecalculateScale() override { calls.push_back("Recalculate"); }
    double GetValueAxisSetting() override { return valueAxisSetting; }
    void SetValueAxisSetting(double v) override { calls.push_back("ValueAxisSetting " + std::to_string(v)); }
    double GetAxisMin(Axis) override { return axisMin; }
    double GetAxisMax(Axis) override { return axisMax; }
    double GetAxisStep(Axis) override { return axisStep; }
    // The axis is not recorded for limits and step, so these fields hold the last value set for
    // either axis.
    void SetAxisMin(Axis, double v) override { setMin = v; }
    void SetAxisMax(Axis, double v) override { setMax = v; }
    void SetAxisStep(Axis, double v) override { setStep = v; }
    // The position is cut to a whole number to serve as a key, so two labels within one unit would
    // leave only the later one.
    void SetAxisLabel(Axis axis, double position, const std::string& text) override
    {
        (axis == AxisX ? xLabels : yLabels)[static_cast<int>(position)] = text;
    }
    void Paint(cairo_t* dc, int left, int top, int right, int bottom, int flags) override
    {
        // Only the size is logged, so the same line results wherever in the target the chart is
        // drawn.
        calls.push_back("Paint " + std::to_string(right - left) + "x" + std::to_string(bottom - top) + " " +
                        std::to_string(flags));
        if (painter) painter(dc, left, top, right, bottom);
    }
};

// A host whose control is one RecordingControl, or none (creation fails).
struct Host {
    // Borrowed: the chart host owns the control, and this pointer is good only until the host lets
    // go of it. It is null until the first chart makes the host create one.
    RecordingControl* control = nullptr;
    // Counts attempts, including those that return nothing.
    int created = 0;
    // Declared last, so the two fields above are ready before the factory can run and outlive the
    // host. The factory keeps the address of this object, so a Host must stay where it was built.
    CChartControlHost host;
    explicit Host(bool creatable)
        : host([this, creatable]() -> std::unique_ptr<IChartControl> {
              ++created;
              if (!creatable) return nullptr;
              auto made = std::make_unique<RecordingControl>();
              control = made.get();
              return made;
          })
    {
    }
};

class ChartControlBackEnd : public ::testing::Test {
protected:
    // Declared before the builder, which holds its address, so that it is destroyed after it.
    nvltest::FakeReportEnvironment env;
    CHTMLReportBuilder builder;
    void SetUp() override { builder.SetEnvironment(&env); }

    std::unique_ptr<CChartFX> Make(Host& h, int type, int width = 600, bool view3D = true)
    {
        // Starts as true, so the check below passes only if the constructor really clears it.
        bool unusable = true;
        auto chart = std::make_unique<CChartFX>(h.host, &builder, type, "", view3D, "Sans", true, width, 300, unusable);
        EXPECT_FALSE(unusable);
        return chart;
    }
};

TEST_F(ChartControlBackEnd, AControlThatCannotBeCreatedMakesTheBackEndUnusableForGood)
{
    Host h(false);
    bool unusable = false;
    {
        CChartFX chart(h.host, &builder, ChartTypeLine, "", true, "Sans", true, 600, 300, unusable);
        EXPECT_TRUE(unusable);
        chart.AddSeries("s", ChartAutoColor);
        chart.AddPoint(1, 2, "", ChartAutoColor);
        EXPECT_TRUE(chart.IsEmpty()) << "an unusable back end keeps nothing";
    }
    bool again = false;
    // The host remembers the first failure and answers from that memory. The flag turns true here
    // while the attempt counter stays at 1.
    CChartFX second(h.host, &builder, ChartTypeBar, "", true, "Sans", true, 600, 300, again);
    EXPECT_TRUE(again);
    EXPECT_EQ(h.created, 1) << "no second attempt in the process";
    h.host.Release();
    EXPECT_TRUE(h.host.IsUnusable()) << "the flag never clears";

    // The process's own host has no control at all on this platform.
    EXPECT_FALSE(LoadGdiPlusForChartFX());
    bool processUnusable = false;
    CHTMLReportChartFX processChart(&builder, ChartTypeLine, "", true, "Sans", true, 600, 300, processUnusable);
    EXPECT_TRUE(processUnusable);
}

TEST_F(ChartControlBackEnd, ConfigurationByChartType)
{
    struct Case {
        int type;
        int gallery;
        // Whether the chart type sets the probe colour. Both line types do, because their legend
        // element is later found by that colour.
        bool probe;
    };
    const std::vector<Case> cases = {{ChartTypeLine, 1, true},
                                     {ChartTypePaletteLine, 1, true},
                                     {ChartTypeBar, 2, false},
                                     {ChartTypePie, 5, false},
                                     {ChartTypeHorizBar, 20, false}};
    Host h(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // This first chart only brings the control into being: before it, h.control is null and
        // there is no log to read.
        auto chart = Make(h, c.type, 600, false);
        RecordingControl& control = *h.control;
        control.calls.clear();
        control.colours.clear();
        // The log was just cleared, so what it holds next can only come from the destructor.
        chart.reset();
        EXPECT_EQ(control.calls, std::vector<std::string>{"ClearData 67108864"}) << "the destructor clears";
        bool unusable = true;
        control.calls.clear();
        // The second chart shows the constructor's calls alone. It clears the data again although
        // the destructor of the previous chart has done so.
        CChartFX again(h.host, &builder, c.type, "", false, "Sans", false, 600, 300, unusable);
        const std::vector<std::string> expected = {"ClearData 67108864", "Gallery " + std::to_string(c.gallery),
                                                   "Font Sans 8 400 1", "View3D 0", "DrawingMode 128"};
        EXPECT_EQ(control.calls, expected);
        EXPECT_EQ(control.colours[IChartControl::ColourChartBack], 0xFFFFFFu);
        EXPECT_EQ(control.colours[IChartControl::ColourChartBorder], 0x333333u);
        EXPECT_EQ(control.colours[IChartControl::ColourAxisY], 0xE03828u);
        // This asks with count because the index operator would insert the missing colour and then
        // find it.
        EXPECT_EQ(control.colours.count(IChartControl::ColourProbe) != 0, c.probe);
    }
    EXPECT_EQ(h.created, 1) << "one control serves every chart";
}

TEST_F(ChartControlBackEnd, LabelsKeptByChartType)
{
    struct Case {
        const char* name;
        int type;
        int xKind;
        double x;
        std::string label;
        std::vector<std::string> labels;
        // Lines and bars track the largest Y, here 5, and horizontal bars track X, here 9. A pie
        // tracks nothing and stays at 0.
        double largest;
    };
    const std::string longLabel(60, 'a');
    // The dots are part of the limit: 32 + 3 is 35 and 47 + 3 is 50. Dates keep no label because
    // the axis text is made from X itself, while months need the given names.
    const std::vector<Case> cases = {
        {"bar without a label shows its X", ChartTypeBar, XValuePlain, 7, "", {"7"}, 5},
        {"bar with a label", ChartTypeBar, XValuePlain, 7, "Mon", {"Mon"}, 5},
        {"line with dates keeps none", ChartTypeLine, XValueDateTime, 45000, "x", {}, 5},
        {"line with months keeps them", ChartTypeLine, XValueMonth, 24300, "Jan", {"Jan"}, 5},
        {"pie shortens to 35", ChartTypePie, XValuePlain, 0, longLabel, {std::string(32, 'a') + "..."}, 0},
        {"horizontal bar shortens to 50 and tracks X", ChartTypeHorizBar, XValuePlain, 9, longLabel,
         {std::string(47, 'a') + "..."}, 9},
    };
    Host h(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = Make(h, c.type);
        chart->SetOptions("x", "y", c.xKind, false, false, TruncateAuto);
        // The early point must leave no label either; otherwise the list compared below would have
        // one entry too many.
        chart->AddPoint(1, 1, "before any series", ChartAutoColor);
        EXPECT_TRUE(chart->IsEmpty()) << "a point needs a series";
        chart->AddSeries("Hits", ChartAutoColor);
        chart->AddPoint(c.x, 5, c.label, ChartAutoColor);
        EXPECT_FALSE(chart->IsEmpty());
        EXPECT_EQ(chart->GetLabels(), c.labels);
        EXPECT_EQ(chart->GetLargestValue(), c.largest);
    }
}

TEST_F(ChartControlBackEnd, ShortenTextKeepsStartOrEnd)
{
    struct Case {
        int mode;
        std::string text;
        std::size_t maximum;
        std::string expected;
    };
    // Keeping the start gives exactly the maximum: 27 + 3 is 30. Keeping the end looks forward for
    // a slash or a space to cut at, so the result can be longer than the maximum. In
    // "/aaaa/bbbbbbbbbb" the scan starts at 16 - 10 - 3 = 3 and stops at the slash at 5, which
    // leaves 3 + 11 = 14 characters. A slash at the cut is kept and a space is dropped. The last
    // case counts characters, not bytes: one accented letter and the dots make 4.
    const std::vector<Case> cases = {
        {TruncateKeepStart, std::string(31, 'x'), 30, std::string(27, 'x') + "..."},
        {TruncateAuto, std::string(30, 'x'), 30, std::string(30, 'x')},
        {TruncateAuto, "/aaaa/bbbbbbbbbb", 10, ".../bbbbbbbbbb"},
        // The scan starts at 0-based L - M - 3 = 3: the slash at 2 is passed.
        {TruncateKeepEnd, "ab/cdefghijklmnop", 11, "...cdefghijklmnop"},
        {TruncateKeepEnd, "abc defghijklmnop", 11, "...defghijklmnop"},
        {TruncateKeepStart, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9..."},
    };
    Host h(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto chart = Make(h, ChartTypeBar);
        chart->SetOptions("", "", XValuePlain, false, false, c.mode);
        EXPECT_EQ(chart->ShortenText(c.text, c.maximum), c.expected);
    }
}

TEST_F(ChartControlBackEnd, LineAxisLayout)
{
    struct Case {
        const char* name;
        int width;
        bool legend;
        int xKind;
        std::vector<std::pair<double, double>> points;
        std::map<int, std::string> xLabels;
    };
    // Labels follow the step and not the points, so 45001 gets a date without having a point.
    // Dates are day numbers counted from 30 December 1899. A legend takes room from the axis,
    // which doubles the step from 5 to 10 at the same width. Month positions count from 1, so X =
    // 1 shows the first kept label.
    const std::vector<Case> cases = {
        {"600 wide with a legend: step 10", 600, true, 5, {{0, 1}, {30, 100}},
         {{0, "0"}, {10, "10"}, {20, "20"}, {30, "30"}}},
        {"without a legend: step 5", 600, false, 5, {{0, 1}, {30, 100}},
         {{0, "0"}, {5, "5"}, {10, "10"}, {15, "15"}, {20, "20"}, {25, "25"}, {30, "30"}}},
        {"fraction starts at the next whole X", 600, true, 5, {{0.5, 1}, {3, 100}},
         {{1, "1"}, {2, "2"}, {3, "3"}}},
        {"dates", 1000, true, XValueDateTime, {{45000, 1}, {45002, 100}},
         {{45000, "03/15/2023"}, {45001, "03/16/2023"}, {45002, "03/17/2023"}}},
        // Month keys are far beyond the kept labels: no label is read out of range.
        {"month keys", 600, true, XValueMonth, {{24300, 1}, {24302, 100}}, {{24300, ""}, {24301, ""}, {24302, ""}}},
        {"month positions", 600, true, XValueMonth, {{1, 1}, {2, 100}}, {{1, "Jan"}, {2, "Feb"}}},
    };
    Host h(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = Make(h, ChartTypeLine, c.width);
        RecordingControl& control = *h.control;
        // The control is the same in every case, so labels from the case before would otherwise
        // mix with the new ones.
        control.xLabels.clear();
        control.yLabels.clear();
        chart->SetOptions("x", "y", c.xKind, c.legend, false, TruncateAuto);
        chart->AddSeries("s", ChartAutoColor);
        const char* months[] = {"Jan", "Feb", "Mar"};
        int i = 0;
        // All cases pass month names, but just the last one shows them on the axis. No case has
        // more points than there are names.
        for (const auto& [x, y] : c.points) chart->AddPoint(x, y, months[i++], ChartAutoColor);
        // With a legend a line chart does not paint directly into the target, and its picture has
        // to be copied there, so Draw gets a real context and not a null one.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.width, 300);
        cairo_t* cr = cairo_create(surface);
        chart->Draw(cr, 0, 0, c.width, 300);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        EXPECT_EQ(control.xLabels, c.xLabels);
        // The largest value 100 on an axis 0 to 100 gets room up to 105.
        EXPECT_EQ(control.setMax, 105);
        EXPECT_EQ(control.setStep, 20);
        // Labels at 0, 20, 40, 60, 80 and 100 make six; the raised maximum of 105 gets none. The
        // count is checked before the next line because the index operator there adds a missing
        // position.
        EXPECT_EQ(control.yLabels.size(), 6u);
        EXPECT_EQ(control.yLabels[100], "100");
    }
}

TEST_F(ChartControlBackEnd, TransferAndPaintByChartType)
{
    Host h(true);
    {
        auto chart = Make(h, ChartTypeHorizBar);
        RecordingControl& control = *h.control;
        control.calls.clear();
        chart->SetOptions("Hits", "", XValuePlain, false, false, TruncateAuto);
        chart->AddSeries("Hits", ChartAutoColor);
        // X carries the value of a horizontal bar, and Y, here 0 and -1, is not what gets charted.
        chart->AddPoint(40, 0, "a", ChartAutoColor);
        chart->AddPoint(30, -1, "b", ChartAutoColor);
        chart->Draw(nullptr, 0, 0, 600, 300);
        // The X title goes to the control's Y axis because the bars lie on their side. The value
        // axis setting has to follow Close and come before Recalculate, and painting is last.
        const std::vector<std::string> expected = {"AxisTitle Y Hits",   "Open 1 2",    "Close",
                                                   "ValueAxisSetting 1.000000", "Recalculate", "Paint 600x300 4"};
        EXPECT_EQ(control.calls, expected);
        EXPECT_EQ((control.values[{0, 1}]), 30) << "horizontal bars chart their X";
        EXPECT_EQ(control.pointLabels[1], "b");
        // Only Y values are handed over for this type; the line chart below sends X values too.
        EXPECT_TRUE(control.xValues.empty());
    }
    {
        auto chart = Make(h, ChartTypeLine);
        RecordingControl& control = *h.control;
        control.calls.clear();
        chart->SetOptions("Date", "Hits", XValueDateTime, false, true, TruncateAuto);
        chart->AddSeries(std::string(40, 's'), ChartAutoColor);
        chart->AddPoint(45000, 3, "", ChartAutoColor);
        chart->Draw(nullptr, 0, 0, 600, 300);
        EXPECT_EQ(control.calls.back(), "Paint 600x300 4") << "no legend: painted directly";
        // A series title has a limit of 30 characters: 27 + 3.
        EXPECT_EQ(control.seriesTitles.back(), std::string(27, 's') + "...");
        EXPECT_EQ((control.xValues[{0, 0}]), 45000);
        // The angle comes from the vertical labels option given above. It is searched for because
        // its place among the calls is not what matters here.
        EXPECT_NE(std::find(control.calls.begin(), control.calls.end(), "Angle 90"), control.calls.end());
    }
}

// The line chart's legend element is painted in the probe colour; it is cut
// out and the picture to its right moves left to close the gap.
TEST_F(ChartControlBackEnd, LegendElementIsCutOutOfLineCharts)
{
    Host h(true);
    auto chart = Make(h, ChartTypeLine);
    RecordingControl& control = *h.control;
    int paintedWidth = 0;
    // The painter plays the control: a white ground, the legend element in the probe colour, and
    // one mark on each side of it. Its coordinates belong to the picture the control paints into,
    // so the offset of 10 used by Draw does not appear here.
    control.painter = [&](cairo_t* dc, int left, int top, int right, int bottom) {
        paintedWidth = right - left;
        cairo_set_source_rgb(dc, 1, 1, 1);
        cairo_rectangle(dc, left, top, right - left, bottom - top);
        cairo_fill(dc);
        // The colour is read from what the chart has set, so the chart looks for the same colour
        // that is painted.
        SetCairoColour(dc, control.colours[IChartControl::ColourProbe]);
        cairo_rectangle(dc, 500, 90, 20, 40); // x 500..519, y 90..129, covers row 100
        cairo_fill(dc);
        // The lowest byte of these colour values is red, the reverse of the order in the picture's
        // pixels.
        SetCairoColour(dc, 0x0000FF); // a red mark right of it
        cairo_rectangle(dc, 560, 95, 10, 10);
        cairo_fill(dc);
        SetCairoColour(dc, 0xFF0000); // a blue mark left of it
        cairo_rectangle(dc, 100, 95, 10, 10);
        cairo_fill(dc);
    };
    chart->SetOptions("x", "y", XValuePlain, true, false, TruncateAuto);
    chart->AddSeries("s", ChartAutoColor);
    chart->AddPoint(1, 1, "", ChartAutoColor);

    // The surface is 20 pixels wider than the chart, which leaves a strip of 10 on either side to
    // show any painting outside the rectangle.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 620, 300);
    cairo_t* cr = cairo_create(surface);
    // Black is used by no part of the painter, so a pixel that reads 0 was not touched.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    chart->Draw(cr, 10, 0, 610, 300);
    // Cairo may hold back drawing, so it has to be flushed before the pixels are read from memory.
    cairo_surface_flush(surface);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    // The stride is in bytes and can be more than the width needs; divided by 4 it gives the
    // pixels from one row to the next.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    // The top byte of a pixel is unused in this format and can hold anything, so it is masked off.
    auto pixel = [&](int x, int y) { return data[y * stride + x] & 0xFFFFFF; };
    int probe = 0, red = 0, blue = 0, redLeft = 10000;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 620; ++x) {
            const uint32_t p = pixel(x, y);
            // The constant must stay equal to the probe colour the chart sets; if the two drift
            // apart, this count is 0 whether or not the element was removed.
            probe += p == ColorRefToRgb(0x123456);
            if (p == 0xFF0000) {
                ++red;
                redLeft = std::min(redLeft, x);
            }
            blue += p == 0x0000FF;
        }
    // The control gets 600 + 50 pixels, so that there is still picture left to fill the right edge
    // after the strip is cut out.
    EXPECT_EQ(paintedWidth, 650) << "the control paints 50 pixels wider";
    EXPECT_EQ(probe, 0);
    // The mark is 10 by 10, so 100 pixels mean it was moved whole, neither clipped nor left behind
    // as a second copy.
    EXPECT_EQ(red, 100);
    EXPECT_EQ(blue, 100);
    // Offset 10: the mark at 560 moves left by right + 5 - left = 519 + 5 - 496.
    EXPECT_EQ(redLeft, 10 + 560 - 28);
    EXPECT_EQ(pixel(5, 5), 0u) << "nothing painted outside the rectangle";
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

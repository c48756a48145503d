#pragma once

// The chart back end over a chart control: every series and point is kept
// here and handed to the control in one transfer when the chart is drawn;
// this back end lays out the axis labels itself and has the control paint
// into the caller's context. The control is reached through an abstract
// interface. This platform has no such control: its creation fails, which
// marks the back end unusable for the rest of the process, and the report
// builder falls back to the chart library.

#include "report/Chart.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CReportBuilder;

// What the back end asks of a chart control, by role.
class IChartControl {
public:
    virtual ~IChartControl() = default;

    enum Axis { AxisX, AxisY };
    enum ColourRole {
        ColourChartBack,   // white
        ColourChartInside, // white
        ColourChartBorder, // 0x333333
        ColourAxisX,       // 0xE03828
        ColourAxisY,       // 0xE03828
        ColourProbe,       // the element cut out of line charts with a legend
    };

    // Clears the data; the back end passes kClearAll.
    virtual void ClearData(uint32_t flags) = 0;
    // 1 lines, 2 bars, 5 pie, 20 horizontal bars.
    virtual void SetGallery(int gallery) = 0;
    virtual void SetFont(const std::string& face, double points, int weight, int charset) = 0;
    virtual void SetColour(ColourRole role, COLORREF colour) = 0;
    virtual void SetView3D(bool on) = 0;
    // 2 or 128.
    virtual void SetDrawingMode(int value) = 0;
    virtual void SetAxisTitle(Axis axis, const std::string& title) = 0;
    virtual void SetLegendVisible(bool on) = 0;
    virtual void SetLabelAngle(Axis axis, int degrees) = 0;

    // One transfer of the data.
    virtual void OpenData(int seriesCount, int pointsPerSeries) = 0;
    virtual void SetSeriesTitle(int series, const std::string& title) = 0;
    virtual void SetValue(int series, int point, double value) = 0;
    virtual void SetXValue(int series, int point, double x) = 0;
    virtual void SetPointLabel(int point, const std::string& label) = 0;
    virtual void CloseData() = 0;

    // Scale: the control recomputes its axes from the data.
    virtual void RecalculateScale() = 0;
    // The value-axis setting that horizontal bars need at 1 or -1.
    virtual double GetValueAxisSetting() = 0;
    virtual void SetValueAxisSetting(double value) = 0;
    virtual double GetAxisMin(Axis axis) = 0;
    virtual double GetAxisMax(Axis axis) = 0;
    virtual double GetAxisStep(Axis axis) = 0;
    virtual void SetAxisMin(Axis axis, double value) = 0;
    virtual void SetAxisMax(Axis axis, double value) = 0;
    virtual void SetAxisStep(Axis axis, double value) = 0;
    virtual void SetAxisLabel(Axis axis, double position, const std::string& text) = 0;

    // Paints the chart into the rectangle of the context; the back end
    // passes kPaintFlags.
    virtual void Paint(cairo_t* dc, int left, int top, int right, int bottom, int flags) = 0;

    static constexpr uint32_t kClearAll = 0x4000000;
    static constexpr int kPaintFlags = 4;
};

// The control of the analysis and the flag that marks the back end unusable
// (set once, never cleared). The process has one (GetChartControlHost);
// tests make their own with a factory of their control.
class CChartControlHost {
public:
    using Factory = std::function<std::unique_ptr<IChartControl>()>;
    explicit CChartControlHost(Factory factory = {});

    // The control, created when missing; null when the back end is unusable
    // or creation fails (which marks it unusable).
    IChartControl* Acquire();
    IChartControl* GetControl() const { return m_control.get(); }
    // The end of an analysis releases the control.
    void Release();
    bool IsUnusable() const { return m_unusable; }
    void MarkUnusable() { m_unusable = true; }

private:
    Factory m_factory;
    std::unique_ptr<IChartControl> m_control;
    bool m_unusable = false;
};

CChartControlHost& GetChartControlHost();

// Whether the control's graphics runtime can start: never on this platform,
// which also marks the process's control host unusable.
bool LoadGdiPlusForChartFX();

class CChartFX : public CExtChart {
public:
    // unusable receives whether the back end is unusable; the caller then
    // deletes this chart and uses the chart library.
    CChartFX(CChartControlHost& host, CReportBuilder* builder, int chartType, const std::string& title, bool view3D,
             const std::string& fontName, bool drawingMode, int width, int height, bool& unusable);
    ~CChartFX() override;

    void SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind, bool showLegend,
                    bool verticalXLabels, int truncateMode) override;
    void AddSeries(const std::string& title, COLORREF colour) override;
    void AddPoint(double x, double y, const std::string& label, COLORREF colour) override;
    bool IsEmpty() override;
    void Draw(cairo_t* dc, int left, int top, int right, int bottom) override;
    void SetRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator) override;

    struct XYValue {
        double x = 0;
        double y = 0;
    };
    struct SeriesCache {
        std::vector<XYValue> points;
        std::string title;
    };

    // The label shortening of this back end with its truncate mode.
    std::string ShortenText(const std::string& text, std::size_t maximum) const;

    const std::vector<SeriesCache>& GetSeries() const { return m_series; }
    const std::vector<std::string>& GetLabels() const { return m_labels; }
    double GetLargestValue() const { return m_largestValue; }
    int GetMostPointsPerSeries() const { return m_mostPoints; }

protected:
    void ConfigureControl();
    void TransferData();
    void LayOutLineAxes();
    void CopyDrawnArea(cairo_t* dc, int left, int top, int right, int bottom);
    bool IsLine() const { return m_chartType == ChartTypeLine || m_chartType == ChartTypePaletteLine; }
    IChartControl* Control() const;

    CChartControlHost& m_host;
    std::string m_fontName;
    CReportBuilder* m_builder;
    int m_width;
    int m_height;
    int m_seriesCount = 0;
    int m_pointCount = 0;
    int m_pointsInSeries = 0;
    int m_mostPoints = 0;
    int m_chartType;
    int m_truncateMode = TruncateAuto;
    int m_xValueKind = XValuePlain;
    bool m_showLegend = false;
    bool m_verticalXLabels = false;
    bool m_view3D;
    bool m_drawingMode;
    double m_largestValue = 0;
    int m_weekOffset = 0;
    std::vector<SeriesCache> m_series;
    std::vector<std::string> m_labels;
};

// The control back end as the HTML report builder creates it: texts reach
// it as their display texts.
class CHTMLReportChartFX : public CChartFX {
public:
    CHTMLReportChartFX(CReportBuilder* builder, int chartType, const std::string& title, bool view3D,
                       const std::string& fontName, bool drawingMode, int width, int height, bool& unusable);
    CHTMLReportChartFX(CChartControlHost& host, CReportBuilder* builder, int chartType, const std::string& title,
                       bool view3D, const std::string& fontName, bool drawingMode, int width, int height,
                       bool& unusable);

    void SetOptions(const std::string& xTitle, const std::string& yTitle, int xValueKind, bool showLegend,
                    bool verticalXLabels, int truncateMode) override;
    void AddSeries(const std::string& title, COLORREF colour) override;
    void AddPoint(double x, double y, const std::string& label, COLORREF colour) override;
};

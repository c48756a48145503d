// Painting a prepared chart with cairo: the panel, title, legend, axes with
// their walls and grid, and the series of the four chart types.

#include "chartlib/ChartLayout.h"
#include "chartlib/ChartStyle.h"
#include "chartlib/ChartText.h"
#include "chartlib/NVLChart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace chartora {

namespace {

// The largest side cairo image surfaces have; a larger rectangle is drawn at
// this size.
constexpr double kMaxSide = 32767;
// Rectangles whose corner lies farther out than this are not drawn: cairo's
// fixed-point coordinates cannot hold them.
constexpr double kMaxOffset = 4194304;

void SetColour(cairo_t* cr, const Rgb& c, double alpha = 1)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void Polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points)
{
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// A horizontal or vertical hairline that lands on whole pixels.
double Crisp(double v)
{
    // A line one pixel wide reaches half a pixel to each side, so 12.7 becomes 12.5 and the line
    // covers 12 to 13 instead of blurring over two pixels.
    return std::floor(v) + 0.5;
}

struct Category
{
    double position = 0; // data units along the category axis
    std::string label;
};

struct AxisLabel
{
    double pixel = 0; // centre along the axis
    std::string text;
};

// Draws one chart on one context and is discarded afterwards. UseFont has to run before anything
// is measured or shown, since TextWidth and the line metrics depend on the font it sets.
// PaintAxisChart fixes the ranges first and the plot corners next; only then do ValuePixel and
// CategoryPixel give valid pixels, and the series painters rely on them. Neither the chart nor the
// context is owned.
class Painter
{
public:
    Painter(const TNVLChart& chart, cairo_t* cr, double width, double height)
        : m_chart(chart), m_cr(cr), m_width(width), m_height(height)
    {
        m_decimal = SeparatorText(chart.DecimalSeparator);
        m_thousand = SeparatorText(chart.ThousandSeparator);
    }

    void Paint();

private:
    // Texts.
    void UseFont(double size, bool bold);
    double TextWidth(const std::string& text);
    void ShowText(const std::string& text, double x, double baseline);
    void ShowTextUp(const std::string& text, double x, double bottom); // reads upwards, starts at bottom
    std::string FitText(const std::string& text, double maxWidth);
    double Ascent() const { return m_ascent; }
    double LineHeight() const { return m_ascent + m_descent; }
    std::string Number(double v) const { return FormatChartNumber(v, 3, m_decimal, m_thousand); }

    Rgb SeriesColour(std::size_t s) const;
    Rgb PointColour(std::size_t s, std::size_t p) const;
    Rgb SideColour(const Rgb& c, double factor) const;

    void PaintTitle(double& top);
    void PaintLegend(double& top);
    void PaintAxisChart(double top);
    void PaintPie(double top);

    void PaintBars(double depth);
    void PaintHorizBars(double depth);
    void PaintBox(double x0, double y0, double x1, double y1, Rgb colour, double depth);
    void PaintLines(double depth);

    double ValuePixel(double v) const;
    double CategoryPixel(double c) const;

    const TNVLChart& m_chart;
    cairo_t* m_cr;
    double m_width, m_height;
    std::string m_decimal, m_thousand;
    double m_ascent = 0, m_descent = 0;

    // Plot area of the front plane and the ranges it shows.
    double m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    double m_valueMin = 0, m_valueMax = 1;
    double m_catMin = 0, m_catMax = 1;
    double m_slot = 1; // category distance in data units (bars)
    bool m_horizontal = false;
};

// Caches the ascent and descent of the font set last, from which rows, baselines and margins are
// computed.
void Painter::UseFont(double size, bool bold)
{
    cairo_select_font_face(m_cr, m_chart.FontName.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(m_cr, size);
    cairo_font_extents_t extents;
    cairo_font_extents(m_cr, &extents);
    m_ascent = extents.ascent;
    m_descent = extents.descent;
}

double Painter::TextWidth(const std::string& text)
{
    if (text.empty())
        return 0;
    // Invalid UTF-8 would put the cairo context into an error state, after which it ignores
    // further drawing, so the text is repaired before it is measured; ShowText does the same.
    const std::string valid = MakeValidUtf8(text);
    cairo_text_extents_t extents;
    cairo_text_extents(m_cr, valid.c_str(), &extents);
    return extents.x_advance;
}

void Painter::ShowText(const std::string& text, double x, double baseline)
{
    if (text.empty())
        return;
    const std::string valid = MakeValidUtf8(text);
    cairo_move_to(m_cr, x, baseline);
    cairo_show_text(m_cr, valid.c_str());
    // Showing text leaves a current point behind. Without this, the next cairo_arc would join
    // itself to the end of the text with a line.
    cairo_new_path(m_cr);
}

// Turning by minus 90 degrees makes the text's own x axis point up the page, so x is the baseline
// and the letters stand to its left. Save and restore confine the rotation to this text.
void Painter::ShowTextUp(const std::string& text, double x, double bottom)
{
    cairo_save(m_cr);
    cairo_translate(m_cr, x, bottom);
    cairo_rotate(m_cr, -std::numbers::pi / 2);
    ShowText(text, 0, 0);
    cairo_restore(m_cr);
}

// Returns the text unchanged when it fits, otherwise the longest shortened form that does. The
// search relies on the width growing with the amount of text kept.
std::string Painter::FitText(const std::string& text, double maxWidth)
{
    if (TextWidth(text) <= maxWidth)
        return text;
    const std::size_t length = Utf8Length(text);
    // Texts that look like paths or addresses, or that were already cut at the front, tell more by
    // their ending, so the automatic mode keeps that part. A fixed mode other than TruncateKeepEnd
    // keeps the beginning.
    const bool keepEnd = m_chart.TruncateMode == TruncateKeepEnd ||
                         (m_chart.TruncateMode == TruncateAuto &&
                          (text.starts_with("/") || text.starts_with("http://") || text.starts_with("...")));
    static const std::string kEllipsis = "\xE2\x80\xA6";
    auto cut = [&](std::size_t keep) {
        return keepEnd ? kEllipsis + Utf8From(text, length - keep) : Utf8Left(text, keep) + kEllipsis;
    };
    // Searches for the largest count that fits. Rounding mid up makes lo advance even when hi is
    // lo + 1; rounding down would loop for ever. With length 10 and room for 6: mid 5 fits, 8 does
    // not, 6 fits, 7 does not, and both ends meet at 6.
    std::size_t lo = 0, hi = length;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (TextWidth(cut(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo == 0 ? std::string() : cut(lo);
}

Rgb Painter::SeriesColour(std::size_t s) const
{
    const auto& series = m_chart.SeriesList[s];
    return series.Colour == ChartAutoColor ? AutoColour(s, m_chart.LowColor)
                                           : ResolveColour(series.Colour, m_chart.LowColor);
}

// A colour set on the point wins. Otherwise pie slices take automatic colours by point index,
// because they share one series, and other charts fall back to the series colour.
Rgb Painter::PointColour(std::size_t s, std::size_t p) const
{
    const auto& point = m_chart.SeriesList[s].Points[p];
    if (point.Colour != ChartAutoColor)
        return ResolveColour(point.Colour, m_chart.LowColor);
    if (m_chart.ChartType == ChartTypePie)
        return AutoColour(p, m_chart.LowColor);
    return SeriesColour(s);
}

Rgb Painter::SideColour(const Rgb& c, double factor) const
{
    // Without dark shading (low-colour displays) every face keeps the colour.
    return m_chart.LowColor ? c : Darker(c, factor);
}

// Paints from the outside in. The title and legend each move top down by the height they use, and
// what remains below it goes to the pie or the axes. The order therefore decides the layout.
void Painter::Paint()
{
    cairo_rectangle(m_cr, 0, 0, m_width, m_height);
    cairo_clip(m_cr);
    SetColour(m_cr, style::kBackground);
    cairo_paint(m_cr);

    // Set before the first UseFont, because metric hinting changes the widths that the layout
    // measures. cairo copies the options, so they are destroyed at once.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(m_cr, options);
    cairo_font_options_destroy(options);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);

    double top = style::kPadding;
    PaintTitle(top);
    const int type = m_chart.ChartType;
    if (type < ChartTypeLine || type > ChartTypeHorizBar)
        return;
    PaintLegend(top);
    if (type == ChartTypePie)
        PaintPie(top);
    else
        PaintAxisChart(top);
}

void Painter::PaintTitle(double& top)
{
    if (m_chart.Title.empty())
        return;
    UseFont(style::kTitleSize, true);
    const std::string title = FitText(m_chart.Title, m_width - 2 * style::kPadding);
    SetColour(m_cr, style::kText);
    ShowText(title, (m_width - TextWidth(title)) / 2, top + Ascent());
    top += LineHeight() + 6;
}

void Painter::PaintLegend(double& top)
{
    if (!m_chart.LegendVisible || m_chart.SeriesList.empty())
        return;
    UseFont(style::kLabelSize, false);
    const double swatch = m_chart.ChartType == ChartTypeLine ? 16 : 10;
    const double gap = 5, itemGap = 18, rowHeight = LineHeight() + 5;
    const double available = m_width - 2 * style::kPadding;
    struct Item
    {
        std::size_t series;
        std::string text;
        double width;
    };
    std::vector<std::vector<Item>> rows(1);
    std::vector<double> rowWidths(1, 0);
    for (std::size_t s = 0; s < m_chart.SeriesList.size(); ++s) {
        std::string text = FitText(m_chart.SeriesList[s].Title, available - swatch - gap);
        // Line series titles end in a blank of their own; it would only widen the gap.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        const double width = swatch + gap + TextWidth(text);
        // The gap counts only between items. With 400 pixels available and a row at 300, an item
        // of 90 needs 300 + 18 + 90 = 408 and starts a new row. An item alone in a row is not
        // tested; FitText has already limited it.
        if (!rows.back().empty() && rowWidths.back() + itemGap + width > available) {
            rows.emplace_back();
            rowWidths.push_back(0);
        }
        rowWidths.back() += (rows.back().empty() ? 0 : itemGap) + width;
        rows.back().push_back(Item{s, std::move(text), width});
    }
    // A legend never takes more than a third of the height.
    const auto maxRows = static_cast<std::size_t>(std::max(1.0, std::floor(m_height / 3 / rowHeight)));
    // Rows past the limit are dropped and their series are drawn without a legend entry. At a
    // height of 300 and rows of 18 the limit is 5; a very low chart still gets one.
    if (rows.size() > maxRows)
        rows.resize(maxRows);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double x = (m_width - rowWidths[r]) / 2;
        const double middle = top + rowHeight / 2;
        for (const auto& item : rows[r]) {
            SetColour(m_cr, SeriesColour(item.series));
            if (m_chart.ChartType == ChartTypeLine) {
                cairo_set_line_width(m_cr, 3);
                cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
                // Round caps add half of the 3 pixel pen at both ends, so the line is shortened by
                // 1.5 on either side to fill the swatch exactly.
                Line(m_cr, x + 1.5, middle, x + swatch - 1.5, middle);
            } else {
                cairo_rectangle(m_cr, x, middle - swatch / 2, swatch, swatch);
                cairo_fill(m_cr);
            }
            SetColour(m_cr, style::kText);
            // Half of ascent minus descent below the middle centres the text: with 10 and 3 around
            // 50 the baseline is 53.5 and the text spans 43.5 to 56.5.
            ShowText(item.text, x + swatch + gap, middle + (m_ascent - m_descent) / 2);
            x += item.width + itemGap;
        }
        top += rowHeight;
    }
    top += 4;
}

// Maps a value linearly onto the plot. Pixels grow downwards, so upright charts subtract from the
// bottom: in a range of 0 to 110 between y 300 and 80, the value 55 lands at 190.
double Painter::ValuePixel(double v) const
{
    const double t = (v - m_valueMin) / (m_valueMax - m_valueMin);
    return m_horizontal ? m_x0 + t * (m_x1 - m_x0) : m_y1 - t * (m_y1 - m_y0);
}

// Horizontal bars count categories from the bottom up, so the lowest position ends up nearest the
// bottom axis.
double Painter::CategoryPixel(double c) const
{
    const double t = (c - m_catMin) / (m_catMax - m_catMin);
    return m_horizontal ? m_y1 - t * (m_y1 - m_y0) : m_x0 + t * (m_x1 - m_x0);
}

// Layout first, painting second. The ranges come first, then the margins for titles, labels and
// depth, which give the plot corners; the pixel conversions need both. Painting then goes from
// back to front: walls, grid, series, axis lines and labels, so that later parts cover earlier
// ones.
void Painter::PaintAxisChart(double top)
{
    const TNVLChart& c = m_chart;
    const int type = c.ChartType;
    m_horizontal = type == ChartTypeHorizBar;
    // Horizontal bars swap the roles: values come from X and run along the bottom, positions come
    // from Y.
    const ChartAxis& valueAxis = m_horizontal ? c.BottomAxis : c.LeftAxis;
    const ChartAxis& catAxis = c.CategoryAxis();
    const bool bars = type != ChartTypeLine;
    const bool vertical = !m_horizontal && c.BottomAxis.LabelsAngle == 90;

    UseFont(style::kLabelSize, false);
    const double line = LineHeight();

    // Value range: fixed by the preparation, else from the data.
    if (valueAxis.Automatic) {
        double lo = 0, hi = 0;
        c.DataRange(valueAxis, lo, hi);
        // The lower end from the data is not used: an automatic axis starts at 0 and leaves a
        // tenth of headroom, so a highest value of 200 gives about 220. Without positive values
        // the range is 0 to 1.1.
        m_valueMin = 0;
        m_valueMax = hi > 0 ? hi * 1.1 : 1.1;
    } else {
        m_valueMin = valueAxis.Minimum;
        m_valueMax = valueAxis.Maximum;
    }
    // The negated test also catches NaN. An empty or endless range would break the division in
    // ValuePixel.
    if (!(m_valueMax > m_valueMin) || !std::isfinite(m_valueMax - m_valueMin)) {
        m_valueMin = 0;
        m_valueMax = 1.1;
    }

    // Categories: the distinct positions of all points (bars), or the X
    // range of a line chart.
    std::vector<Category> categories;
    const bool textLabels = bars || catAxis.LabelStyle == AxisLabelStyle::Text;
    {
        // The map sorts the positions and merges points that share one, across series. The first
        // non-empty label wins, so a series without labels does not hide the names given by
        // another.
        std::map<double, std::string> byPosition;
        for (const auto& series : c.SeriesList)
            for (const auto& point : series.Points) {
                const double pos = m_horizontal ? point.Y : point.X;
                auto [it, added] = byPosition.emplace(pos, point.Label);
                if (!added && it->second.empty())
                    it->second = point.Label;
            }
        for (const auto& [pos, label] : byPosition) {
            if (bars)
                categories.push_back(Category{pos, label.empty() ? Number(pos) : label});
            else if (!label.empty())
                categories.push_back(Category{pos, label});
        }
    }
    if (bars) {
        // The slot is the smallest gap between neighbours, with 0 meaning none found yet.
        // Positions 1, 2 and 4 give a slot of 1 and, with half a slot at either end, a range of
        // 0.5 to 4.5. A single category falls back to 1.
        m_slot = 0;
        for (std::size_t i = 1; i < categories.size(); ++i) {
            const double gap = categories[i].position - categories[i - 1].position;
            if (gap > 0 && (m_slot == 0 || gap < m_slot))
                m_slot = gap;
        }
        if (!(m_slot > 0))
            m_slot = 1;
        // Many thousands of slots would draw nothing readable; keep the range
        // finite and positive in any case.
        m_catMin = categories.empty() ? -0.5 : categories.front().position - m_slot / 2;
        m_catMax = categories.empty() ? 0.5 : categories.back().position + m_slot / 2;
    } else if (!catAxis.Automatic) {
        m_catMin = catAxis.Minimum;
        m_catMax = catAxis.Maximum;
    } else {
        c.DataRange(catAxis, m_catMin, m_catMax);
    }
    // Equal ends would divide by zero in CategoryPixel, so 7 to 7 becomes 6.5 to 7.5 and the
    // position lies in the middle.
    if (!(m_catMax > m_catMin) || !std::isfinite(m_catMax - m_catMin)) {
        const double middle = std::isfinite(m_catMin) ? m_catMin : 0;
        m_catMin = middle - 0.5;
        m_catMax = middle + 0.5;
    }
    const bool dateAxis = !bars && !textLabels && c.XValueKind == XValueDateTime;

    // Sizes around the plot.
    double left = style::kPadding, bottom = m_height - style::kPadding;
    const double labelGap = style::kTickLength + 3;
    double xTitleBaseline = 0;
    if (!c.BottomAxis.Title.empty()) {
        xTitleBaseline = bottom - m_descent;
        bottom -= line + 4;
    }
    double yTitleX = 0;
    if (!c.LeftAxis.Title.empty()) {
        yTitleX = left + m_ascent;
        left += line + 6;
    }
    // The back plane is shifted up and right by depth, which grows with the shorter side: a
    // Chart3DPercent of 20 on a chart 600 by 400 gives 20 * 400 / 400 = 20 pixels. Flat charts use
    // 0, which switches off the 3D parts below.
    const double depth =
        c.View3D ? std::max(2.0, std::round(c.Chart3DPercent * std::min(m_width, m_height) / 400.0)) : 0;

    // The widest bottom label decides the height of the bottom labels when
    // they stand upright; category label texts are known before the ticks.
    double bottomLabels = line;
    if (!m_horizontal && vertical) {
        double widest = 0;
        if (textLabels) {
            for (const auto& category : categories)
                widest = std::max(widest, TextWidth(category.label));
        } else if (dateAxis) {
            widest = TextWidth(FormatChartDate(m_catMax, catAxis.DateTimeFormat));
        } else {
            widest = std::max(TextWidth(Number(m_catMin)), TextWidth(Number(m_catMax)));
        }
        bottomLabels = std::min(widest, m_height * 0.4);
    }
    if (m_horizontal)
        bottomLabels = line;

    m_y0 = top + depth;
    m_y1 = bottom - labelGap - bottomLabels;

    // Left labels: value ticks (line, bar) or categories (horizontal bars).
    std::vector<double> valueTicks;
    double leftLabels = 0;
    if (!m_horizontal) {
        // Upright charts need their value ticks now, because the widest tick label sets the left
        // margin. Horizontal bars get theirs after the width is known. The length is held at 1 or
        // more so that a cramped plot still yields ticks until the size test below.
        valueTicks = NumberTicks(m_valueMin, m_valueMax, std::max(m_y1 - m_y0, 1.0), line * 2.2);
        for (const double v : valueTicks)
            leftLabels = std::max(leftLabels, TextWidth(Number(v)));
    } else {
        for (const auto& category : categories)
            leftLabels = std::max(leftLabels, TextWidth(category.label));
        leftLabels = std::min(leftLabels, m_width * 0.4);
    }
    m_x0 = left + leftLabels + labelGap;
    double rightMargin = std::max(style::kPadding, m_width * c.RightMarginPercent / 100.0);
    if (m_horizontal) {
        // The last value label is centred on the end of the axis.
        rightMargin = std::max(rightMargin, TextWidth(Number(m_valueMax)) / 2 + 2);
    } else if (!bars && !vertical) {
        // The last level label is centred on the axis end, so half of it sticks out to the right.
        // Depth already gives part of that room: a label of 60 with depth 10 needs 60 / 2 + 2 - 10
        // = 22.
        std::string last = textLabels && !categories.empty() ? categories.back().label
                           : dateAxis                        ? FormatChartDate(m_catMax, catAxis.DateTimeFormat)
                                                             : Number(m_catMax);
        rightMargin = std::max(rightMargin, TextWidth(last) / 2 + 2 - depth);
    }
    m_x1 = m_width - rightMargin - depth;
    if (m_x1 - m_x0 < 4 || m_y1 - m_y0 < 4)
        return; // no room for a plot: the panel and title stay

    if (m_horizontal) {
        double widest = std::max(TextWidth(Number(m_valueMin)), TextWidth(Number(m_valueMax)));
        valueTicks = NumberTicks(m_valueMin, m_valueMax, m_x1 - m_x0, widest + 18);
        // A nicer step may print wider labels; the step above leaves room.
    }

    // Walls, floor and the plot frame.
    cairo_set_line_width(m_cr, 1);
    if (depth > 0) {
        SetColour(m_cr, style::kBackground);
        cairo_rectangle(m_cr, m_x0 + depth, m_y0 - depth, m_x1 - m_x0, m_y1 - m_y0);
        cairo_fill(m_cr);
        SetColour(m_cr, style::kFloor);
        Polygon(m_cr, {{m_x0, m_y1}, {m_x0 + depth, m_y1 - depth}, {m_x1 + depth, m_y1 - depth}, {m_x1, m_y1}});
        cairo_fill(m_cr);
        SetColour(m_cr, style::kWallLine);
        cairo_rectangle(m_cr, Crisp(m_x0 + depth), Crisp(m_y0 - depth), std::round(m_x1 - m_x0),
                        std::round(m_y1 - m_y0));
        cairo_stroke(m_cr);
        Line(m_cr, m_x0, m_y0, m_x0 + depth, m_y0 - depth);
        Line(m_cr, m_x1, m_y1, m_x1 + depth, m_y1 - depth);
    }

    // Grid on the back wall (and across the left wall or floor in 3D).
    const double dashes[] = {1.0, 3.0};
    cairo_save(m_cr);
    cairo_set_dash(m_cr, dashes, 2, 0);
    SetColour(m_cr, style::kGrid, style::kGridAlpha);
    for (const double v : valueTicks) {
        if (v == m_valueMin)
            continue;
        const double p = ValuePixel(v);
        if (m_horizontal) {
            const double x = Crisp(p);
            // Grid lines belong to the back wall, hence the shift by depth. In 3D a slanted piece
            // leads from the tick on the front axis to it.
            Line(m_cr, x + depth, m_y0 - depth, x + depth, m_y1 - depth);
            if (depth > 0)
                Line(m_cr, x, m_y1, x + depth, m_y1 - depth);
        } else {
            const double y = Crisp(p);
            Line(m_cr, m_x0 + depth, y - depth, m_x1 + depth, y - depth);
            if (depth > 0)
                Line(m_cr, m_x0, y, m_x0 + depth, y - depth);
        }
    }
    cairo_restore(m_cr);

    // Category labels (and their ticks), chosen before the series are drawn
    // so that line charts can put their grid under the lines.
    std::vector<AxisLabel> catLabels;
    if (textLabels) {
        for (const auto& category : categories)
            catLabels.push_back(AxisLabel{CategoryPixel(category.position), category.label});
    } else if (dateAxis) {
        const double sample = TextWidth(FormatChartDate(m_catMax, catAxis.DateTimeFormat));
        const double perDay = (m_x1 - m_x0) / (m_catMax - m_catMin);
        const DateStep step = ChooseDateStep(perDay, vertical ? line : sample);
        for (const double d : DateTicks(m_catMin, m_catMax, step))
            catLabels.push_back(AxisLabel{CategoryPixel(d), FormatChartDate(d, catAxis.DateTimeFormat)});
    } else {
        const double sample = std::max(TextWidth(Number(m_catMin)), TextWidth(Number(m_catMax)));
        for (const double v :
             NumberTicks(m_catMin, m_catMax, m_x1 - m_x0, (vertical ? line : sample) + 12, catAxis.Increment))
            catLabels.push_back(AxisLabel{CategoryPixel(v), Number(v)});
    }
    // Fit each label to its room, then thin them out along the axis.
    const double slotPixels = bars ? std::fabs(CategoryPixel(m_slot) - CategoryPixel(0)) : 0;
    std::vector<LabelSpan> spans;
    for (auto& label : catLabels) {
        if (m_horizontal)
            label.text = FitText(label.text, leftLabels);
        else if (vertical)
            label.text = FitText(label.text, bottomLabels);
        else if (bars)
            label.text = FitText(label.text, std::max(slotPixels - 2, line));
        const double size = (m_horizontal || vertical) ? line : TextWidth(label.text);
        spans.push_back(LabelSpan{label.pixel - size / 2, label.pixel + size / 2});
    }
    // Pixels fall as positions rise here, while ThinLabels expects starts that grow. Both lists
    // are reversed together so that their indices still match.
    if (m_horizontal) {
        // Thinning runs top to bottom.
        std::reverse(catLabels.begin(), catLabels.end());
        std::reverse(spans.begin(), spans.end());
    }
    std::vector<AxisLabel> shown;
    for (const std::size_t i : ThinLabels(spans, catAxis.LabelsSeparation))
        shown.push_back(catLabels[i]);

    if (!bars) {
        cairo_save(m_cr);
        cairo_set_dash(m_cr, dashes, 2, 0);
        SetColour(m_cr, style::kGrid, style::kGridAlpha);
        for (const auto& label : shown) {
            const double x = Crisp(label.pixel);
            if (x <= m_x0 + 1)
                continue;
            Line(m_cr, x + depth, m_y0 - depth, x + depth, m_y1 - depth);
        }
        cairo_restore(m_cr);
    }

    // Series, clipped to the plot box.
    cairo_save(m_cr);
    // The outline runs around the front and back planes together, so ribbons and boxes may use the
    // depth but values outside a fixed range are cut off.
    Polygon(m_cr, {{m_x0, m_y1},
                   {m_x0, m_y0},
                   {m_x0 + depth, m_y0 - depth},
                   {m_x1 + depth, m_y0 - depth},
                   {m_x1 + depth, m_y1 - depth},
                   {m_x1, m_y1}});
    cairo_clip(m_cr);
    if (type == ChartTypeBar)
        PaintBars(depth);
    else if (type == ChartTypeHorizBar)
        PaintHorizBars(depth);
    else
        PaintLines(depth);
    cairo_restore(m_cr);

    // Axis lines on the front plane.
    SetColour(m_cr, style::kAxisLine);
    cairo_set_line_width(m_cr, 1);
    Line(m_cr, Crisp(m_x0), m_y0 - (depth > 0 ? 0 : 0), Crisp(m_x0), m_y1 + 0.5);
    Line(m_cr, m_x0, Crisp(m_y1), m_x1, Crisp(m_y1));

    // Value labels and ticks.
    UseFont(style::kLabelSize, false);
    for (const double v : valueTicks) {
        const std::string text = Number(v);
        const double p = ValuePixel(v);
        SetColour(m_cr, style::kAxisLine);
        if (m_horizontal) {
            Line(m_cr, Crisp(p), m_y1, Crisp(p), m_y1 + style::kTickLength);
            SetColour(m_cr, style::kMuted);
            ShowText(text, p - TextWidth(text) / 2, m_y1 + labelGap + m_ascent);
        } else {
            Line(m_cr, m_x0 - style::kTickLength, Crisp(p), m_x0, Crisp(p));
            SetColour(m_cr, style::kMuted);
            ShowText(text, m_x0 - labelGap - TextWidth(text), p + (m_ascent - m_descent) / 2);
        }
    }

    // Category labels.
    for (const auto& label : shown) {
        SetColour(m_cr, style::kAxisLine);
        if (m_horizontal) {
            Line(m_cr, m_x0 - style::kTickLength, Crisp(label.pixel), m_x0, Crisp(label.pixel));
            SetColour(m_cr, style::kMuted);
            ShowText(label.text, m_x0 - labelGap - TextWidth(label.text),
                     label.pixel + (m_ascent - m_descent) / 2);
        } else {
            Line(m_cr, Crisp(label.pixel), m_y1, Crisp(label.pixel), m_y1 + style::kTickLength);
            SetColour(m_cr, style::kMuted);
            // ShowTextUp starts at the lower end, so the text's own width is added to bring its
            // upper end to the label gap below the axis.
            if (vertical)
                ShowTextUp(label.text, label.pixel + (m_ascent - m_descent) / 2,
                           m_y1 + labelGap + TextWidth(label.text));
            else
                ShowText(label.text, label.pixel - TextWidth(label.text) / 2, m_y1 + labelGap + m_ascent);
        }
    }

    // Axis titles.
    SetColour(m_cr, style::kText);
    if (!c.BottomAxis.Title.empty()) {
        const std::string title = FitText(c.BottomAxis.Title, m_width - 2 * style::kPadding);
        const double middle = (m_x0 + m_x1) / 2;
        const double width = TextWidth(title);
        // Centred under the plot, then moved inside the panel if needed. FitText has limited the
        // width, so the lower bound of the clamp does not exceed the upper one.
        ShowText(title, std::clamp(middle - width / 2, style::kPadding, m_width - style::kPadding - width),
                 xTitleBaseline);
    }
    if (!c.LeftAxis.Title.empty()) {
        const std::string title = FitText(c.LeftAxis.Title, m_y1 - top);
        const double middle = (top + m_y1) / 2;
        ShowTextUp(title, yTitleX, middle + TextWidth(title) / 2);
    }
}

// Collects the bars of all series, sorts them by their left edge and paints them as boxes. Points
// of several series at one position stand side by side.
void Painter::PaintBars(double depth)
{
    const auto& list = m_chart.SeriesList;
    const double count = static_cast<double>(std::max<std::size_t>(list.size(), 1));
    const double slot = std::fabs(CategoryPixel(m_slot) - CategoryPixel(0));
    // Bars fill 70 percent of the slot. A slot of 100 with two series gives bars of 35; around a
    // centre of 200 the first starts at 165 and the second at 200.
    const double group = slot * 0.7;
    const double width = group / count;
    // Bars grow from zero, or from the lower end when the range starts above zero.
    const double base = ValuePixel(std::max(m_valueMin, 0.0));
    // Left to right: a bar's front covers the side of the bar before it.
    struct Bar
    {
        double x, top;
        Rgb colour;
    };
    std::vector<Bar> order;
    for (std::size_t s = 0; s < list.size(); ++s)
        for (std::size_t p = 0; p < list[s].Points.size(); ++p) {
            const auto& point = list[s].Points[p];
            const double x = CategoryPixel(point.X) - group / 2 + static_cast<double>(s) * width;
            order.push_back(Bar{x, ValuePixel(std::max(point.Y, m_valueMin)), PointColour(s, p)});
        }
    std::stable_sort(order.begin(), order.end(), [](const Bar& a, const Bar& b) { return a.x < b.x; });
    for (const auto& bar : order) {
        const double x0 = bar.x, x1 = bar.x + width, y0 = bar.top, y1 = base;
        // Values at or below the base have no height and leave a gap.
        if (y1 - y0 <= 0)
            continue;
        PaintBox(x0, y0, x1, y1, bar.colour, depth);
    }
}

// One bar: its face, and with depth its top and right sides in darker shades.
void Painter::PaintBox(double x0, double y0, double x1, double y1, Rgb colour, double depth)
{
    if (depth > 0) {
        SetColour(m_cr, SideColour(colour, 0.88));
        Polygon(m_cr, {{x0, y0}, {x0 + depth, y0 - depth}, {x1 + depth, y0 - depth}, {x1, y0}});
        cairo_fill(m_cr);
        SetColour(m_cr, SideColour(colour, 0.7));
        Polygon(m_cr, {{x1, y0}, {x1 + depth, y0 - depth}, {x1 + depth, y1 - depth}, {x1, y1}});
        cairo_fill(m_cr);
    }
    SetColour(m_cr, colour);
    cairo_rectangle(m_cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(m_cr);
    // In low colour the faces keep one shade, so a black outline tells the bar from its
    // neighbours.
    if (m_chart.LowColor) {
        SetColour(m_cr, Rgb{0, 0, 0});
        cairo_set_line_width(m_cr, 1);
        cairo_rectangle(m_cr, x0, y0, x1 - x0, y1 - y0);
        cairo_stroke(m_cr);
    }
}

// Counterpart of PaintBars with the axes exchanged: Y gives the place and X the length. Within a
// group the first series lies on top, because later ones are moved down by their height.
void Painter::PaintHorizBars(double depth)
{
    const auto& list = m_chart.SeriesList;
    const double count = static_cast<double>(std::max<std::size_t>(list.size(), 1));
    const double slot = std::fabs(CategoryPixel(m_slot) - CategoryPixel(0));
    const double group = slot * 0.7;
    const double height = group / count;
    const double base = ValuePixel(std::max(m_valueMin, 0.0));
    struct Bar
    {
        double y, end;
        Rgb colour;
    };
    std::vector<Bar> order;
    for (std::size_t s = 0; s < list.size(); ++s)
        for (std::size_t p = 0; p < list[s].Points.size(); ++p) {
            const auto& point = list[s].Points[p];
            const double y = CategoryPixel(point.Y) - group / 2 + static_cast<double>(s) * height;
            order.push_back(Bar{y, ValuePixel(std::max(point.X, m_valueMin)), PointColour(s, p)});
        }
    // Bottom to top: a bar's front covers the top face of the bar below it.
    std::stable_sort(order.begin(), order.end(), [](const Bar& a, const Bar& b) { return a.y > b.y; });
    for (const auto& bar : order) {
        const double x0 = base, x1 = bar.end, y0 = bar.y, y1 = bar.y + height;
        if (x1 - x0 <= 0)
            continue;
        PaintBox(x0, y0, x1, y1, bar.colour, depth);
    }
}

// In 3D each series is a row of slanted quads with its front edge traced on top; flat charts draw
// a plain line and, where there is room, markers. Points are joined in stored order, not sorted by
// X.
void Painter::PaintLines(double depth)
{
    const auto& list = m_chart.SeriesList;
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
    if (depth > 0) {
        // Each series is a ribbon in its own slice of the depth; the first
        // series stands in front, so the last is drawn first.
        const double band = depth / static_cast<double>(std::max<std::size_t>(list.size(), 1));
        for (std::size_t k = list.size(); k-- > 0;) {
            const auto& points = list[k].Points;
            const Rgb colour = SeriesColour(k);
            // A depth of 12 shared by three series gives bands of 4: the first lies from 0 to 4
            // and the last from 8 to 12.
            const double z0 = band * static_cast<double>(k), z1 = z0 + band;
            for (std::size_t i = 1; i < points.size(); ++i) {
                const double ax = CategoryPixel(points[i - 1].X), ay = ValuePixel(points[i - 1].Y);
                const double bx = CategoryPixel(points[i].X), by = ValuePixel(points[i].Y);
                // Which face of the ribbon is seen depends on the slope.
                const bool underside = (bx - ax) * (-1.0) - (by - ay) * 1.0 > 0;
                // Depth runs up and right at 45 degrees, so a segment that rises more steeply
                // shows its other face. 10 across and 15 up gives -10 + 15 = 5, above zero, and
                // the dark shade; 10 across and 5 up gives -5 and the plain colour.
                SetColour(m_cr, underside ? SideColour(colour, 0.68) : colour);
                Polygon(m_cr, {{ax + z0, ay - z0}, {bx + z0, by - z0}, {bx + z1, by - z1}, {ax + z1, ay - z1}});
                // The thin stroke in the fill colour closes the hairline seams that antialiasing
                // leaves between neighbouring quads.
                cairo_fill_preserve(m_cr);
                cairo_set_line_width(m_cr, 0.6);
                cairo_stroke(m_cr);
            }
            SetColour(m_cr, SideColour(colour, 0.75));
            cairo_set_line_width(m_cr, 1.2);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double x = CategoryPixel(points[i].X) + z0, y = ValuePixel(points[i].Y) - z0;
                if (i == 0)
                    cairo_move_to(m_cr, x, y);
                else
                    cairo_line_to(m_cr, x, y);
            }
            cairo_stroke(m_cr);
        }
        return;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto& points = list[k].Points;
        const Rgb colour = SeriesColour(k);
        SetColour(m_cr, colour);
        cairo_set_line_width(m_cr, list[k].PenWidth);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double x = CategoryPixel(points[i].X), y = ValuePixel(points[i].Y);
            if (i == 0)
                cairo_move_to(m_cr, x, y);
            else
                cairo_line_to(m_cr, x, y);
        }
        cairo_stroke(m_cr);
        // Points far enough apart get a marker, so single days can be read.
        if (points.size() >= 2 && points.size() <= 62) {
            // This is the average spacing, as if the points were spread evenly: 31 points over 600
            // pixels are 20 apart and get markers, while 62 points are under 10 apart and do not.
            const double spacing = (m_x1 - m_x0) / static_cast<double>(points.size() - 1);
            if (spacing >= 14) {
                for (const auto& point : points) {
                    cairo_arc(m_cr, CategoryPixel(point.X), ValuePixel(point.Y), 3.2, 0, 2 * std::numbers::pi);
                    SetColour(m_cr, style::kBackground);
                    cairo_fill_preserve(m_cr);
                    SetColour(m_cr, colour);
                    cairo_set_line_width(m_cr, 2);
                    cairo_stroke(m_cr);
                }
            }
        }
    }
}

// Uses the first series only. It measures the marks, fits the ellipse between them, paints rim,
// faces and seams, and then places the marks. Negative values count as 0: they get no slice and no
// mark.
void Painter::PaintPie(double top)
{
    if (m_chart.SeriesList.empty())
        return;
    const auto& series = m_chart.SeriesList.front();
    const auto& points = series.Points;
    double total = 0;
    for (const auto& p : points)
        if (p.Y > 0)
            total += p.Y;
    if (!(total > 0) || !std::isfinite(total))
        return;

    UseFont(style::kLabelSize, false);
    const double line = LineHeight();
    const bool view3D = m_chart.View3D;
    const double tilt = view3D ? 0.65 : 1.0;
    const double areaTop = top, areaBottom = m_height - style::kPadding;
    const double depth =
        view3D ? std::max(3.0, std::round(m_chart.Chart3DPercent * std::min(m_width, m_height) / 400.0)) : 0;
    const double available = areaBottom - areaTop;
    if (available < 8)
        return;

    // Marks: the label and the slice's share.
    struct Mark
    {
        std::size_t point;
        double mid;  // radians, counter-clockwise from 3 o'clock
        std::string label, share;
        // desired is the height of the slice's own edge point, y the place left after marks have
        // been pushed apart.
        double desired = 0, y = 0;
        bool right = true;
    };
    std::vector<Mark> marks;
    const double rotation = series.RotationAngle * std::numbers::pi / 180;
    double angle = rotation;
    std::vector<std::pair<double, double>> spans(points.size(), {0.0, 0.0});
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double value = points[i].Y > 0 ? points[i].Y : 0;
        // Values 30 and 10 make sweeps of 270 and 90 degrees, and slices follow one another
        // without gaps from the rotation angle.
        const double sweep = value / total * 2 * std::numbers::pi;
        spans[i] = {angle, angle + sweep};
        if (value > 0) {
            Mark mark;
            mark.point = i;
            mark.mid = angle + sweep / 2;
            mark.label = points[i].Label;
            mark.share = FormatChartPercent(value / total * 100, m_decimal);
            marks.push_back(std::move(mark));
        }
        angle += sweep;
    }

    // The pie takes what the marks leave of the width, within limits, and
    // moves sideways when one side carries longer marks than the other.
    const double connector = 26;
    double leftWidth = 0, rightWidth = 0;
    for (const auto& mark : marks) {
        const double width = TextWidth(mark.label + "  " + mark.share);
        double& side = std::cos(mark.mid) >= 0 ? rightWidth : leftWidth;
        side = std::max(side, width);
    }
    const double inner = m_width - 2 * style::kPadding;
    // The vertical radius is rx * tilt, so the height limit is divided by tilt. With 300 available
    // and depth 32, (300 - 32 - 8) / 2 = 130, and 130 / 0.65 allows an rx of 200.
    const double byHeight = (available - depth - 8) / 2 / tilt;
    leftWidth = std::min(leftWidth, inner * 0.34);
    rightWidth = std::min(rightWidth, inner * 0.34);
    double rx = std::min({byHeight, (inner - leftWidth - rightWidth - 2 * connector) / 2, m_width * 0.3});
    // Long marks may not shrink the pie below 14 percent of the width, unless the height demands
    // it. Their texts are shortened instead.
    rx = std::max(rx, std::min(byHeight, m_width * 0.14));
    if (rx < 4)
        return;
    const double ry = rx * tilt;
    // Width that nobody needs is split evenly between both sides. It is 0 when the pie was raised
    // to its minimum size.
    const double slack = std::max(0.0, inner - leftWidth - rightWidth - 2 * connector - 2 * rx);
    const double cx = leftWidth > 0 || rightWidth > 0
                          ? style::kPadding + leftWidth + connector + rx + slack / 2
                          : m_width / 2;
    const double cy = areaTop + (available - depth) / 2;
    const double leftRoom = cx - rx - connector - style::kPadding;
    const double rightRoom = m_width - style::kPadding - (cx + rx + connector);

    // Point on the rim at angle a, moved outwards by grow. The sine is subtracted because angles
    // run counter-clockwise while y grows downwards.
    auto edge = [&](double a, double grow) {
        return std::pair<double, double>{cx + (rx + grow) * std::cos(a), cy - (ry + grow * tilt) * std::sin(a)};
    };
    // Builds the wedge as a unit circle under a scale. The scale is undone before the path is
    // painted, and the angles are negated because cairo's positive direction is clockwise on
    // screen.
    auto slicePath = [&](double a0, double a1, double dy) {
        cairo_move_to(m_cr, cx, cy + dy);
        cairo_save(m_cr);
        cairo_translate(m_cr, cx, cy + dy);
        cairo_scale(m_cr, rx, ry);
        cairo_arc_negative(m_cr, 0, 0, 1, -a0, -a1);
        cairo_restore(m_cr);
        cairo_close_path(m_cr);
    };

    // The rim of the front half, under the top faces.
    if (depth > 0) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto [a0, a1] = spans[i];
            if (a1 <= a0)
                continue;
            const Rgb colour = SideColour(PointColour(0, i), 0.72);
            // The front half lies between pi and 2 pi (mod 2 pi).
            for (int turn = -2; turn <= 2; ++turn) {
                // Cuts the slice to one front half. The rotation may push angles past a full turn,
                // so neighbouring turns are tried; a slice from 170 to 300 degrees shows its rim
                // from 180 to 300. A large slice can appear twice, once at each end.
                const double lo = std::max(a0, std::numbers::pi + turn * 2 * std::numbers::pi);
                const double hi = std::min(a1, 2 * std::numbers::pi + turn * 2 * std::numbers::pi);
                if (hi <= lo)
                    continue;
                cairo_save(m_cr);
                cairo_translate(m_cr, cx, cy);
                cairo_scale(m_cr, rx, ry);
                // Runs along the rim, then back along the same arc lowered by depth; cairo joins
                // the two arcs with a straight line.
                cairo_arc_negative(m_cr, 0, 0, 1, -lo, -hi);
                cairo_restore(m_cr);
                cairo_save(m_cr);
                cairo_translate(m_cr, cx, cy + depth);
                cairo_scale(m_cr, rx, ry);
                cairo_arc(m_cr, 0, 0, 1, -hi, -lo);
                cairo_restore(m_cr);
                cairo_close_path(m_cr);
                SetColour(m_cr, colour);
                cairo_fill_preserve(m_cr);
                cairo_set_line_width(m_cr, 0.8);
                cairo_stroke(m_cr);
            }
        }
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto [a0, a1] = spans[i];
        if (a1 <= a0)
            continue;
        slicePath(a0, a1, 0);
        SetColour(m_cr, PointColour(0, i));
        cairo_fill(m_cr);
    }
    // Thin white seams between the slices.
    if (points.size() > 1 && !m_chart.LowColor) {
        SetColour(m_cr, style::kBackground);
        cairo_set_line_width(m_cr, 1.2);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (spans[i].second <= spans[i].first)
                continue;
            auto [x, y] = edge(spans[i].first, 0);
            Line(m_cr, cx, cy, x, y);
        }
    }

    // Marks on both sides, pushed apart so that none overlaps another.
    const double gap = line + 3;
    for (auto& mark : marks) {
        mark.right = std::cos(mark.mid) >= 0;
        auto [x, y] = edge(mark.mid, 0);
        (void)x;
        // In the front half the visible edge is the bottom of the rim, so the mark aims depth
        // lower.
        mark.desired = y + (std::sin(mark.mid) < 0 ? depth : 0);
    }
    for (const bool right : {true, false}) {
        std::vector<Mark*> side;
        for (auto& mark : marks)
            if (mark.right == right)
                side.push_back(&mark);
        std::stable_sort(side.begin(), side.end(), [](const Mark* a, const Mark* b) { return a->desired < b->desired; });
        const double first = areaTop + line / 2, last = areaBottom - line / 2;
        // The first pass goes down and moves marks to at least gap apart; the second goes up from
        // the lower limit. With gap 15 and limit 120, marks wanted at 100, 105 and 110 become 100,
        // 115, 130 and then 90, 105, 120.
        double y = first - gap;
        for (auto* mark : side) {
            mark->y = std::max(mark->desired, y + gap);
            y = mark->y;
        }
        y = last + gap;
        for (auto it = side.rbegin(); it != side.rend(); ++it) {
            (*it)->y = std::min((*it)->y, y - gap);
            y = (*it)->y;
        }
    }
    for (const auto& mark : marks) {
        auto [ex, ey] = edge(mark.mid, 0);
        if (std::sin(mark.mid) < 0)
            ey += depth;
        auto [ox, oy] = edge(mark.mid, 10);
        if (std::sin(mark.mid) < 0)
            oy += depth;
        const double textX = mark.right ? cx + rx + connector : cx - rx - connector;
        SetColour(m_cr, style::kAxisLine);
        cairo_set_line_width(m_cr, 1);
        cairo_move_to(m_cr, ex, ey);
        cairo_line_to(m_cr, ox, oy);
        cairo_line_to(m_cr, mark.right ? textX - 4 : textX + 4, mark.y);
        cairo_stroke(m_cr);

        const std::string share = mark.share;
        const double shareWidth = TextWidth("  " + share);
        const double room = mark.right ? rightRoom : leftRoom;
        // The share is kept whole and the label gives way; without room for it the share stands
        // alone.
        const std::string label = FitText(mark.label, std::max(room - shareWidth, 0.0));
        const double total = TextWidth(label) + shareWidth;
        const double x = mark.right ? textX : textX - total;
        const double baseline = mark.y + (m_ascent - m_descent) / 2;
        SetColour(m_cr, style::kText);
        ShowText(label, x, baseline);
        SetColour(m_cr, style::kMuted);
        ShowText(share, x + total - TextWidth(share), baseline);
    }
}

} // namespace

void TNVLChart::Draw(cairo_t* dc, const ChartRect& rect)
{
    if (!dc || cairo_status(dc) != CAIRO_STATUS_SUCCESS)
        return;
    const double left = rect.left, top = rect.top;
    const double width = static_cast<double>(rect.right) - rect.left;
    const double height = static_cast<double>(rect.bottom) - rect.top;
    if (!(width > 0) || !(height > 0) || std::fabs(left) > kMaxOffset || std::fabs(top) > kMaxOffset)
        return;
    // Save and restore stand outside the try block, so translation, clip and font settings are
    // undone even when painting throws.
    cairo_save(dc);
    try {
        cairo_translate(dc, left, top);
        // The translation lets the painter count from 0,0. A width of 40000 is drawn as 32767,
        // keeping the top left corner.
        Painter painter(*this, dc, std::min(width, kMaxSide), std::min(height, kMaxSide));
        painter.Paint();
    } catch (...) {
        // A chart that cannot be painted leaves a partial picture.
    }
    cairo_restore(dc);
}

} // namespace chartora

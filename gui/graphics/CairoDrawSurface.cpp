#include "gui/graphics/CairoDrawSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/Font.h"

namespace Tarsk::Graphics
{

namespace
{

constexpr double kDegreesToRadians = M_PI / 180.0;

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when it is not one.
size_t ValidSequenceLength(const unsigned char* p, size_t n)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t length;
    uint32_t min;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0)
    {
        length = 2;
        min = 0x80;
        cp = c & 0x1F;
    }
    else if ((c & 0xF0) == 0xE0)
    {
        length = 3;
        min = 0x800;
        cp = c & 0x0F;
    }
    else if ((c & 0xF8) == 0xF0)
    {
        length = 4;
        min = 0x10000;
        cp = c & 0x07;
    }
    else
        return 0;
    if (length > n)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// Cairo puts its context into an error state for invalid UTF-8, which would end the paint pass's
// drawing: text goes through with each invalid byte replaced by U+FFFD. Valid text is not copied.
class CValidText
{
public:
    explicit CValidText(const char* text)
    {
        if (!text)
        {
            m_pText = "";
            return;
        }
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        const size_t n = std::strlen(text);
        size_t i = 0;
        while (i < n)
        {
            const size_t length = ValidSequenceLength(p + i, n - i);
            if (length == 0)
                break;
            i += length;
        }
        if (i == n)
        {
            m_pText = text;
            return;
        }
        m_Copy.assign(text, i);
        while (i < n)
        {
            const size_t length = ValidSequenceLength(p + i, n - i);
            if (length == 0)
            {
                m_Copy += "\xEF\xBF\xBD";
                ++i;
            }
            else
            {
                m_Copy.append(text + i, length);
                i += length;
            }
        }
        m_pText = m_Copy.c_str();
    }

    const char* Get() const { return m_pText; }

private:
    const char* m_pText;
    std::string m_Copy;
};

bool IsInRange(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

// Angles beyond this many degrees are first brought back into one turn: their sines say nothing more.
constexpr double kMaxPlainAngle = 3600.0;

// Cuts an arc's sweep (degrees) to what draws: cairo draws every turn it is given, each as its own curves. A
// sweep of more than a full turn keeps the rest of its last turn and one turn, or two when it turns an even
// number of times, so that an even-odd fill stays as it was. False when an angle or the sweep is not finite.
bool CutArcSweep(double& angle1, double& angle2, bool negative)
{
    if (!std::isfinite(angle1) || !std::isfinite(angle2))
        return false;
    double sweep = negative ? angle1 - angle2 : angle2 - angle1;
    if (!std::isfinite(sweep))
        return false;
    if (sweep > 360.0)
    {
        const double rest = std::fmod(sweep, 360.0);
        const double turns = std::floor(sweep / 360.0);
        sweep = (std::fmod(turns, 2.0) == 1.0 ? 360.0 : 720.0) + rest;
    }
    else if (std::fabs(angle1) <= kMaxPlainAngle)
        return true;
    if (std::fabs(angle1) > kMaxPlainAngle)
        angle1 = std::fmod(angle1, 360.0);
    angle2 = negative ? angle1 - sweep : angle1 + sweep;
    return true;
}

// The longest axis of the ellipse a circle of radius 1 becomes under the matrix.
double MajorAxis(const cairo_matrix_t& m)
{
    const double i = m.xx * m.xx + m.yx * m.yx;
    const double j = m.xy * m.xy + m.yy * m.yy;
    const double h = m.xx * m.xy + m.yx * m.yy;
    return std::sqrt((i + j) / 2 + std::hypot((i - j) / 2, h));
}

// How far a curve of cairo's arcs strays from the circle, for an arc of the given angle and radius 1.
double ArcError(double angle)
{
    return 2.0 / 27.0 * std::pow(std::sin(angle / 4), 6) / std::pow(std::cos(angle / 4), 2);
}

// Into how many curves cairo cuts half a turn for an error of tolerance at radius 1: the fewest within it
// (cairo takes up to 1,000). Never fewer than cairo does.
int CurvesPerHalfTurn(double tolerance)
{
    constexpr int kMost = 1000;
    if (!(tolerance > 0))
        return kMost;
    // The sine's part of the error alone reaches the tolerance at this angle; the answer is a shorter one.
    const double sine = std::pow(tolerance * 27.0 / 2.0, 1.0 / 6.0);
    int count = sine >= 1 ? 1 : std::max(1, int(std::min(double(kMost), std::floor(M_PI / (4 * std::asin(sine))))));
    while (count < kMost && !(ArcError(M_PI / count) < tolerance))
        ++count;
    return count;
}

// The vertices of cairo's pen for a line of half width radius (device pixels) at the tolerance.
double PenVertices(double tolerance, double radius)
{
    if (!(radius > tolerance))
        return 4;
    const double angle = std::acos(1 - tolerance / radius);
    return angle > 0 ? std::ceil(2 * M_PI / angle) + 1 : 1e18;
}

struct SPoint
{
    double x;
    double y;
};

// The angles the control polygon turns through, which bound those the curve turns through.
double ControlTurning(const SPoint (&p)[4])
{
    double turning = 0;
    double lastX = 0;
    double lastY = 0;
    for (int i = 1; i < 4; ++i)
    {
        const double dx = p[i].x - p[i - 1].x;
        const double dy = p[i].y - p[i - 1].y;
        if (dx == 0 && dy == 0)
            continue;
        if (lastX != 0 || lastY != 0)
            turning += std::atan2(std::fabs(lastX * dy - lastY * dx), lastX * dx + lastY * dy);
        lastX = dx;
        lastY = dy;
    }
    return turning;
}

// The heights at which the curve's height turns back, ends included: between two of them it is monotone.
int MonotoneHeights(const SPoint (&p)[4], double (&heights)[4])
{
    const double d0 = p[1].y - p[0].y;
    const double d1 = p[2].y - p[1].y;
    const double d2 = p[3].y - p[2].y;
    // The derivative's roots: (d0 - 2 d1 + d2) t^2 + 2 (d1 - d0) t + d0 = 0.
    const double a = d0 - 2 * d1 + d2;
    const double b = 2 * (d1 - d0);
    double roots[2];
    int found = 0;
    if (std::fabs(a) > 1e-12 * (std::fabs(b) + std::fabs(d0)))
    {
        const double discriminant = b * b - 4 * a * d0;
        if (discriminant >= 0)
        {
            const double root = std::sqrt(discriminant);
            roots[found++] = (-b - root) / (2 * a);
            roots[found++] = (-b + root) / (2 * a);
        }
    }
    else if (b != 0)
        roots[found++] = -d0 / b;
    int count = 0;
    heights[count++] = p[0].y;
    if (found == 2 && roots[0] > roots[1])
        std::swap(roots[0], roots[1]);
    for (int i = 0; i < found; ++i)
    {
        const double t = roots[i];
        if (!(t > 0 && t < 1))
            continue;
        const double u = 1 - t;
        heights[count++] = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
    }
    heights[count++] = p[3].y;
    return count;
}

// ---- the work of drawing calls, in units of about a nanosecond of the compositor's work

// A box in device pixels; empty when left > right or top > bottom.
struct SBox
{
    double left;
    double top;
    double right;
    double bottom;
};

// Boxes are kept within this many pixels of the origin: no surface is larger.
constexpr double kFarthest = 1e7;

SBox Intersect(const SBox& a, const SBox& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The whole pixels the box touches.
double Area(const SBox& box)
{
    const double left = std::floor(std::max(box.left, -kFarthest));
    const double top = std::floor(std::max(box.top, -kFarthest));
    const double right = std::ceil(std::min(box.right, kFarthest));
    const double bottom = std::ceil(std::min(box.bottom, kFarthest));
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0.0;
}

// The device box around a box of the space the matrix maps to the device.
SBox MapBox(const cairo_matrix_t& toDevice, double x1, double y1, double x2, double y2)
{
    SBox box{1e300, 1e300, -1e300, -1e300};
    const double corners[4][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
    for (const auto& corner : corners)
    {
        double x = corner[0];
        double y = corner[1];
        cairo_matrix_transform_point(&toDevice, &x, &y);
        if (!std::isfinite(x) || !std::isfinite(y))
            return {-kFarthest, -kFarthest, kFarthest, kFarthest};
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    return box;
}

// Compositing one pixel; sampling a bitmap without a filter, through the bilinear filter, one sample of a
// convolution filter; a gradient's pixel, and a colour stop more it may look through.
constexpr double kCompositeCost = 1;
constexpr double kNearestCost = 2;
constexpr double kBilinearCost = 4;
constexpr double kSampleCost = 6;
constexpr double kGradientCost = 24;
constexpr double kStopCost = 0.5;
// A mask is read through the compositor's general path: its samples cost more than a source's.
constexpr double kMaskFactor = 1.5;
// A pattern of a kind scripts cannot make (a mesh, a source of its own): more than any they can.
constexpr double kUnknownPixelCost = 65536;
constexpr double kUnknownCallCost = 1e9;
// Rendering a glyph for the first time: per glyph (loading and hinting its outline), and per pixel of its em
// square.
constexpr double kGlyphPixelCost = 8;
constexpr double kGlyphCost = 24576;

// The samples along one axis the compositor's "good" and "best" filters take for a scale (pattern pixels a
// device pixel spans): a box as wide as the scale, at most 16, for "good"; a cubic four times as wide, at
// most 64, for "best", which takes the box too beyond 16 (enlarging, its four samples come from a table of
// many phases, which costs as much as six).
double KernelWidth(cairo_filter_t filter, double scale)
{
    if (!(scale < 32767))
        scale = 32767;
    if (filter == CAIRO_FILTER_GOOD)
    {
        scale = std::min(scale, 16.0);
        if (scale < 4.0 / 3)
            scale = 1;
        return scale < 1 ? 2 : std::ceil(scale + 1);
    }
    if (scale > 16)
        return 17;
    if (scale < 1)
        return 6;
    return std::max(2.0, std::ceil(scale * 4));
}

// Samples spread wide (a large scale, past the kernel's bound too) miss the processor's caches more.
double SparseFactor(double scale)
{
    return std::clamp(std::isnan(scale) ? 4.0 : scale / 12, 1.0, 4.0);
}

// What drawing through a pattern costs: per pixel, once per call, and the device box outside which a bitmap
// without extend adds nothing (whole: the pattern covers everything).
struct SPatternWork
{
    double perPixel = 0;
    double perCall = 0;
    SBox box{-kFarthest, -kFarthest, kFarthest, kFarthest};
};

// deviceToPattern null: the pattern's user space is unknown, and its bitmap is measured at the worst scale.
SPatternWork MeasurePattern(cairo_pattern_t* pattern, const cairo_matrix_t* deviceToPattern)
{
    SPatternWork work;
    if (!pattern)
        return work;
    switch (cairo_pattern_get_type(pattern))
    {
    case CAIRO_PATTERN_TYPE_SOLID:
        return work;
    case CAIRO_PATTERN_TYPE_LINEAR:
    case CAIRO_PATTERN_TYPE_RADIAL:
    {
        // The compositor looks through the stops for the span of each pixel whose place leaves the last one.
        int stops = 0;
        cairo_pattern_get_color_stop_count(pattern, &stops);
        work.perPixel = kGradientCost + kStopCost * stops;
        work.perCall = kGradientCost * stops;
        return work;
    }
    case CAIRO_PATTERN_TYPE_SURFACE:
        break;
    default:
        work.perPixel = kUnknownPixelCost;
        work.perCall = kUnknownCallCost;
        return work;
    }
    cairo_surface_t* surface = nullptr;
    cairo_pattern_get_surface(pattern, &surface);
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
    {
        work.perPixel = kUnknownPixelCost;
        work.perCall = kUnknownCallCost;
        return work;
    }
    const double width = cairo_image_surface_get_width(surface);
    const double height = cairo_image_surface_get_height(surface);
    // The bitmap's pixels may be copied or converted for the compositor once per call.
    work.perCall = width * height;
    const cairo_filter_t filter = cairo_pattern_get_filter(pattern);
    double scaleX = 32767;
    double scaleY = 32767;
    bool plain = false;
    if (deviceToPattern)
    {
        const cairo_matrix_t& m = *deviceToPattern;
        scaleX = std::hypot(m.xx, m.xy);
        scaleY = std::hypot(m.yx, m.yy);
        // A whole-pixel move: every filter reads one pixel.
        plain = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) &&
                m.y0 == std::floor(m.y0);
    }
    double spanX = 1;
    double spanY = 1;
    if (plain || filter == CAIRO_FILTER_FAST || filter == CAIRO_FILTER_NEAREST)
        work.perPixel = kNearestCost;
    else if (filter == CAIRO_FILTER_BILINEAR || filter == CAIRO_FILTER_GAUSSIAN)
        work.perPixel = kBilinearCost;
    else
    {
        const cairo_filter_t kernel = filter == CAIRO_FILTER_GOOD ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BEST;
        spanX = KernelWidth(kernel, scaleX);
        spanY = KernelWidth(kernel, scaleY);
        work.perPixel = kSampleCost * spanX * spanY * SparseFactor(scaleX) * SparseFactor(scaleY);
    }
    if (cairo_pattern_get_extend(pattern) != CAIRO_EXTEND_NONE)
        work.perPixel += kNearestCost;
    else if (deviceToPattern)
    {
        cairo_matrix_t toDevice = *deviceToPattern;
        if (cairo_matrix_invert(&toDevice) == CAIRO_STATUS_SUCCESS)
            work.box = MapBox(toDevice, -spanX - 1, -spanY - 1, width + spanX + 1, height + spanY + 1);
    }
    return work;
}

// Operators that leave the destination alone where the source (and the mask) have nothing: the others touch
// every pixel of the clip.
bool IsBoundedOperator(cairo_operator_t op)
{
    switch (op)
    {
    case CAIRO_OPERATOR_CLEAR:
    case CAIRO_OPERATOR_SOURCE:
    case CAIRO_OPERATOR_IN:
    case CAIRO_OPERATOR_OUT:
    case CAIRO_OPERATOR_DEST_IN:
    case CAIRO_OPERATOR_DEST_ATOP:
        return false;
    default:
        return true;
    }
}

// The number of characters of valid UTF-8 text.
double CountCharacters(const char* text)
{
    double count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        count += (*p & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace

bool IsValidExtend(int32_t extend) { return IsInRange(extend, CAIRO_EXTEND_NONE, CAIRO_EXTEND_PAD); }

bool IsValidFilter(int32_t filter) { return IsInRange(filter, CAIRO_FILTER_FAST, CAIRO_FILTER_GAUSSIAN); }

// ---- CairoPath

CairoPath::CairoPath(cairo_t* cr) : m_pContext(cairo_reference(cr)) {}

CairoPath::~CairoPath() { cairo_destroy(m_pContext); }

void CairoPath::MoveTo(double x, double y) { cairo_move_to(m_pContext, x, y); }

void CairoPath::LineTo(double x, double y) { cairo_line_to(m_pContext, x, y); }

void CairoPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    cairo_curve_to(m_pContext, x1, y1, x2, y2, x3, y3);
}

void CairoPath::Arc(double xc, double yc, double radius, double angle1, double angle2)
{
    if (CutArcSweep(angle1, angle2, false) && std::isfinite(xc) && std::isfinite(yc) && std::isfinite(radius))
        cairo_arc(m_pContext, xc, yc, radius, angle1 * kDegreesToRadians, angle2 * kDegreesToRadians);
}

void CairoPath::ArcNegative(double xc, double yc, double radius, double angle1, double angle2)
{
    if (CutArcSweep(angle1, angle2, true) && std::isfinite(xc) && std::isfinite(yc) && std::isfinite(radius))
        cairo_arc_negative(m_pContext, xc, yc, radius, angle1 * kDegreesToRadians, angle2 * kDegreesToRadians);
}

int64_t CairoPath::CountArcElements(double radius, double angle1, double angle2, bool negative)
{
    if (!CutArcSweep(angle1, angle2, negative) || !std::isfinite(radius))
        return 0;
    if (radius <= 0)
        return 3;
    // As cairo does: a sweep the wrong way round is the rest of a turn; halves until each piece is at most
    // half a turn; each piece a line to its start and its curves.
    double sweep = (negative ? angle1 - angle2 : angle2 - angle1) * kDegreesToRadians;
    if (sweep < 0)
        sweep = std::fmod(sweep, 2 * M_PI) + 2 * M_PI;
    int64_t pieces = 1;
    while (sweep / double(pieces) > M_PI)
        pieces *= 2;
    cairo_matrix_t matrix;
    cairo_get_matrix(m_pContext, &matrix);
    const double major = radius * MajorAxis(matrix);
    const double tolerance = major > 0 && std::isfinite(major) ? cairo_get_tolerance(m_pContext) / major : 0;
    const int curves = CurvesPerHalfTurn(tolerance);
    const double perPiece = std::ceil(sweep / double(pieces) / (M_PI / curves));
    return 1 + pieces * (1 + int64_t(std::min(perPiece, 1000.0)));
}

void CairoPath::Rectangle(double x, double y, double width, double height)
{
    cairo_rectangle(m_pContext, x, y, width, height);
}

void CairoPath::RelMoveTo(double dx, double dy) { cairo_rel_move_to(m_pContext, dx, dy); }

void CairoPath::RelLineTo(double dx, double dy) { cairo_rel_line_to(m_pContext, dx, dy); }

void CairoPath::RelCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    cairo_rel_curve_to(m_pContext, dx1, dy1, dx2, dy2, dx3, dy3);
}

void CairoPath::Text(const char* text)
{
    CValidText valid(text);
    cairo_text_path(m_pContext, valid.Get());
}

void CairoPath::NewSubPath() { cairo_new_sub_path(m_pContext); }

void CairoPath::Close() { cairo_close_path(m_pContext); }

void CairoPath::Clear() { cairo_new_path(m_pContext); }

void CairoPath::GetExtents(double& x1, double& y1, double& x2, double& y2)
{
    cairo_path_extents(m_pContext, &x1, &y1, &x2, &y2);
}

IDrawPath::SWork CairoPath::MeasureWork(bool stroke)
{
    // The rows of the clip, in device pixels, are the only ones any segment reaches.
    double clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
    cairo_clip_extents(m_pContext, &clipX1, &clipY1, &clipX2, &clipY2);
    double top = 1e300;
    double bottom = -1e300;
    double corners[4][2] = {{clipX1, clipY1}, {clipX2, clipY1}, {clipX1, clipY2}, {clipX2, clipY2}};
    for (auto& corner : corners)
    {
        cairo_user_to_device(m_pContext, &corner[0], &corner[1]);
        top = std::min(top, corner[1]);
        bottom = std::max(bottom, corner[1]);
    }
    constexpr double kMaxRows = 65536;
    top = std::floor(std::max(top, -1.0));
    bottom = std::min(std::max(bottom, top), top + kMaxRows);
    // Cairo flattens no finer than this.
    const double tolerance = std::max(cairo_get_tolerance(m_pContext), 1.0 / 256);
    double width = 0;
    double reach = 0;
    double pen = 0;
    double joinVertices = 0;
    if (stroke)
    {
        const double lineWidth = cairo_get_line_width(m_pContext);
        double dx = lineWidth;
        double dy = lineWidth;
        cairo_user_to_device_distance(m_pContext, &dx, &dy);
        width = std::min(std::max(std::fabs(dx), std::fabs(dy)), kMaxRows);
        // How far the line reaches from the path: a miter join as far as its limit allows, a square cap
        // half a diagonal (the whole width stands for both).
        reach = width * (cairo_get_line_join(m_pContext) == CAIRO_LINE_JOIN_MITER
                             ? std::max(1.0, cairo_get_miter_limit(m_pContext) / 2)
                             : 1.0);
        // The pen of a wide line has vertices all round; the stroke walks them where its curves turn, and at
        // round joins and caps (which scripts cannot ask for).
        cairo_matrix_t matrix;
        cairo_get_matrix(m_pContext, &matrix);
        pen = PenVertices(tolerance, lineWidth / 2 * MajorAxis(matrix));
        if (cairo_get_line_join(m_pContext) == CAIRO_LINE_JOIN_ROUND)
            joinVertices = pen / 2;
    }
    // Lines and monotone pieces of curves starting and ending at each row of the clip.
    std::vector<int64_t> changes(size_t(bottom - top) + 2, 0);
    double segments = pen;
    double rows = 0;
    auto cross = [&](double y1, double y2) {
        const double low = std::max(std::min(y1, y2) - width, top);
        const double high = std::min(std::max(y1, y2) + width, bottom);
        if (!(high >= low))
            return false;
        const size_t first = size_t(low - top);
        const size_t last = size_t(high - top);
        rows += double(last - first) + 1;
        ++changes[first];
        --changes[last + 1];
        return true;
    };
    cairo_path_t* path = cairo_copy_path(m_pContext);
    if (!path)
        return SWork();
    SPoint start{0, 0};
    SPoint current{0, 0};
    double boxLeft = 1e300;
    double boxTop = 1e300;
    double boxRight = -1e300;
    double boxBottom = -1e300;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length)
    {
        const cairo_path_data_t& header = path->data[i];
        SPoint p[4] = {current, {}, {}, {}};
        for (int k = 1; k < header.header.length && k < 4; ++k)
        {
            p[k] = {path->data[i + k].point.x, path->data[i + k].point.y};
            cairo_user_to_device(m_pContext, &p[k].x, &p[k].y);
            boxLeft = std::min(boxLeft, p[k].x);
            boxTop = std::min(boxTop, p[k].y);
            boxRight = std::max(boxRight, p[k].x);
            boxBottom = std::max(boxBottom, p[k].y);
        }
        switch (header.header.type)
        {
        case CAIRO_PATH_MOVE_TO:
            start = current = p[1];
            continue;
        case CAIRO_PATH_LINE_TO:
            segments += 1 + joinVertices;
            cross(current.y, p[1].y);
            current = p[1];
            break;
        case CAIRO_PATH_CURVE_TO:
        {
            // Halving a curve quarters how far its control points stray from its chord: it is cut into at
            // most twice the square root of that distance's bound (the control points' larger second
            // difference) over the tolerance.
            const double second = std::max(std::hypot(p[0].x - 2 * p[1].x + p[2].x, p[0].y - 2 * p[1].y + p[2].y),
                                           std::hypot(p[1].x - 2 * p[2].x + p[3].x, p[1].y - 2 * p[2].y + p[3].y));
            const double cuts = second > tolerance ? std::min(std::ceil(2 * std::sqrt(second / tolerance)) + 1, 1e15)
                                                   : 1;
            segments += (std::isnan(cuts) ? 1e15 : cuts) + joinVertices;
            if (stroke)
                segments += pen * ControlTurning(p) / (2 * M_PI) + 1;
            double heights[4];
            const int count = MonotoneHeights(p, heights);
            bool inside = false;
            for (int k = 1; k < count; ++k)
                inside = cross(heights[k - 1], heights[k]) || inside;
            // Each of its segments starts a row once more.
            if (inside)
                rows += std::isnan(cuts) ? 1e15 : cuts;
            current = p[3];
            break;
        }
        case CAIRO_PATH_CLOSE_PATH:
            segments += 1;
            cross(current.y, start.y);
            current = start;
            break;
        }
    }
    cairo_path_destroy(path);
    SWork work;
    if (boxLeft <= boxRight)
    {
        work.left = boxLeft - reach;
        work.top = boxTop - reach;
        work.right = boxRight + reach;
        work.bottom = boxBottom + reach;
    }
    constexpr double kMost = 4e18;
    work.segments = int64_t(std::min(segments, kMost));
    work.rows = int64_t(std::min(rows, kMost));
    int64_t crossing = 0;
    for (const int64_t change : changes)
    {
        crossing += change;
        work.rowPairs = std::min(work.rowPairs + crossing * crossing, int64_t(kMost));
    }
    return work;
}

// ---- Patterns

CairoPattern::CairoPattern(CairoDrawSurface* surface, cairo_pattern_t* pattern)
    : m_pSurface(surface), m_pPattern(pattern)
{
}

CairoPattern::~CairoPattern() { cairo_pattern_destroy(m_pPattern); }

void CairoPattern::SelectAsSource()
{
    cairo_set_source(m_pSurface->GetContext(), m_pPattern);
    m_pSurface->NoteSourceSet();
}

void CairoPattern::SelectAsMask() { m_pSurface->SetMaskPattern(m_pPattern); }

void CairoPattern::SetExtend(int32_t extend)
{
    if (IsValidExtend(extend))
        cairo_pattern_set_extend(m_pPattern, cairo_extend_t(extend));
}

void CairoPattern::SetFilter(int32_t filter)
{
    if (IsValidFilter(filter))
        cairo_pattern_set_filter(m_pPattern, cairo_filter_t(filter));
}

void CairoGradientPattern::AddColorStopRGB(double offset, double r, double g, double b)
{
    cairo_pattern_add_color_stop_rgb(m_pPattern, offset, r, g, b);
}

void CairoGradientPattern::AddColorStopRGBA(double offset, double r, double g, double b, double a)
{
    cairo_pattern_add_color_stop_rgba(m_pPattern, offset, r, g, b, a);
}

// ---- Selectors

void CairoDrawSurface::CairoMaskPatternSelector::SetRGB(double r, double g, double b)
{
    cairo_pattern_t* pattern = cairo_pattern_create_rgb(r, g, b);
    m_pSurface->SetMaskPattern(pattern);
    cairo_pattern_destroy(pattern);
}

void CairoDrawSurface::CairoMaskPatternSelector::SetRGBA(double r, double g, double b, double a)
{
    cairo_pattern_t* pattern = cairo_pattern_create_rgba(r, g, b, a);
    m_pSurface->SetMaskPattern(pattern);
    cairo_pattern_destroy(pattern);
}

void CairoDrawSurface::CairoMaskPatternSelector::SetBitmap(const IBitmap* bitmap, int32_t extend, int32_t filter,
                                                           double x, double y)
{
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap, cairo_get_target(m_pSurface->GetContext()));
    if (!surface)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, x, y);
    cairo_pattern_set_matrix(pattern, &matrix);
    if (IsValidFilter(filter))
        cairo_pattern_set_filter(pattern, cairo_filter_t(filter));
    if (IsValidExtend(extend))
        cairo_pattern_set_extend(pattern, cairo_extend_t(extend));
    m_pSurface->SetMaskPattern(pattern);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

CairoDrawSurface::CairoSourcePatternSelector::CairoSourcePatternSelector(cairo_t* cr, CairoDrawSurface* surface)
    : m_pContext(cairo_reference(cr)), m_pSurface(surface)
{
}

CairoDrawSurface::CairoSourcePatternSelector::~CairoSourcePatternSelector() { cairo_destroy(m_pContext); }

void CairoDrawSurface::CairoSourcePatternSelector::SetRGB(double r, double g, double b)
{
    cairo_set_source_rgb(m_pContext, r, g, b);
    m_pSurface->NoteSourceSet();
}

void CairoDrawSurface::CairoSourcePatternSelector::SetRGBA(double r, double g, double b, double a)
{
    cairo_set_source_rgba(m_pContext, r, g, b, a);
    m_pSurface->NoteSourceSet();
}

void CairoDrawSurface::CairoSourcePatternSelector::SetBitmap(const IBitmap* bitmap, int32_t extend, int32_t filter,
                                                             double x, double y)
{
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap, cairo_get_target(m_pContext));
    if (!surface)
        return;
    cairo_set_source_surface(m_pContext, surface, -x, -y);
    cairo_surface_destroy(surface);
    m_pSurface->NoteSourceSet();
    cairo_pattern_t* source = cairo_get_source(m_pContext);
    if (IsValidFilter(filter))
        cairo_pattern_set_filter(source, cairo_filter_t(filter));
    if (IsValidExtend(extend))
        cairo_pattern_set_extend(source, cairo_extend_t(extend));
}

// ---- CairoDrawSurface

CairoDrawSurface::CairoDrawSurface(cairo_t* cr)
    : m_pContext(cairo_reference(cr)), m_Path(cr), m_MaskSelector(this), m_SourceSelector(cr, this)
{
}

CairoDrawSurface::~CairoDrawSurface()
{
    if (m_pContext)
        cairo_destroy(m_pContext);
    m_pContext = nullptr;
    SetMaskPattern(nullptr);
    delete m_pTargetBitmap;
    m_pTargetBitmap = nullptr;
}

void CairoDrawSurface::DropContext()
{
    if (!m_pContext)
        return;
    Flush();
    cairo_destroy(m_pContext);
    m_pContext = nullptr;
}

void* CairoDrawSurface::GetInterface(const char* interfaceId)
{
    if (!interfaceId || !m_pContext)
        return nullptr;
    if (std::strcmp(interfaceId, kCairoContextId) == 0)
        return m_pContext;
    if (std::strcmp(interfaceId, kNativeContextId) == 0)
        return GetNativeContextOfCairo(m_pContext);
    if (std::strcmp(interfaceId, kTargetBitmapId) == 0)
    {
        if (!m_pTargetBitmap)
            m_pTargetBitmap = GetTargetBitmap(m_pContext);
        return m_pTargetBitmap;
    }
    return nullptr;
}

const void* CairoDrawSurface::GetConstInterface(const char* interfaceId) const
{
    return const_cast<CairoDrawSurface*>(this)->GetInterface(interfaceId);
}

void CairoDrawSurface::SetMaskPattern(cairo_pattern_t* pattern)
{
    if (pattern)
        cairo_pattern_reference(pattern);
    if (m_pMaskPattern)
        cairo_pattern_destroy(m_pMaskPattern);
    m_pMaskPattern = pattern;
}

void CairoDrawSurface::Paint() { cairo_paint(m_pContext); }

void CairoDrawSurface::PaintWithAlpha(double alpha) { cairo_paint_with_alpha(m_pContext, alpha); }

void CairoDrawSurface::PaintWithMask()
{
    if (m_pMaskPattern)
        cairo_mask(m_pContext, m_pMaskPattern);
    else
        cairo_paint(m_pContext);
}

void CairoDrawSurface::StrokePath() { cairo_stroke_preserve(m_pContext); }

void CairoDrawSurface::FillPath() { cairo_fill_preserve(m_pContext); }

void CairoDrawSurface::ClipWithPath() { cairo_clip_preserve(m_pContext); }

void CairoDrawSurface::WriteText(const char* text)
{
    CValidText valid(text);
    cairo_show_text(m_pContext, valid.Get());
}

// Saved states and groups share cairo's one stack; an unmatched restore or pop would put the context
// into an error state for the rest of the paint pass, so those are refused here.
void CairoDrawSurface::SaveState()
{
    cairo_save(m_pContext);
    m_StateStack.push_back(kSavedState);
    m_SavedSourceSpaces.push_back(m_SourceSpace);
}

void CairoDrawSurface::RestoreState()
{
    if (m_StateStack.empty() || m_StateStack.back() != kSavedState)
        return;
    m_StateStack.pop_back();
    cairo_restore(m_pContext);
    m_SourceSpace = m_SavedSourceSpaces.back();
    m_SavedSourceSpaces.pop_back();
}

void CairoDrawSurface::PushGroup()
{
    cairo_push_group(m_pContext);
    m_StateStack.push_back(kGroup);
    m_SavedSourceSpaces.push_back(m_SourceSpace);
}

IDrawPattern* CairoDrawSurface::PopGroup()
{
    if (m_StateStack.empty() || m_StateStack.back() != kGroup)
        return nullptr;
    m_StateStack.pop_back();
    m_SourceSpace = m_SavedSourceSpaces.back();
    m_SavedSourceSpaces.pop_back();
    cairo_pattern_t* pattern = cairo_pop_group(m_pContext);
    if (!pattern)
        return nullptr;
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
    {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return new CairoPattern(this, pattern);
}

void CairoDrawSurface::ShowPage() { cairo_show_page(m_pContext); }

void CairoDrawSurface::Flush()
{
    if (cairo_surface_t* target = cairo_get_target(m_pContext))
        cairo_surface_flush(target);
}

void CairoDrawSurface::MarkDirty()
{
    if (cairo_surface_t* target = cairo_get_target(m_pContext))
        cairo_surface_mark_dirty(target);
}

void CairoDrawSurface::NoteSourceSet()
{
    cairo_get_matrix(m_pContext, &m_SourceSpace.userToDevice);
    m_SourceSpace.known = true;
}

double CairoDrawSurface::GetDeviceFontSize()
{
    cairo_matrix_t font;
    cairo_matrix_t toDevice;
    cairo_get_font_matrix(m_pContext, &font);
    cairo_get_matrix(m_pContext, &toDevice);
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &font, &toDevice);
    const double size = MajorAxis(combined);
    return std::isfinite(size) ? size : 1e300;
}

int64_t CairoDrawSurface::MeasureDrawWork(EDrawCall call, const IDrawPath::SWork* path, const char* text)
{
    // The pixels the clip leaves, in the device.
    cairo_matrix_t userToDevice;
    cairo_get_matrix(m_pContext, &userToDevice);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(m_pContext, &x1, &y1, &x2, &y2);
    SBox area = MapBox(userToDevice, x1, y1, x2, y2);
    const bool bounded = IsBoundedOperator(cairo_get_operator(m_pContext));
    double once = 0;
    if (path)
    {
        once += double(path->segments) + double(path->rows);
        if (bounded || call == EDrawCall::kClip)
            area = Intersect(area, {path->left, path->top, path->right, path->bottom});
    }
    if (call == EDrawCall::kClip)
        return int64_t(std::min(once + Area(area) * kCompositeCost, 4e18));

    if (call == EDrawCall::kText)
    {
        CValidText valid(text);
        // Each glyph is rendered at its size on the device (unless the font's cache has it) and shown.
        const double size = std::min(GetDeviceFontSize(), kFarthest);
        once += CountCharacters(valid.Get()) * (size * size * kGlyphPixelCost + kGlyphCost);
        if (bounded)
        {
            double x = 0;
            double y = 0;
            if (cairo_has_current_point(m_pContext))
                cairo_get_current_point(m_pContext, &x, &y);
            cairo_text_extents_t extents;
            cairo_text_extents(m_pContext, valid.Get(), &extents);
            area = Intersect(area, MapBox(userToDevice, x + extents.x_bearing - 1, y + extents.y_bearing - 1,
                                          x + extents.x_bearing + extents.width + 1,
                                          y + extents.y_bearing + extents.height + 1));
        }
    }

    // The source, in the device space of the transformation it was set in.
    cairo_matrix_t sourceToDevice = m_SourceSpace.userToDevice;
    cairo_matrix_t deviceToSource;
    const bool sourceKnown =
        m_SourceSpace.known && cairo_matrix_invert(&sourceToDevice) == CAIRO_STATUS_SUCCESS;
    cairo_pattern_t* source = cairo_get_source(m_pContext);
    if (sourceKnown)
    {
        cairo_matrix_t patternMatrix;
        cairo_pattern_get_matrix(source, &patternMatrix);
        cairo_matrix_multiply(&deviceToSource, &sourceToDevice, &patternMatrix);
    }
    const SPatternWork sourceWork = MeasurePattern(source, sourceKnown ? &deviceToSource : nullptr);
    double perPixel = kCompositeCost + sourceWork.perPixel;
    once += sourceWork.perCall;
    if (bounded)
        area = Intersect(area, sourceWork.box);

    // The mask, in the space of the transformation now.
    if (call == EDrawCall::kMask && m_pMaskPattern)
    {
        cairo_matrix_t deviceToUser = userToDevice;
        cairo_matrix_t deviceToMask;
        const bool maskKnown = cairo_matrix_invert(&deviceToUser) == CAIRO_STATUS_SUCCESS;
        if (maskKnown)
        {
            cairo_matrix_t patternMatrix;
            cairo_pattern_get_matrix(m_pMaskPattern, &patternMatrix);
            cairo_matrix_multiply(&deviceToMask, &deviceToUser, &patternMatrix);
        }
        const SPatternWork maskWork = MeasurePattern(m_pMaskPattern, maskKnown ? &deviceToMask : nullptr);
        perPixel += maskWork.perPixel * kMaskFactor;
        once += maskWork.perCall;
        if (bounded)
            area = Intersect(area, maskWork.box);
    }
    return int64_t(std::min(once + Area(area) * perPixel, 4e18));
}

void CairoDrawSurface::SetAntialias(int32_t antialias)
{
    if (IsInRange(antialias, CAIRO_ANTIALIAS_DEFAULT, CAIRO_ANTIALIAS_BEST))
        cairo_set_antialias(m_pContext, cairo_antialias_t(antialias));
}

void CairoDrawSurface::SetOperator(int32_t op)
{
    if (IsInRange(op, CAIRO_OPERATOR_CLEAR, CAIRO_OPERATOR_HSL_LUMINOSITY))
        cairo_set_operator(m_pContext, cairo_operator_t(op));
}

void CairoDrawSurface::SetFillRule(int32_t fillRule)
{
    if (IsInRange(fillRule, CAIRO_FILL_RULE_WINDING, CAIRO_FILL_RULE_EVEN_ODD))
        cairo_set_fill_rule(m_pContext, cairo_fill_rule_t(fillRule));
}

void CairoDrawSurface::SetTolerance(double tolerance) { cairo_set_tolerance(m_pContext, tolerance); }

void CairoDrawSurface::SetLineWidth(double width) { cairo_set_line_width(m_pContext, width); }

void CairoDrawSurface::SetLineCap(int32_t lineCap)
{
    if (IsInRange(lineCap, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE))
        cairo_set_line_cap(m_pContext, cairo_line_cap_t(lineCap));
}

void CairoDrawSurface::SetLineJoin(int32_t lineJoin)
{
    if (IsInRange(lineJoin, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_BEVEL))
        cairo_set_line_join(m_pContext, cairo_line_join_t(lineJoin));
}

void CairoDrawSurface::SetDash(const double* dashes, int32_t count, double offset)
{
    if (count < 0 || (count > 0 && !dashes))
        return;
    cairo_set_dash(m_pContext, dashes, count, offset);
}

void CairoDrawSurface::Translate(double x, double y) { cairo_translate(m_pContext, x, y); }

void CairoDrawSurface::Scale(double sx, double sy) { cairo_scale(m_pContext, sx, sy); }

void CairoDrawSurface::Rotate(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (!(a >= 0.0))
        a += 360.0;
    if (a == 0.0 || std::isnan(a))
        return;
    cairo_matrix_t matrix;
    if (a == 90.0)
        cairo_matrix_init(&matrix, 0, 1, -1, 0, 0, 0);
    else if (a == 180.0)
        cairo_matrix_init(&matrix, -1, 0, 0, -1, 0, 0);
    else if (a == 270.0)
        cairo_matrix_init(&matrix, 0, -1, 1, 0, 0, 0);
    else
        cairo_matrix_init_rotate(&matrix, a * kDegreesToRadians);
    cairo_transform(m_pContext, &matrix);
}

IDrawPattern* CairoDrawSurface::NewRGB(double r, double g, double b)
{
    cairo_pattern_t* pattern = cairo_pattern_create_rgb(r, g, b);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
    {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return new CairoPattern(this, pattern);
}

IDrawPattern* CairoDrawSurface::NewRGBA(double r, double g, double b, double a)
{
    cairo_pattern_t* pattern = cairo_pattern_create_rgba(r, g, b, a);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
    {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return new CairoPattern(this, pattern);
}

IDrawPattern* CairoDrawSurface::NewBitmapPattern(const IBitmap* bitmap, double x, double y)
{
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap, cairo_get_target(m_pContext));
    if (!surface)
        return nullptr;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_surface_destroy(surface);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
    {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, -x, -y);
    cairo_pattern_set_matrix(pattern, &matrix);
    return new CairoPattern(this, pattern);
}

IGradientDrawPattern* CairoDrawSurface::NewLinearGradient(double x0, double y0, double x1, double y1)
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
    {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return new CairoGradientPattern(this, pattern);
}

IGradientDrawPattern* CairoDrawSurface::NewRadialGradient(double cx0, double cy0, double radius0, double cx1,
                                                          double cy1, double radius1)
{
    cairo_pattern_t* pattern = cairo_pattern_create_radial(cx0, cy0, radius0, cx1, cy1, radius1);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
    {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return new CairoGradientPattern(this, pattern);
}

void CairoDrawSurface::GetTextExtents(const char* text, int32_t mode, double& x, double& y, double& width,
                                      double& height)
{
    CValidText valid(text);
    cairo_text_extents_t extents;
    cairo_text_extents(m_pContext, valid.Get(), &extents);
    const double left = extents.x_bearing < 0 ? extents.x_bearing : 0.0;
    x = left;
    y = extents.y_bearing;
    width = extents.x_advance - left;
    height = extents.height;
    if (mode == 1)
    {
        cairo_font_extents_t fontExtents;
        cairo_scaled_font_extents(cairo_get_scaled_font(m_pContext), &fontExtents);
        y = -fontExtents.ascent;
        height = fontExtents.ascent + fontExtents.descent;
    }
}

void CairoDrawSurface::GetTextSize(const char* text, int32_t mode, double& width, double& height)
{
    double x = 0.0;
    double y = 0.0;
    GetTextExtents(text, mode, x, y, width, height);
}

void CairoDrawSurface::SelectFontFace(const char* family, int32_t slant, int32_t weight)
{
    cairo_select_font_face(m_pContext, family ? family : "",
                           IsInRange(slant, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_SLANT_OBLIQUE)
                               ? cairo_font_slant_t(slant)
                               : CAIRO_FONT_SLANT_NORMAL,
                           weight == CAIRO_FONT_WEIGHT_BOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

void CairoDrawSurface::SetFontSize(double size) { cairo_set_font_size(m_pContext, size); }

void CairoDrawSurface::SetNativeFont(TNativeFont font)
{
    if (!font)
    {
        cairo_set_font_face(m_pContext, nullptr);
        return;
    }
    CFontDescription description;
    ReadFontDescription(font, description);
    ApplyFont(font, description);
}

void CairoDrawSurface::SetFont(const IFont* font)
{
    if (!font)
    {
        SetNativeFont(nullptr);
        return;
    }
    ApplyFont(font->GetNativeFont(), font->GetDescription());
}

void CairoDrawSurface::ApplyFont(TNativeFont font, const IFontDescription& description)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(m_pContext, options);
    switch (description.GetQuality())
    {
    case 0:
    case 2:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
        break;
    case 1:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        break;
    case 3:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        break;
    default:
        break;
    }
    cairo_set_font_options(m_pContext, options);
    cairo_font_options_destroy(options);
    if (!font)
    {
        SelectFontFace(description.GetFaceName(), description.IsItalic() ? 1 : 0,
                       description.GetWeight() > 400 ? 1 : 0);
        return;
    }
    cairo_font_face_t* face = CreateCairoFontFace(font);
    if (!face)
        return;
    cairo_set_font_face(m_pContext, face);
    cairo_font_face_destroy(face);
    SetFontSize(GetContextFontSize(font, nullptr));
}

void CairoDrawSurface::GetClipExtents(double& x, double& y, double& width, double& height)
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    cairo_clip_extents(m_pContext, &x1, &y1, &x2, &y2);
    x = x1;
    y = y1;
    width = x2 - x1;
    height = y2 - y1;
}

bool CairoDrawSurface::IsInClip(double x, double y) { return cairo_in_clip(m_pContext, x, y) != 0; }

// ---- CAdaptedCairoSurface

CAdaptedCairoSurface::~CAdaptedCairoSurface() { ReleaseNativeContext(); }

TNativeContext CAdaptedCairoSurface::ReleaseNativeContext()
{
    TNativeContext context = m_pNativeContext;
    DropContext();
    m_pNativeContext = nullptr;
    return context;
}

}  // namespace Tarsk::Graphics

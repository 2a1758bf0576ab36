/*
 * Shows how a curve changes over time as a scrolling colour map. On a timer tick the drawer
 * samples the curve along its x axis, turns the values into colours and writes them as one time
 * slot of a bitmap used as a ring buffer; slots that fell due since the last sample are
 * interpolated. Draw copies the ring to the surface in two pieces, so that the newest slot lies at
 * the right or bottom edge. Resize runs before both and keeps bitmap, stored values and
 * m_CurrentColumn in step. A "column" is a row of the bitmap when the orientation is vertical.
 */
#include "widgets/GUICurveOverTimeColorMap.h"

#include <algorithm>
#include <cmath>

#include "gui/graphics/DrawSurface.h"
#include "widgets/ColorMapImage.h"

namespace Tarsk::DataModel::GUIWidgets
{

using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::Graphics::CRGBColor;

namespace
{

// The tick only paces the work: how many columns are written follows from the clock, so a late
// tick fills more of them.
constexpr int32_t kTickPeriodMs = 50;

// Markup sets the size, the sample rate and the positions count: the image stays bounded per axis.
int32_t BoundedCount(double count, int32_t length)
{
    return LimitAxisCount(count, GetAxisWorkLimit(length));
}

bool SameColor(const CRGBColor& a, const CRGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

CGUICurveOverTimeColorMapDrawer::CGUICurveOverTimeColorMapDrawer(Controls::CCurveViewer& viewer,
                                                                 const Tarsk::System::IHostClock* pClock)
    : m_Viewer(viewer),
      m_ZoomForwarder(this, &CGUICurveOverTimeColorMapDrawer::OnChanged),
      m_RedrawForwarder(this, &CGUICurveOverTimeColorMapDrawer::OnRedrawRequest),
      m_Clock(pClock)
{
    // The colour setters return early when the colour is unchanged, so the range has to be given
    // the initial colours here.
    m_ColorRange.SetStartColor(m_LowColor);
    m_ColorRange.SetEndColor(m_HighColor);
    GetRedrawEvent().AddListener(m_RedrawForwarder);
    m_Viewer.GetZoomChangedEvent()->AddListener(m_ZoomForwarder);
    Restart();
}

CGUICurveOverTimeColorMapDrawer::~CGUICurveOverTimeColorMapDrawer()
{
    // Both forwarders point at this object and must be off the events before it goes. The viewer
    // is held by reference, so it must still exist here.
    GetRedrawEvent().RemoveAllListeners(&m_RedrawForwarder);
    m_Viewer.GetZoomChangedEvent()->RemoveAllListeners(&m_ZoomForwarder);
}

bool CGUICurveOverTimeColorMapDrawer::SetOpacity(double opacity)
{
    // No redraw is requested: the value is used by the next Draw.
    m_Opacity = opacity;
    return true;
}

void CGUICurveOverTimeColorMapDrawer::SetLowColor(const CRGBColor& color)
{
    if (SameColor(color, m_LowColor))
        return;
    // The bitmap stores pixels, not values, so columns already written keep the old colour until
    // the ring comes round to them again.
    m_LowColor = color;
    m_ColorRange.SetStartColor(color);
}

void CGUICurveOverTimeColorMapDrawer::SetHighColor(const CRGBColor& color)
{
    if (SameColor(color, m_HighColor))
        return;
    m_HighColor = color;
    m_ColorRange.SetEndColor(color);
}

void CGUICurveOverTimeColorMapDrawer::SetSampleRate(float rate)
{
    // The next Resize, called by OnTick and Draw, turns a new rate into a new bitmap size and
    // carries the old picture over.
    if (rate != m_SampleRate)
        m_SampleRate = rate;
}

void CGUICurveOverTimeColorMapDrawer::SetAntiAlias(bool antiAlias)
{
    if (antiAlias != m_bAntiAlias)
        m_bAntiAlias = antiAlias;
}

void CGUICurveOverTimeColorMapDrawer::SetOrientation(int32_t orientation)
{
    if (orientation == m_Orientation)
        return;
    m_Orientation = orientation;
    // The time axis changes from columns to rows or back, so neither the picture nor the current
    // column means anything in the new orientation.
    Restart();
    Redraw();
}

void CGUICurveOverTimeColorMapDrawer::SetDuration(int32_t ms)
{
    if (ms == m_Duration)
        return;
    m_Duration = ms;
    // The drawn columns and m_ConsumedMs were measured with the old duration, so the picture
    // starts over.
    Restart();
    Redraw();
}

void CGUICurveOverTimeColorMapDrawer::SetPaused(bool paused)
{
    if (paused == !m_bRunning)
        return;
    m_bRunning = !paused;
    if (m_bRunning)
    {
        // Ticks did nothing during the pause, but the clock is not stopped by it. Starting over
        // keeps the paused time from being counted as columns due.
        Restart();
        Redraw();
    }
}

double CGUICurveOverTimeColorMapDrawer::GetXExtraPixels() const
{
    return GetExtraPixels(GetSize().width, m_Viewer.GetXConfig().GetZoom());
}

double CGUICurveOverTimeColorMapDrawer::GetYExtraPixels() const
{
    return GetExtraPixels(GetSize().height, m_Viewer.GetYConfig().GetZoom());
}

void CGUICurveOverTimeColorMapDrawer::Restart()
{
    if (m_pImage)
        m_pImage->Clear();
    for (auto& pair : m_Values)
        pair = {0.0, 0.0};
    m_Toggle = 0;
    // The consumed time is compared with the clock's elapsed time in Update, so the two must be
    // reset together. A current column of -1 means that nothing is sampled yet, and Draw then
    // paints nothing.
    m_ConsumedMs = 0;
    m_CurrentColumn = -1;
    m_Clock.Start();
}

void CGUICurveOverTimeColorMapDrawer::Resize()
{
    const bool bVertical = m_Orientation == kVertical;
    const C2DSize size = GetSize();
    const int32_t timeLength = bVertical ? size.height : size.width;
    const int32_t curveLength = bVertical ? size.width : size.height;

    // Along the time axis the pixels times the sample rate; along the curve axis the same, or the
    // curve's positions when its x axis has some.
    const int32_t timeSlots = BoundedCount(float(timeLength) * m_SampleRate, timeLength);
    int32_t targetPositions = BoundedCount(float(curveLength) * m_SampleRate, curveLength);
    int32_t requestPositions = targetPositions;
    const Controls::IParamViewerConfig& config = m_Viewer.GetXConfig();
    const double visible = config.GetVisiblePositionsCount();
    if (visible != -1)
    {
        targetPositions = BoundedCount(visible + 0.5, curveLength);
        requestPositions = BoundedCount(config.GetEffectivePositionsCount(), curveLength);
    }
    // The target is the part of the bitmap in use, the request is the size allocated. They can
    // differ only along the curve axis, when the viewer has a positions count and shows fewer
    // positions than it has in effect.
    const C2DSize target =
        bVertical ? C2DSize(targetPositions, timeSlots) : C2DSize(timeSlots, targetPositions);
    const C2DSize request =
        bVertical ? C2DSize(requestPositions, timeSlots) : C2DSize(timeSlots, requestPositions);

    const C2DSize old = m_pImage ? m_pImage->GetSize() : C2DSize(0, 0);
    // The request is compared with the last request, not with the bitmap, so a bitmap that got no
    // pixels is not made anew on every tick.
    if (!m_pImage || m_RequestedSize != request)
    {
        m_RequestedSize = request;
        auto pImage = std::make_unique<Tarsk::Graphics::CDIBBitmap>(request, 32);
        if (m_pImage && old.width > 0 && old.height > 0 && pImage->GetPixels())
        {
            std::unique_ptr<Tarsk::Graphics::IDrawSurface> surface(pImage->CreateDrawSurface());
            if (surface)
            {
                // The old picture is stretched over the new bitmap, so the history survives a
                // change of size.
                DrawColorMapImage(*surface, *m_pImage, C2DRectangle(0, 0, old.width, old.height),
                                  C2DRectangle(0, 0, request.width, request.height), 1.0);
                surface->Flush();
            }
        }
        const int32_t oldTime = bVertical ? old.height : old.width;
        const int32_t newTime = bVertical ? request.height : request.width;
        // The seam of the ring moves with the stretched picture: newest column 50 of 200 becomes
        // 100 of 400. The product is taken in 64 bits so that it cannot overflow.
        if (oldTime >= 1)
            m_CurrentColumn = int32_t(int64_t(newTime) * m_CurrentColumn / oldTime);
        // The new bitmap must be in place before the branch below, because Restart clears m_pImage
        // when there were no old values.
        m_pImage = std::move(pImage);

        const std::vector<std::pair<double, double>> oldValues = m_Values;
        const size_t n = oldValues.size();
        const size_t count = size_t(requestPositions);
        // Pairs added here start with both slots at 0; only the newest slot is resampled below.
        m_Values.resize(count, {0.0, 0.0});
        if (n > 0)
        {
            for (size_t k = 0; k < count; ++k)
            {
                // Going from 4 values to 8, k = 3 gives q = 1.5, halfway between old values 1 and
                // 2. For k = 7, q is 3.5 and the neighbour at index 4 is clamped to the last
                // value.
                const double q = double(k) * double(n) / double(count);
                const size_t a = size_t(q);
                const double f = q - double(a);
                // The next Update flips m_Toggle, overwrites the other slot and interpolates from
                // this one, so this is the one that has to follow the new count.
                auto newest = [&](size_t index)
                {
                    const auto& pair = oldValues[std::min(index, n - 1)];
                    return m_Toggle ? pair.second : pair.first;
                };
                const double value = newest(a) + (newest(a + 1) - newest(a)) * f;
                (m_Toggle ? m_Values[k].second : m_Values[k].first) = value;
            }
        }
        else
            Restart();
    }
    // The part in use can change while the bitmap stays, for instance when only the visible
    // positions count changes.
    if (m_ImageSize != target)
        m_ImageSize = target;
}

// Writes one pixel without checking bounds: Update limits slot and position to the bitmap. In the
// horizontal layout position 0 is the bottom row, so with 100 positions it goes to row 99; in the
// vertical layout it is the leftmost pixel.
void CGUICurveOverTimeColorMapDrawer::WriteSample(int32_t slot, int32_t position, int32_t positions,
                                                  double value)
{
    CRGBColor color;
    m_ColorRange.GetColor(value, color);
    // Opaque alpha sits in the top byte, then red, green and blue: 255, 128, 0 gives 0xFFFF8000.
    const uint32_t pixel =
        0xFF000000u | uint32_t(color.red) << 16 | uint32_t(color.green) << 8 | uint32_t(color.blue);
    uint8_t* pixels = static_cast<uint8_t*>(m_pImage->GetPixels());
    // The stride counts bytes, so the row is found on the byte pointer before the cast to pixels.
    const int32_t stride = m_pImage->GetStride();
    if (m_Orientation == kVertical)
        reinterpret_cast<uint32_t*>(pixels + int64_t(slot) * stride)[position] = pixel;
    else
        reinterpret_cast<uint32_t*>(pixels + int64_t(positions - 1 - position) * stride)[slot] = pixel;
}

void CGUICurveOverTimeColorMapDrawer::Update()
{
    const bool bVertical = m_Orientation == kVertical;
    const C2DSize bitmap = m_pImage->GetSize();
    // The part in use never reaches beyond the bitmap or the stored values.
    const int32_t slots = std::min(bVertical ? m_ImageSize.height : m_ImageSize.width,
                                   bVertical ? bitmap.height : bitmap.width);
    const int32_t positions = std::min<int32_t>(std::min(bVertical ? m_ImageSize.width : m_ImageSize.height,
                                                         bVertical ? bitmap.width : bitmap.height),
                                                int32_t(m_Values.size()));
    // The sampling below divides by positions - 1, and a ring of one slot has no next column to
    // move to.
    if (slots < 2 || positions < 2)
        return;

    if (m_CurrentColumn < 0)
        m_CurrentColumn = 0;
    const int64_t m = m_CurrentColumn % slots;
    // With a duration of 1000 ms and 200 slots a column lasts 5 ms. After 53 ms due is 11.1, so 11
    // columns are written and 55 ms consumed; the 2 ms taken too early are made up at the next
    // tick, so rounding does not add up to a drift.
    const double due = (m_Clock.GetElapsedMilliseconds() - m_ConsumedMs) / m_Duration * slots + 0.5;
    // After an enlargement of the time axis the consumed time may lie ahead: nothing is due then.
    if (!(due >= 1))
        return;
    const int64_t n = due >= 1e15 ? int64_t(1e15) : int64_t(due);
    m_ConsumedMs += double(n * int64_t(m_Duration)) / slots;
    const int64_t end = m + n;
    const int32_t newest = int32_t(end % slots);
    if (newest == m)
        return;

    // Flipping first makes the last newest sample the older one, which the interpolation below
    // starts from.
    m_Toggle ^= 1;
    for (int32_t j = 0; j < positions; ++j)
    {
        // The positions are spread over 0 to 1 with both ends included: j = 0 asks for 0, the last
        // one for 1.
        const double v = m_Viewer.GetYPosition(true, double(j) / (positions - 1));
        (m_Toggle ? m_Values[j].second : m_Values[j].first) = v;
        WriteSample(newest, j, positions, v);
    }
    // Skipped columns are interpolated between the two stored samples; when more than a whole turn is
    // due, only the last turn can still be seen.
    for (int64_t k = std::max<int64_t>(m + 1, end - slots); k < end; ++k)
    {
        // With 10 slots, m = 8 and n = 4, end is 12: k runs over 9, 10 and 11, which are slots 9,
        // 0 and 1 with t = 0.25, 0.5 and 0.75, and the new sample is in slot 2.
        const double t = double(k - m) / double(end - m);
        const int32_t slot = int32_t(k % slots);
        for (int32_t j = 0; j < positions; ++j)
        {
            const double older = m_Toggle ? m_Values[j].first : m_Values[j].second;
            const double latest = m_Toggle ? m_Values[j].second : m_Values[j].first;
            WriteSample(slot, j, positions, older + (latest - older) * t);
        }
    }
    m_CurrentColumn = newest;
}

void CGUICurveOverTimeColorMapDrawer::OnTick()
{
    if (!m_bRunning || !IsDrawable())
        return;
    Resize();
    // Update uses the bitmap and divides by m_Duration without checking either, so these cases
    // must be turned away here.
    if (m_ImageSize.width < 2 || m_ImageSize.height < 2 || m_Duration < 1 || !m_pImage ||
        !m_pImage->GetPixels())
        return;
    Update();
    Redraw(C2DRectangle(Tarsk::Core::C2DPoint(0, 0), GetSize()));
}

void CGUICurveOverTimeColorMapDrawer::Draw(Tarsk::Graphics::IDrawSurface& surface)
{
    if (!IsDrawable())
        return;
    // The size or the zoom may have changed since the last tick, and while paused no tick calls
    // Resize.
    Resize();
    if (m_CurrentColumn < 0 || !m_pImage || !m_pImage->GetPixels())
        return;
    const bool bVertical = m_Orientation == kVertical;
    const C2DSize size = GetSize();
    const C2DSize bitmap = m_pImage->GetSize();
    const int32_t slots = std::min(bVertical ? m_ImageSize.height : m_ImageSize.width,
                                   bVertical ? bitmap.height : bitmap.width);
    const int32_t positions = std::min(bVertical ? m_ImageSize.width : m_ImageSize.height,
                                       bVertical ? bitmap.width : bitmap.height);
    if (positions < 1 || slots < 1)
        return;
    // The part in use may have become shorter than the column index.
    const int32_t m = std::min(m_CurrentColumn, slots - 1);
    // The ring buffer in two blits: the columns up to the newest end at the right (bottom) edge, the
    // older ones fill the space before them.
    if (bVertical)
    {
        const int32_t h = int32_t((m + 1) * (double(size.height) / slots) + 0.5);
        DrawColorMapImage(surface, *m_pImage, C2DRectangle(0, 0, positions, m + 1),
                          C2DRectangle(0, size.height - h, size.width, h), m_Opacity);
        if (slots - m >= 2)
            DrawColorMapImage(surface, *m_pImage, C2DRectangle(0, m + 1, positions, slots - m - 1),
                              C2DRectangle(0, 0, size.width, size.height - h), m_Opacity);
    }
    else
    {
        // With a width of 400, 200 slots and m = 49, w is 100: columns 0 to 49 fill the right 100
        // pixels and columns 50 to 199 the left 300. Both pieces use the same edge, size.width -
        // w, so rounding leaves no gap between them.
        const int32_t w = int32_t((m + 1) * (double(size.width) / slots) + 0.5);
        DrawColorMapImage(surface, *m_pImage, C2DRectangle(0, 0, m + 1, positions),
                          C2DRectangle(size.width - w, 0, w, size.height), m_Opacity);
        // When the newest column is the last slot, the first piece already covers everything and
        // no older part remains.
        if (slots - m >= 2)
            DrawColorMapImage(surface, *m_pImage, C2DRectangle(m + 1, 0, slots - m - 1, positions),
                              C2DRectangle(0, 0, size.width - w, size.height), m_Opacity);
    }
}

CGUICurveOverTimeColorMap::CGUICurveOverTimeColorMap(Tarsk::System::ITimerProvider& timerProvider,
                                                     const IConstCaptureCurve* pCurve,
                                                     const Tarsk::System::IHostClock* pClock)
    : m_Viewer(pCurve),
      m_Drawer(m_Viewer, pClock),
      m_TimerProvider(timerProvider),
      m_TickCommand(&m_Drawer, &CGUICurveOverTimeColorMapDrawer::OnTick)
{
    SetAcceptsMouse(false);
    ConnectGraphics();
    m_TimerProvider.AddTimer(kTickPeriodMs, &m_TickCommand);
    m_TickPeriod = kTickPeriodMs;
}

CGUICurveOverTimeColorMap::~CGUICurveOverTimeColorMap()
{
    DisconnectGraphics();
    // The timer's command points at m_Drawer, so it must be removed before the members are
    // destroyed. The timer provider has to outlive this widget.
    m_TimerProvider.RemoveTimer(&m_TickCommand, false);
}

}  // namespace Tarsk::DataModel::GUIWidgets

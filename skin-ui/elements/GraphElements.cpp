// Scales, grids, curve graphs and colour maps. Every element follows the same frame: the text style, the
// widget on the model's placeholder object, its own settings, the size ("width" and "height", -1 leaves
// the dimension to the layout) and the common creation step, not mouse-sensitive by default.

#include "skin-ui/elements/GraphElements.h"

#include <string>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/CurveViewerAttributes.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/GraphExposure.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "skin-ui/elements/TextElements.h"
#include "core/MessageLog.h"
#include "datamodel/ParamValueToText.h"
#include "gui/graphics/Color.h"
#include "widgets/ColorScale.h"
#include "widgets/CurveGraph.h"
#include "widgets/GUICurveOverTimeColorMap.h"
#include "widgets/GUIRuler.h"
#include "widgets/GUISurfaceColorMap.h"
#include "widgets/Grid.h"
#include "widgets/XYCurvesGraph.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using namespace DataModel::GUIWidgets;

namespace
{

// The largest int32_t, 2^31 - 1, which a double holds exactly. It leaves the counts and pixel
// numbers exposed below practically unbounded.
constexpr double kGraphCountMax = 2147483647.0;
// The null at the end means that the values have no texts of their own, unlike the "Off;On" of the
// anti-alias setting.
constexpr SGraphExposureInfo kExtraPixelsInfo{DataModel::Objects::kParamTypeInteger, 0.0, kGraphCountMax,
                                              nullptr};
constexpr SGraphExposureInfo kGraphCountInfo{DataModel::Objects::kParamTypeInteger, 0.0, kGraphCountMax,
                                             nullptr};
// The texts go by value: 0 is "Off" and 1 is "On".
constexpr SGraphExposureInfo kAntiAliasInfo{DataModel::Objects::kParamTypeBoolean, 0.0, 1.0, "Off;On"};

bool GraphAttributeEquals(const IConstNamedAttributes& attributes, const char* name, const char* text)
{
    return Containers::AttributeEquals(attributes, name, text);
}

int32_t GraphReadInt(const IConstNamedAttributes& attributes, const char* name, int32_t defaultValue)
{
    return Containers::GetIntAttribute(attributes, name, defaultValue);
}

// The attribute reader works on packed colours, so the default is packed on the way in and the
// result unpacked on the way out.
Graphics::CRGBColor GraphReadColor(const IConstNamedAttributes& attributes, const char* name,
                                   const Graphics::CRGBColor& defaultColor)
{
    return Graphics::CRGBColor::FromPacked(
        Containers::GetColorAttribute(attributes, name, defaultColor.ToPacked()));
}

// Depends on the handler's current text style. The elements push their own style first, so that
// colours defaulting to the text colour take it into account.
Graphics::CRGBColor GraphTextColor(CSkinUIElementsHandler& handler)
{
    return Graphics::CRGBColor::FromPacked(handler.GetCurrentTextColor());
}

// None when the handler has no skin data; the placeholder readers below pass that on as null
// instead of failing.
ISkinModel* GraphModelOf(CSkinUIElementsHandler& handler)
{
    ISkinUI* skinData = handler.GetSkinData();
    return skinData ? skinData->GetModel() : nullptr;
}

const DataModel::IConstCaptureParam* GraphMissingParam(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = GraphModelOf(handler);
    return model ? model->GetMissingParam() : nullptr;
}

// Points to the information that the placeholder parameter hands out by reference; nothing is
// copied and the caller does not own it.
const IConstParamInfo* GraphMissingParamInfo(CSkinUIElementsHandler& handler)
{
    const DataModel::IConstCaptureParam* param = GraphMissingParam(handler);
    return param ? &param->GetInfo() : nullptr;
}

const DataModel::IConstCaptureCurve* GraphMissingCurve(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = GraphModelOf(handler);
    return model ? model->GetMissingCurve() : nullptr;
}

const DataModel::IConstCaptureSurface* GraphMissingSurface(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = GraphModelOf(handler);
    return model ? model->GetMissingSurface() : nullptr;
}

// The curve and surface viewers connect to read-only objects through an interface of their own: the
// connector carries the handler's binding over to them. The skin data keeps it until it is cleared,
// after the release commands have run.
template <class TKind, class TTarget>
class TGraphConstConnector : public Core::TIConnect<TKind>, public ISharedObjectReference
{
public:
    // Keeps only a reference to the viewer, which is part of a widget, so the viewer must still
    // exist whenever Connect is called.
    explicit TGraphConstConnector(TTarget& target) : m_target(target) {}
    void Connect(TKind& object) override { m_target.Connect(object); }

private:
    TTarget& m_target;
};

// Lets a curve viewer follow the curve named by the element. The prefix tells apart several curves
// of one element: XY_CURVES_GRAPH binds one viewer with "x_" and the other with "y_".
void BindCurveViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CCurveViewer& viewer,
                     const IConstNamedAttributes& attributes, const char* prefix = "")
{
    ISkinUI* skinData = handler.GetSkinData();
    // Without skin data nobody would keep the connector, so none is made and the viewer stays on
    // the object it was constructed with.
    if (!skinData)
        return;
    auto* connector =
        new TGraphConstConnector<DataModel::IConstCaptureCurve, DataModel::Controls::CCurveViewer>(viewer);
    // Handed over before the binding, so the connector already has its keeper when the handler
    // starts to use it.
    skinData->AddSharedObject(connector);
    handler.BindCurve(connector, attributes, prefix);
}

// The surface counterpart of BindCurveViewer. It takes no prefix, as the element that uses it
// shows a single surface.
void BindSurfaceViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CSurfaceViewer& viewer,
                       const IConstNamedAttributes& attributes)
{
    ISkinUI* skinData = handler.GetSkinData();
    if (!skinData)
        return;
    auto* connector =
        new TGraphConstConnector<DataModel::IConstCaptureSurface, DataModel::Controls::CSurfaceViewer>(
            viewer);
    skinData->AddSharedObject(connector);
    handler.BindSurface(connector, attributes);
}

// "width" and "height" replace the components of the start size; the widget takes the result and goes
// through the common creation step. A dimension not given follows the layout, unless fixed.
bool CreateGraphWidget(CSkinUIElementsHandler& handler, GUI::CLightWidget* widget,
                       const IConstNamedAttributes& attributes, Core::C2DSize size, bool heightFollows = true)
{
    // -1 stands for "not given". With a start size of 120 x 18 and width="200" the widget gets 200
    // x 18; the width is then fixed, and the height follows the layout if heightFollows allows it.
    const int32_t width = GraphReadInt(attributes, "width", -1);
    const int32_t height = GraphReadInt(attributes, "height", -1);
    if (width != -1)
        size.width = width;
    if (height != -1)
        size.height = height;
    // The widget and the creation step get the same size, so both start from the same numbers.
    widget->SetSize(size);
    // A dimension follows the layout only while its attribute is absent. With heightFollows false
    // the height stays as passed even though "height" is missing.
    return handler.CreateLightWidget(widget, attributes, false, size, width == -1,
                                     heightFollows && height == -1, true, true);
}

template <class TObject>
using TGraphConstDouble = DataModel::TConstCaptureValueWrapper<TObject, IConstParamInfo, CParamInfo, double>;
template <class TObject, class TValue>
using TGraphReadWrite = DataModel::TCaptureValueWrapper<TObject, IConstParamInfo, CParamInfo, TValue, TValue>;

// The size that "width" and "height" give (0 where not given), set on the widget before settings that
// depend on it are read.
Core::C2DSize ReadGraphSize(GUI::CLightWidget& widget, const IConstNamedAttributes& attributes)
{
    // Starts at 0 x 0, so width="300" alone gives 300 x 0. CreateGraphWidget later reads the same
    // attributes again and arrives at the same size, which makes it harmless to pass this result
    // on to it.
    Core::C2DSize size(0, 0);
    if (const int32_t width = GraphReadInt(attributes, "width", -1); width != -1)
        size.width = width;
    if (const int32_t height = GraphReadInt(attributes, "height", -1); height != -1)
        size.height = height;
    widget.SetSize(size);
    return size;
}

// A setting of a drawer that the skin may read and write through its getter and setter; its current value
// is the default.
template <class TObject, class TValue>
bool ExposeGraphAccessor(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes,
                         const char* suffix, const SGraphExposureInfo& info, TObject& object,
                         TValue (TObject::*get)() const, void (TObject::*set)(TValue))
{
    // The getter runs right here, so the element's attributes must have been applied to the object
    // before the exposure. With positions_count="512" the default becomes 512.0. The lambda copies
    // the two member pointers but refers to the object, which has to outlive the wrapper.
    return ExposeGraphSetting(handler, attributes, suffix, info, double((object.*get)()), [&object, get, set] {
        return new TGraphReadWrite<TObject, TValue>(&object, get, set, nullptr, nullptr, nullptr);
    });
}

// The two read-only extra-pixel exposures of a drawer, announced by its change event.
template <class TDrawer>
bool ExposeExtraPixels(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes,
                       TDrawer& drawer)
{
    // Reads the current pixel counts as defaults, so a drawer whose counts depend on its size must
    // have been given that size before this call.
    bool ok =
        ExposeGraphSetting(handler, attributes, "x_extra_pixels", kExtraPixelsInfo, drawer.GetXExtraPixels(),
                           [&drawer] {
                               return new TGraphConstDouble<TDrawer>(&drawer, &TDrawer::GetXExtraPixels,
                                                                     &drawer.GetChangedEvent());
                           });
    // Called before the AND is evaluated, so the y exposure is attempted even when the x exposure
    // failed.
    ok = ExposeGraphSetting(handler, attributes, "y_extra_pixels", kExtraPixelsInfo, drawer.GetYExtraPixels(),
                            [&drawer] {
                                return new TGraphConstDouble<TDrawer>(&drawer, &TDrawer::GetYExtraPixels,
                                                                      &drawer.GetChangedEvent());
                            }) &&
         ok;
    return ok;
}

// Colours and pen styles of grid lines; every colour defaults to the current text colour, the
// subdivisions to the line colour.
void ReadGridLines(CSkinUIElementsHandler& handler, CGridGraphics& grid,
                   const IConstNamedAttributes& attributes)
{
    // Taken once for both the origin and the lines, so a grid without colour attributes is drawn
    // wholly in the current text colour.
    const Graphics::CRGBColor text = GraphTextColor(handler);
    grid.SetOriginColor(GraphReadColor(attributes, "origin_color", text));
    grid.SetOriginPenStyle(ReadPenStyle(attributes, "origin_pen_style"));
    // Kept in a variable because it is also the default of the subdivisions. With only "color"
    // given, lines and subdivisions take that colour while the origin keeps the text colour.
    const Graphics::CRGBColor line = GraphReadColor(attributes, "color", text);
    grid.SetColor(line);
    grid.SetPenStyle(ReadPenStyle(attributes, "pen_style"));
    grid.SetSubdivColor(GraphReadColor(attributes, "subdiv_color", line));
    grid.SetSubdivPenStyle(ReadPenStyle(attributes, "subdiv_pen_style"));
    // Without the attribute the count is 0. The counts are set here so that GRID, which exposes
    // them afterwards, finds the element's values as defaults.
    grid.SetXSubdivCount(GraphReadInt(attributes, "x_subdiv_count", 0));
    grid.SetYSubdivCount(GraphReadInt(attributes, "y_subdiv_count", 0));
}

// ---------------------------------------------------------------------------------------------------
// Scales and grids

bool OpenRulerElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // Pushed before anything else, since the label colour and the font further down are read from
    // the handler's current style.
    handler.PushTextStyle(attributes, false);
    auto* ruler = new CGUIRuler(GraphMissingParam(handler));
    CGUIRulerGraphics& graphics = ruler->GetRulerGraphics();
    handler.BindParamInfo(&ruler->GetConfig(), attributes);
    // A failure here does not stop the element: the widget is still set up and created, and the
    // result is only joined in at the end.
    const bool ok = ReadViewerConfigAttributes(handler, ruler->GetConfig(), attributes);
    handler.GetModelBuilder().ReadValueFormatAttributes(graphics.GetTextViewer().GetConverter(), attributes);
    Graphics::CTextDrawer& labels = graphics.GetTextDrawer();
    // Applies the alignment given by the element. The branches below then fill in a default only
    // where the matching attribute is absent.
    ReadTextDrawerAttributes(handler, labels, attributes);
    graphics.SetColor(GraphReadColor(attributes, "color", GraphTextColor(handler)));
    // The common margin serves as the default for the one of the orientation. With margin="4" and
    // v_margin="6" a vertical ruler uses 6, and a horizontal one without "h_margin" uses 4.
    const int32_t margin = GraphReadInt(attributes, "margin", 0);
    if (GraphAttributeEquals(attributes, "orientation", "vertical"))
    {
        graphics.SetOrientation(CGUIRulerGraphics::kVertical);
        // Labels of a vertical scale are right-aligned unless the element says otherwise. Testing
        // for the attribute, and not for the resulting format, keeps an explicit choice intact.
        if (!attributes.GetValue("text_h_align"))
        {
            // The format is copied, changed in one field and set again, so its other settings are
            // kept.
            Graphics::CTextFormat format = labels.GetTextFormat();
            format.hAlign = Graphics::CTextFormat::kRight;
            labels.SetTextFormat(format);
        }
        graphics.SetMargin(GraphReadInt(attributes, "v_margin", margin));
        // Centring concerns the direction along the scale: the vertical alignment for a vertical
        // ruler, the horizontal alignment in the other branch.
        graphics.SetTextCentered(GraphAttributeEquals(attributes, "text_v_align", "center"));
    }
    else
    {
        // The horizontal counterpart: labels start at the top unless the element gives a vertical
        // alignment.
        if (!attributes.GetValue("text_v_align"))
        {
            Graphics::CTextFormat format = labels.GetTextFormat();
            format.vAlign = Graphics::CTextFormat::kTop;
            labels.SetTextFormat(format);
        }
        graphics.SetMargin(GraphReadInt(attributes, "h_margin", margin));
        graphics.SetTextCentered(GraphAttributeEquals(attributes, "text_h_align", "center"));
    }
    // The font has to be set before the height is fitted, because that height comes from the
    // labels. GetSize below then carries the fitted height into the creation step.
    graphics.SetFont(&handler.GetCurrentFont().font);
    graphics.FitHeightToText();
    // The height is the labels': the cell never follows the content in height.
    return CreateGraphWidget(handler, ruler, attributes, graphics.GetSize(), false) && ok;
}

bool OpenColorScaleElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    // Built on the placeholder's parameter information and not on a parameter, since a colour
    // scale shows a range and no value.
    auto* scale = new CGUIColorScaleViewer(GraphMissingParamInfo(handler));
    handler.BindParamInfo(&scale->GetConfig(), attributes);
    const bool ok = ReadViewerConfigAttributes(handler, scale->GetConfig(), attributes);
    CColorScaleGraphics& graphics = scale->GetColorScaleGraphics();
    // Without colour attributes the scale runs from black to white, the same defaults as those of
    // the colour maps.
    graphics.SetLowColor(GraphReadColor(attributes, "low_color", Graphics::CRGBColor(0, 0, 0)));
    graphics.SetHighColor(GraphReadColor(attributes, "high_color", Graphics::CRGBColor(255, 255, 255)));
    // Any other text leaves the orientation that the drawer started with.
    if (GraphAttributeEquals(attributes, "orientation", "vertical"))
        graphics.SetOrientation(CColorScaleGraphics::kVertical);
    // The scale has no size of its own to offer, so it starts at 0 x 0 and each missing dimension
    // is left to the layout.
    return CreateGraphWidget(handler, scale, attributes, Core::C2DSize(0, 0)) && ok;
}

// Each axis is optional. One without its parameter information keeps the placeholder and has its
// lines switched off, so a grid can show lines for x, for y or for both.
bool OpenGridElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    // One placeholder serves both axes until either is bound to its own information.
    const IConstParamInfo* missing = GraphMissingParamInfo(handler);
    auto* widget = new CGUIGrid(missing, missing);
    CGridGraphics& grid = widget->GetGridGraphics();
    // Only the presence of the attribute counts here, not whether the identifier leads to an
    // object.
    const bool x = attributes.GetValue("x_param_info_id") != nullptr;
    const bool y = attributes.GetValue("y_param_info_id") != nullptr;
    // The readers' results do not decide the element's.
    if (x)
    {
        // The prefix restricts both calls to the attributes of this axis, so the y settings cannot
        // reach the x configuration.
        handler.BindParamInfo(&widget->GetXConfig(), attributes, "x_");
        ReadViewerConfigAttributes(handler, widget->GetXConfig(), attributes, "x_");
    }
    else
        grid.SetShowXLines(false);
    if (y)
    {
        handler.BindParamInfo(&widget->GetYConfig(), attributes, "y_");
        ReadViewerConfigAttributes(handler, widget->GetYConfig(), attributes, "y_");
    }
    else
        grid.SetShowYLines(false);
    // Not an error: the warning is logged, the widget is still created and the element's result
    // stays unaffected.
    if (!x && !y)
        if (Core::IMessageLog* log = handler.GetMessageLog())
        {
            // The name may be missing, either with the parser or by itself. The fallback matters
            // because a std::string must not be built from a null pointer.
            const char* element =
                handler.GetParser() ? handler.GetParser()->GetCurrentElementName() : nullptr;
            const std::string text = std::string(element ? element : "GRID") +
                                     ", not connected to any parameter information (x or y)";
            log->AddMessage(Core::IMessageLog::kWarning, text.c_str(), 0);
        }
    // Has to come before the exposures, which take the drawer's current subdivision counts as
    // their defaults.
    ReadGridLines(handler, grid, attributes);
    bool ok = ExposeExtraPixels(handler, attributes, grid);
    // The counts can be written by the skin as well as read, unlike the extra pixels. Each call
    // precedes its AND, so one failed exposure does not suppress the next.
    ok = ExposeGraphAccessor(handler, attributes, "x_subdiv_count", kGraphCountInfo, grid,
                             &CGridGraphics::GetXSubdivCount, &CGridGraphics::SetXSubdivCount) &&
         ok;
    ok = ExposeGraphAccessor(handler, attributes, "y_subdiv_count", kGraphCountInfo, grid,
                             &CGridGraphics::GetYSubdivCount, &CGridGraphics::SetYSubdivCount) &&
         ok;
    return CreateGraphWidget(handler, widget, attributes, Core::C2DSize(0, 0)) && ok;
}

// Draws the same kind of grid as GRID, but takes both axes from a curve. Here the result of the
// configuration readers does count, and the subdivision counts are read without being exposed.
bool OpenCurveGridElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* widget = new CGUICurveGridViewer(GraphMissingCurve(handler));
    // The binding works on the viewer inside the widget, while the widget itself was constructed
    // with the placeholder curve.
    BindCurveViewer(handler, widget->GetCurveViewer(), attributes);
    bool ok = ReadCurveViewerAttributes(handler, widget->GetCurveViewer(), attributes);
    ReadGridLines(handler, widget->GetGridGraphics(), attributes);
    ok = ExposeExtraPixels(handler, attributes, widget->GetGridGraphics()) && ok;
    return CreateGraphWidget(handler, widget, attributes, Core::C2DSize(0, 0)) && ok;
}

// CURVE_XSCALE and CURVE_YSCALE: the x scale's margin is "h_margin", the y scale's "v_margin"; the
// drawer's orientation stays, the curve viewer's comes from "orientation".
template <class TRuler>
bool OpenCurveScale(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, bool xScale)
{
    // Pushed first, as the scale's default colour and its font both come from the current style.
    handler.PushTextStyle(attributes, false);
    auto* ruler = new TRuler(GraphMissingCurve(handler));
    BindCurveViewer(handler, ruler->GetViewer(), attributes);
    const bool ok = ReadCurveViewerAttributes(handler, ruler->GetViewer(), attributes);
    CGUIRulerGraphics& graphics = ruler->GetRulerGraphics();
    // The number format belongs to the converter of the drawer's text viewer, so it is read there
    // and not from the curve's configuration.
    handler.GetModelBuilder().ReadValueFormatAttributes(graphics.GetTextViewer().GetConverter(), attributes);
    graphics.SetColor(GraphReadColor(attributes, "color", GraphTextColor(handler)));
    if (xScale)
    {
        // There is no common "margin" to fall back on as in RULER: without "h_margin" the margin
        // is 0.
        graphics.SetMargin(GraphReadInt(attributes, "h_margin", 0));
        graphics.SetTextCentered(GraphAttributeEquals(attributes, "text_h_align", "center"));
    }
    else
    {
        graphics.SetMargin(GraphReadInt(attributes, "v_margin", 0));
        graphics.SetTextCentered(GraphAttributeEquals(attributes, "text_v_align", "center"));
    }
    // Unlike RULER, the height is not fitted to the labels here; the scale starts at 0 x 0 and may
    // follow the layout in both dimensions.
    graphics.SetFont(&handler.GetCurrentFont().font);
    return CreateGraphWidget(handler, ruler, attributes, Core::C2DSize(0, 0)) && ok;
}

// The flag must agree with the ruler class, because it alone decides which margin and alignment
// attributes are read.
bool OpenCurveXScaleElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenCurveScale<CGUIXCurveRuler>(handler, attributes, true);
}

bool OpenCurveYScaleElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenCurveScale<CGUIYCurveRuler>(handler, attributes, false);
}

// ---------------------------------------------------------------------------------------------------
// Curve graphs

bool OpenCurveGraphElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* widget = new CGUICurveViewer(GraphMissingCurve(handler));
    BindCurveViewer(handler, widget->GetCurveViewer(), attributes);
    // The result is kept while the rest of the element is still read, so a failed axis setting
    // leaves the graph's look intact.
    bool ok = ReadCurveViewerAttributes(handler, widget->GetCurveViewer(), attributes);
    CCurveGraphics& graphics = widget->GetCurveGraphics();
    graphics.SetColor(GraphReadColor(attributes, "color", GraphTextColor(handler)));
    graphics.SetPenStyle(ReadPenStyle(attributes, "pen_style"));
    // Tested in turn, with the plain curve as the last resort: a missing or unknown style draws a
    // curve.
    graphics.SetGraphStyle(
        GraphAttributeEquals(attributes, "graph_style", "bargraph") ? CCurveGraphics::kBarGraph
        : GraphAttributeEquals(attributes, "graph_style", "filled") ? CCurveGraphics::kFilled
                                                                    : CCurveGraphics::kCurve);
    // On by default: only the text "false" turns it off.
    graphics.SetAntiAlias(!GraphAttributeEquals(attributes, "anti_alias", "false"));
    // Read as a double and narrowed to the float that the drawer takes; 1.0 applies without the
    // attribute.
    graphics.SetSampleRate(float(Containers::GetDoubleAttribute(attributes, "sample_rate", 1.0)));
    graphics.SetLineWidth(float(Containers::GetDoubleAttribute(attributes, "line_width", 1.0)));
    // The extra pixels depend on the size: the widget takes it before they are read.
    const Core::C2DSize size = ReadGraphSize(*widget, attributes);
    ok = ExposeExtraPixels(handler, attributes, graphics) && ok;
    // Comes after the attribute was applied, so anti_alias="false" makes 0.0, the "Off" entry, the
    // default of the exposure.
    ok = ExposeGraphAccessor(handler, attributes, "anti_alias", kAntiAliasInfo, graphics,
                             &CCurveGraphics::GetAntiAlias, &CCurveGraphics::SetAntiAlias) &&
         ok;
    return CreateGraphWidget(handler, widget, attributes, size) && ok;
}

bool OpenXYCurvesGraphElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    const DataModel::IConstCaptureCurve* missing = GraphMissingCurve(handler);
    // The two viewers share the placeholder until each is bound, and either can be bound without
    // the other.
    auto* widget = new CXYCurvesViewer(missing, missing);
    // The curves are bound under "x_" and "y_", but their viewer settings below use "x_curve." and
    // "y_curve.". The longer prefixes keep the two apart: the x axis of the first curve is read
    // under "x_curve.x_" and that of the second under "y_curve.x_".
    BindCurveViewer(handler, widget->GetXCurveViewer(), attributes, "x_");
    BindCurveViewer(handler, widget->GetYCurveViewer(), attributes, "y_");
    // The "orientation" attribute has no prefix, so orientation="vertical" turns both viewers.
    // Their exposures do carry the prefix and stay separate settings.
    bool ok = ReadCurveViewerAttributes(handler, widget->GetXCurveViewer(), attributes, "x_curve.");
    ok = ReadCurveViewerAttributes(handler, widget->GetYCurveViewer(), attributes, "y_curve.") && ok;
    CXYCurvesGraphics& graphics = widget->GetXYCurvesGraphics();
    graphics.SetColor(GraphReadColor(attributes, "color", GraphTextColor(handler)));
    graphics.SetPenStyle(ReadPenStyle(attributes, "pen_style"));
    // Here the default is dots, in contrast to CURVE_GRAPH: only "curve" joins the positions.
    graphics.SetGraphStyle(GraphAttributeEquals(attributes, "graph_style", "curve")
                               ? CXYCurvesGraphics::kCurve
                               : CXYCurvesGraphics::kDots);
    graphics.SetAntiAlias(!GraphAttributeEquals(attributes, "anti_alias", "false"));
    // Set before its exposure below, so a graph without the attribute offers 1024 as the default
    // there.
    graphics.SetPositionsCount(GraphReadInt(attributes, "positions_count", 1024));
    // The widget gets its size before the extra pixels are read, for the same reason as in
    // CURVE_GRAPH.
    const Core::C2DSize size = ReadGraphSize(*widget, attributes);
    using CGraphics = CXYCurvesGraphics;
    ok = ExposeExtraPixels(handler, attributes, graphics) && ok;
    ok = ExposeGraphAccessor(handler, attributes, "anti_alias", kAntiAliasInfo, graphics, &CGraphics::IsAntiAlias,
                             &CGraphics::SetAntiAlias) &&
         ok;
    // The style is exposed as its number, converted to a double, with one text for each value of
    // the range. The default is the style just read from the element.
    ok = ExposeGraphAccessor(handler, attributes, "graph_style",
                             {DataModel::Objects::kParamTypeInteger, 0.0, 1.0, "Dots;Curve"}, graphics,
                             &CGraphics::GetGraphStyle, &CGraphics::SetGraphStyle) &&
         ok;
    ok = ExposeGraphAccessor(handler, attributes, "positions_count", kGraphCountInfo, graphics,
                             &CGraphics::GetPositionsCount, &CGraphics::SetPositionsCount) &&
         ok;
    return CreateGraphWidget(handler, widget, attributes, size) && ok;
}

// ---------------------------------------------------------------------------------------------------
// Colour maps

// The settings both maps share, in the order they are read.
template <class TDrawer>
void ReadColorMapLook(TDrawer& drawer, const IConstNamedAttributes& attributes)
{
    // A template, because the two drawers only need to offer setters of the same names and no
    // common base class.
    drawer.SetLowColor(GraphReadColor(attributes, "low_color", Graphics::CRGBColor(0, 0, 0)));
    drawer.SetHighColor(GraphReadColor(attributes, "high_color", Graphics::CRGBColor(255, 255, 255)));
    drawer.SetAntiAlias(!GraphAttributeEquals(attributes, "anti_alias", "false"));
    // Called only for "vertical", so a missing or different text keeps the drawer's own starting
    // orientation.
    if (GraphAttributeEquals(attributes, "orientation", "vertical"))
        drawer.SetOrientation(1);
}

bool OpenCurveOverTimeColorMapElement(CSkinUIElementsHandler& handler,
                                      const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    ISkinModel* model = GraphModelOf(handler);
    // None as well when there is no model, so the check below covers both cases.
    System::ITimerProvider* timers = model ? model->GetTimerProvider() : nullptr;
    if (!timers)
    {
        // Nothing would refresh the map: leave a placeholder so that the close stays balanced.
        if (Core::IMessageLog* log = handler.GetMessageLog())
            log->AddMessage(Core::IMessageLog::kError,
                            "CURVE_OVER_TIME_COLOR_MAP, the skin has no timer for its refresh", 0);
        // The text style has already been pushed; this adds the widget item and an empty layout
        // cell. The generic close is registered for this element whether or not the open
        // succeeded.
        handler.PushCurrentWidgetItem();
        handler.PlaceLayoutCell(nullptr, attributes);
        return false;
    }
    // The map takes the provider by reference, which is why it is constructed only after the null
    // check.
    auto* map = new CGUICurveOverTimeColorMap(*timers, GraphMissingCurve(handler));
    BindCurveViewer(handler, map->GetViewer(), attributes);
    // The time runs along the map: the curve's x axis is read under "y_", its values under "z_".
    bool ok = ReadViewerConfigAttributes(handler, map->GetViewer().GetXConfig(), attributes, "y_");
    // Two direct calls stand in for ReadCurveViewerAttributes, since the prefixes do not match the
    // curve's own axis names. The curve viewer's orientation is not read either; "orientation"
    // turns the drawer instead.
    ok = ReadViewerConfigAttributes(handler, map->GetViewer().GetYConfig(), attributes, "z_") && ok;
    CGUICurveOverTimeColorMapDrawer& drawer = map->GetDrawer();
    ReadColorMapLook(drawer, attributes);
    // In milliseconds: without the attribute the map covers 5 seconds.
    drawer.SetDuration(GraphReadInt(attributes, "duration_ms", 5000));
    // Only "true" pauses the map; otherwise the drawer keeps its initial state. The exposure below
    // picks up the outcome, so paused="true" gives the default 1.0, the text "paused".
    if (GraphAttributeEquals(attributes, "paused", "true"))
        drawer.SetPaused(true);
    drawer.SetSampleRate(float(Containers::GetDoubleAttribute(attributes, "sample_rate", 1.0)));
    // Must precede the extra-pixel exposures, whose defaults are read from the drawer at once.
    const Core::C2DSize size = ReadGraphSize(*map, attributes);
    ok = ExposeExtraPixels(handler, attributes, drawer) && ok;
    using CDrawer = CGUICurveOverTimeColorMapDrawer;
    ok = ExposeGraphAccessor(handler, attributes, "paused",
                             {DataModel::Objects::kParamTypeBoolean, 0.0, 1.0, "running;paused"}, drawer,
                             &CDrawer::IsPaused, &CDrawer::SetPaused) &&
         ok;
    return CreateGraphWidget(handler, map, attributes, size) && ok;
}

// Works without a timer, unlike the map over time: its third dimension comes from the surface
// itself. It exposes only the extra pixels.
bool OpenSurfaceColorMapElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* map = new CGUISurfaceColorMap(GraphMissingSurface(handler));
    BindSurfaceViewer(handler, map->GetViewer(), attributes);
    bool ok = ReadSurfaceAxisConfigs(handler, map->GetViewer(), attributes);
    CGUISurfaceColorMapDrawer& drawer = map->GetDrawer();
    // The drawer takes its orientation here, because the reader of the three axis configurations
    // does not handle it.
    ReadColorMapLook(drawer, attributes);
    drawer.SetSampleRate(float(Containers::GetDoubleAttribute(attributes, "sample_rate", 1.0)));
    const Core::C2DSize size = ReadGraphSize(*map, attributes);
    ok = ExposeExtraPixels(handler, attributes, drawer) && ok;
    return CreateGraphWidget(handler, map, attributes, size) && ok;
}

}  // namespace

// The result is the position in the list plus one: "dash_dot" stands at index 2 and gives 3. A
// missing or unknown name gives 0.
int32_t ReadPenStyle(const IConstNamedAttributes& attributes, const char* name)
{
    // The order of the names decides the returned numbers, and the loop's limit of 4 has to match
    // the length of the list.
    static const char* const kStyles[] = {"dash", "dot", "dash_dot", "dash_dot_dot"};
    for (int32_t i = 0; i < 4; ++i)
        if (GraphAttributeEquals(attributes, name, kStyles[i]))
            return i + 1;
    return 0;
}

// Every element here ends with the generic close, so an open function must leave the handler's
// stacks as that close expects them, also on its failure path.
void RegisterGraphElements(CSkinUIElementsHandler& handler)
{
    static const SElementEntry kElements[] = {
        {"RULER", &OpenRulerElement, SElementEntry::kGenericClose},
        {"COLOR_SCALE", &OpenColorScaleElement, SElementEntry::kGenericClose},
        {"GRID", &OpenGridElement, SElementEntry::kGenericClose},
        {"CURVE_GRID", &OpenCurveGridElement, SElementEntry::kGenericClose},
        {"CURVE_XSCALE", &OpenCurveXScaleElement, SElementEntry::kGenericClose},
        {"CURVE_YSCALE", &OpenCurveYScaleElement, SElementEntry::kGenericClose},
        {"CURVE_GRAPH", &OpenCurveGraphElement, SElementEntry::kGenericClose},
        {"XY_CURVES_GRAPH", &OpenXYCurvesGraphElement, SElementEntry::kGenericClose},
        {"CURVE_OVER_TIME_COLOR_MAP", &OpenCurveOverTimeColorMapElement, SElementEntry::kGenericClose},
        {"SURFACE_COLORMAP_2DPLOT", &OpenSurfaceColorMapElement, SElementEntry::kGenericClose},
    };
    // The array overload takes the number of entries from the table's type, so a new element needs
    // only its own row.
    RegisterElementTable(handler, kElements);
}

}  // namespace Tarsk::AppEngine

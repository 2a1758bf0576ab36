// The 3-D objects and their viewer: change notification through visible objects only, and what the
// data objects draw, counted in OpenGL's feedback mode with the viewer's own context.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "gui/opengl/3DDataObjects.h"
#include "gui/opengl/3DObjects.h"
#include "math/Function.h"
#include "math/TBinaryFunction.h"
#include "tests/gui/OpenGLTestSupport.h"
#include "tests/gui/WidgetTestSupport.h"

using Tarsk::Core::C2DPoint;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::OpenGL;
using namespace Tarsk::DataModel;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CCaptureSurface;
using namespace Tarsk::DataModel::GUIWidgets;
using namespace WidgetTest;

namespace
{

// (x + y) / 2, counting its evaluations in a counter shared by its clones.
class CCountingFunction : public Tarsk::Math::IBinaryFunction
{
public:
    // The counter belongs to the caller and must outlive this function and its clones, which all
    // write to it.
    explicit CCountingFunction(int64_t* pCount) : m_pCount(pCount) {}
    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "{counting}"; }
    double Evaluate(double x, double y) const override
    {
        ++*m_pCount;
        return (x + y) * 0.5;
    }
    IBinaryFunction* Clone() const override { return new CCountingFunction(m_pCount); }

private:
    int64_t* m_pCount;
};

// Counts notifications of an event.
class CEventCount
{
public:
    // The event's owner must outlive this object, because the destructor goes back to the event to
    // take its counter off again.
    explicit CEventCount(Tarsk::Core::IEventProvider* pEvent) : m_pEvent(pEvent) { m_pEvent->AddListener(m_Counter); }
    ~CEventCount() { m_pEvent->RemoveAllListeners(&m_Counter); }
    int32_t Count() const { return m_Counter.count; }

private:
    Tarsk::Core::IEventProvider* m_pEvent;
    CCounter m_Counter;
};

// A leaf that records its draws.
class CRecordingObject : public C3DObjectBase
{
public:
    void DrawObject() override { ++draws; }
    int32_t draws = 0;
};

// Numbers of primitives that OpenGL reported for a frame. After an overflow they stay 0, so
// bOverflow tells a frame that did not fit from an empty one.
struct SPrimitives
{
    int32_t points = 0;
    int32_t lines = 0;
    int32_t polygons = 0;
    bool bOverflow = false;
};

void SetAxis(Objects::IParamInfo& info, double min, double max, double def)
{
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(def);
}

// Shows a 200 by 200 viewer with an empty composite as its scene. Tests add objects to the
// composite and count what a frame of it draws.
class Object3DOnScreen : public WidgetOnScreen
{
protected:
    void SetUp() override
    {
        OpenGLTest::KeepGLDriverLoaded();
        WidgetOnScreen::SetUp();
        // A failed assertion in the base SetUp returns only from that function, so it has to be
        // checked here before the window is used.
        if (HasFatalFailure())
            return;
        m_pRoot = MakeRoot({0, 0, 300, 200});
        m_pComposite = new C3DCompositeObject;
        m_pViewer = Keep(new CGUI3DObjectViewer(m_pComposite));
        m_pViewer->SetPosition(C2DPoint(0, 0));
        m_pViewer->SetSize({200, 200});
        ASSERT_TRUE(m_pViewer->Create(m_pRoot));
        ASSERT_TRUE(m_pViewer->HasContext());
        // The unit cube of axis positions well inside the view.
        m_pViewer->SetTranslationZ(-5);
        // Moves axis positions from 0..1 to -0.5..0.5 around the origin. Feedback mode reports
        // only what survives clipping, so anything outside the view would make the exact counts
        // fall short.
        m_pComposite->SetPosition(-0.5f, -0.5f, -0.5f);
    }

    // Draws a frame of the viewer in feedback mode with its own context; pAfter draws more with the state
    // the scene left.
    SPrimitives Feedback(void (*pAfter)() = nullptr)
    {
        SPrimitives result;
        // Room for about 8.4 million values. A whole quad takes 2 + 4 * 7 = 30 of them, so a
        // surface of 127 * 127 quads needs about 484,000.
        std::vector<GLfloat> buffer(8 * 1024 * 1024);
        if (!m_pViewer->MakeCurrent())
        {
            ADD_FAILURE() << "no context";
            return result;
        }
        // The buffer has to be set before feedback mode is entered. GL_3D_COLOR gives seven values
        // for each vertex, which the parser below counts on.
        glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        m_pViewer->Render();
        if (pAfter)
            pAfter();
        // Leaving feedback mode returns how many values were written, or a negative number if the
        // buffer was too small.
        const GLint size = glRenderMode(GL_RENDER);
        // A draw style leaves its polygon mode behind in the context. Without this reset, the
        // quads of a later frame would still come back as lines or points.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        m_pViewer->ClearCurrent();
        if (size < 0)
        {
            result.bOverflow = true;
            return result;
        }
        const int vertex = 7;  // x, y, z and RGBA
        // Tokens differ in length, so each branch moves the index itself: 15 values for a line, 30
        // for a polygon with four corners. A wrong step would read coordinates as tokens.
        for (GLint i = 0; i < size;)
        {
            const auto token = GLint(buffer[size_t(i)]);
            if (token == GL_POINT_TOKEN)
            {
                ++result.points;
                i += 1 + vertex;
            }
            else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            {
                ++result.lines;
                i += 1 + 2 * vertex;
            }
            else if (token == GL_POLYGON_TOKEN)
            {
                ++result.polygons;
                // A polygon carries its number of corners right after the token, and its size
                // follows from that.
                i += 2 + GLint(buffer[size_t(i) + 1]) * vertex;
            }
            else if (token == GL_PASS_THROUGH_TOKEN)
                i += 2;
            else
                i += 1 + vertex;  // bitmap and pixel tokens: one vertex
        }
        return result;
    }

    // Polygons that one quad in the middle of the view turns into.
    int32_t PolygonsPerQuad()
    {
        // OpenGL may report a quad whole or split into triangles, so the number is measured and
        // not assumed. The scene is hidden meanwhile, which leaves the one quad as the only thing
        // drawn.
        m_pComposite->SetVisible(false);
        const SPrimitives one = Feedback([] {
            glBegin(GL_QUADS);
            glVertex3f(-0.2f, -0.2f, -3);
            glVertex3f(0.2f, -0.2f, -3);
            glVertex3f(0.2f, 0.2f, -3);
            glVertex3f(-0.2f, 0.2f, -3);
            glEnd();
        });
        m_pComposite->SetVisible(true);
        return one.polygons;
    }

    // Models outlive the widgets (fixture members go after TearDown): the objects listen to them.
    template <class T>
    T* Hold(T* pModel)
    {
        // The shared pointer to void remembers how to delete the real type, so models of different
        // classes can share one list.
        m_Models.emplace_back(pModel);
        return pModel;
    }

    std::vector<std::shared_ptr<void>> m_Models;
    CIsolationWidget* m_pRoot = nullptr;
    C3DCompositeObject* m_pComposite = nullptr;  // owned by the viewer
    CGUI3DObjectViewer* m_pViewer = nullptr;
};

}  // namespace

TEST(Object3DTree, ChangesReachTheRootOnlyThroughVisibleObjects)
{
    auto* pRoot = new C3DCompositeObject;
    CGUI3DObjectViewer viewer(pRoot);
    auto* pGroup = new C3DCompositeObject;
    auto* pLeaf = new CRecordingObject;
    // Declared after the viewer, so it is destroyed first and can still unregister from the root,
    // which the viewer owns.
    CEventCount rootChanged(pRoot->GetChangedEvent());
    pRoot->AddChild(pGroup);
    pGroup->AddChild(pLeaf);
    EXPECT_EQ(rootChanged.Count(), 2);  // adding notifies, and the group's notice goes up

    pLeaf->SetOpacity(0.5f);
    EXPECT_EQ(rootChanged.Count(), 3);

    // Hiding notifies once; afterwards nothing below the hidden group reaches the root.
    pGroup->SetVisible(false);
    EXPECT_EQ(rootChanged.Count(), 4);
    // Hiding what is already hidden is no change, and the three changes after it happen at or
    // below a hidden group, so the count stays at 4.
    pGroup->SetVisible(false);
    pLeaf->SetOpacity(0.25f);
    pLeaf->SetPosition(1, 2, 3);
    pGroup->SetOpacity(0.1f);
    EXPECT_EQ(rootChanged.Count(), 4);

    // A hidden leaf under a visible group changes nothing either, but its hiding is seen.
    pGroup->SetVisible(true);
    EXPECT_EQ(rootChanged.Count(), 5);
    pLeaf->SetVisible(false);
    EXPECT_EQ(rootChanged.Count(), 6);
    pLeaf->SetOpacity(0.75f);
    EXPECT_EQ(rootChanged.Count(), 6);
    // Showing the leaf and then moving it are two visible changes, which takes the count from 6 to
    // 8.
    pLeaf->SetVisible(true);
    pLeaf->SetPosition(0, 0, 1);
    EXPECT_EQ(rootChanged.Count(), 8);
}

TEST(Object3DTree, SettingTheSameValueAgainNotifiesNothing)
{
    // The models are declared before the objects that listen to them, so they are destroyed after
    // them.
    CCaptureSurface surface(nullptr, 0);
    CCaptureCurve xCurve, yCurve;
    Objects::CParamInfo x, y, z;
    C3DColorSurface colorSurface(&surface);
    C3DXYZCurves curves(&xCurve, &yCurve);
    C3DGrid grid(&x, &y, &z);

    // Each case names a setter and the event it must raise. The setter runs twice with the same
    // value: the first call has to notify once, the second not at all.
    struct SCase
    {
        const char* name;
        Tarsk::Core::IEventProvider* pEvent;
        std::function<void()> set;
    };
    const SCase cases[] = {
        {"opacity", colorSurface.GetChangedEvent(), [&] { colorSurface.SetOpacity(0.5f); }},
        {"low colour", colorSurface.GetChangedEvent(), [&] { colorSurface.SetLowColor(10, 20, 30); }},
        {"high colour", colorSurface.GetChangedEvent(), [&] { colorSurface.SetHighColor(200, 100, 0); }},
        {"draw style", colorSurface.GetChangedEvent(), [&] { colorSurface.SetDrawStyle(DrawStyleWireframe); }},
        {"curve colour", curves.GetChangedEvent(), [&] { curves.SetColor(1, 2, 3); }},
        {"positions count", curves.GetChangedEvent(), [&] { curves.SetPositionsCount(64); }},
        {"position", grid.GetChangedEvent(), [&] { grid.SetPosition(0.1f, 0.2f, 0.3f); }},
    };
    for (const SCase& c : cases)
    {
        // A new counter for each case starts at 0, even though several cases share the event of
        // one object.
        CEventCount changed(c.pEvent);
        c.set();
        EXPECT_EQ(changed.Count(), 1) << c.name;
        c.set();
        EXPECT_EQ(changed.Count(), 1) << c.name;
    }
    // The defaults notify nothing either.
    CEventCount changed(colorSurface.GetChangedEvent());
    // These are the values the loop above has already set, so neither call changes anything.
    colorSurface.SetDrawStyle(DrawStyleWireframe);
    colorSurface.SetLowColor(10, 20, 30);
    EXPECT_EQ(colorSurface.GetDrawStyle(), DrawStyleWireframe);
    EXPECT_EQ(curves.GetPositionsCount(), 64);
    EXPECT_EQ(changed.Count(), 0);

    // Model changes arrive through the viewers.
    surface.SetValue(*Tarsk::Math::GetProduct());
    EXPECT_EQ(changed.Count(), 1);
}

TEST_F(Object3DOnScreen, ColorSurfaceEvaluatesEachPositionOncePerPaint)
{
    int64_t evaluations = 0;
    auto* pModel = Hold(new CCaptureSurface(new CCountingFunction(&evaluations), 1));
    for (Objects::IParamInfo* pAxis : {&pModel->GetInfo().GetXInfo(), &pModel->GetInfo().GetYInfo(),
                                       &pModel->GetInfo().GetZInfo()})
        SetAxis(*pAxis, 0, 1, 0);
    auto* pSurface = new C3DColorSurface(pModel);
    const int32_t perQuad = PolygonsPerQuad();
    ASSERT_GE(perQuad, 1);
    m_pComposite->AddChild(pSurface);

    // Cleared right before the frame, so that only evaluations made while drawing are counted.
    evaluations = 0;
    SPrimitives drawn = Feedback();
    ASSERT_FALSE(drawn.bOverflow);
    // Each axis has 128 positions, which makes 16,384 evaluations for 127 * 127 = 16,129 quads.
    // Evaluating at every corner of every quad would take 64,516, so neighbouring quads must share
    // their values.
    EXPECT_EQ(evaluations, 128 * 128);
    EXPECT_EQ(drawn.polygons, 127 * 127 * perQuad);

    // A hidden object is not drawn, and its changes do not reach the viewer.
    CEventCount rootChanged(m_pComposite->GetChangedEvent());
    pSurface->SetVisible(false);
    EXPECT_EQ(rootChanged.Count(), 1);
    // Neither drawing nor changing the hidden surface may have an effect: no evaluations, no
    // polygons, and a root count that stays at the 1 from hiding it.
    evaluations = 0;
    drawn = Feedback();
    EXPECT_EQ(evaluations, 0);
    EXPECT_EQ(drawn.polygons, 0);
    pModel->SetValue(CCountingFunction(&evaluations));
    pSurface->SetHighColor(255, 0, 0);
    EXPECT_EQ(rootChanged.Count(), 1);
    // Hiding an object in the scene leaves the viewer itself visible.
    EXPECT_TRUE(m_pViewer->IsVisible());

    // Wireframe quads come back as lines, and the mode holds for a quad drawn after the surface.
    pSurface->SetVisible(true);
    pSurface->SetDrawStyle(DrawStyleWireframe);
    drawn = Feedback([] {
        glBegin(GL_QUADS);
        glVertex3f(-0.2f, -0.2f, -3);
        glVertex3f(0.2f, -0.2f, -3);
        glVertex3f(0.2f, 0.2f, -3);
        glVertex3f(-0.2f, 0.2f, -3);
        glEnd();
    });
    EXPECT_EQ(drawn.polygons, 0);
    // Every quad gives its own four edges, shared ones included: 64,516 lines, and four more from
    // the quad drawn afterwards.
    EXPECT_EQ(drawn.lines, 127 * 127 * 4 + 4);

    pSurface->SetDrawStyle(DrawStylePoints);
    drawn = Feedback();
    EXPECT_EQ(drawn.polygons, 0);
    // One point for each corner of each quad, so a position shared by several quads is counted
    // several times.
    EXPECT_EQ(drawn.points, 127 * 127 * 4);
    // The model lives on until the fixture is destroyed, but the counter is a local variable.
    // Hiding the surface keeps a later paint from counting into it once the test has returned.
    pSurface->SetVisible(false);
}

TEST_F(Object3DOnScreen, GridDrawsTwoLinesPerPositionOfEachAxis)
{
    // The default is given as a fraction of the range, and the last field is the number of lines
    // expected from the whole grid.
    struct SCase
    {
        const char* name;
        uint32_t xType;
        double xMax;
        double def;
        int32_t lines;
    };
    // A continuous axis from 0 to 1 has 11 positions and each position draws two lines, so three
    // such axes give 2 * (11 + 11 + 11) = 66. An integer axis from 0 to 4 has 5 positions, which
    // gives 54 in all. When x has no extent, the grid draws nothing, not even for the other two
    // axes.
    const SCase cases[] = {
        {"continuous axes, default inside", Objects::kParamTypeReal, 1, 0.5, 66},
        // The downward run starts below the start: only the upward one draws.
        {"continuous axes, default at the start", Objects::kParamTypeReal, 1, 0, 66},
        {"five discrete x positions", Objects::kParamTypeInteger, 4, 0, 2 * (5 + 11 + 11)},
        {"a single x position", Objects::kParamTypeInteger, 0, 0, 0},
    };
    for (const SCase& c : cases)
    {
        auto* pX = Hold(new Objects::CParamInfo(c.xType));
        auto* pY = Hold(new Objects::CParamInfo);
        auto* pZ = Hold(new Objects::CParamInfo);
        SetAxis(*pX, 0, c.xMax, c.def * c.xMax);
        SetAxis(*pY, 0, 1, c.def);
        SetAxis(*pZ, 0, 1, c.def);
        auto* pGrid = new C3DGrid(pX, pY, pZ);
        m_pComposite->AddChild(pGrid);
        const SPrimitives drawn = Feedback();
        EXPECT_EQ(drawn.lines, c.lines) << c.name;
        EXPECT_EQ(drawn.polygons, 0) << c.name;
        // The composite keeps every grid added so far, so each one is hidden before the next case
        // is counted.
        pGrid->SetVisible(false);
    }
}

TEST_F(Object3DOnScreen, CurvesDrawSegmentsAndRibbonQuadsFromTwoPositions)
{
    auto* pXCurve = Hold(new CCaptureCurve);
    auto* pYCurve = Hold(new CCaptureCurve);
    for (CCaptureCurve* pCurve : {pXCurve, pYCurve})
    {
        SetAxis(pCurve->GetInfo().GetXInfo(), 0, 1, 0);
        SetAxis(pCurve->GetInfo().GetYInfo(), 0, 1, 0.5);
    }
    auto* pCurves = new C3DXYZCurves(pXCurve, pYCurve);
    const int32_t perQuad = PolygonsPerQuad();
    m_pComposite->AddChild(pCurves);
    struct SCase
    {
        int32_t count;
        int32_t segments;
        int32_t quads;
    };
    // Neighbouring positions are joined by one line and one ribbon quad, so 10 positions give 9 of
    // each and anything below 2, negative counts included, gives none. Two billion is cut to the
    // limit, so that a frame stays bounded.
    const int32_t most = C3DXYZCurves::kMaxDrawnPositions;
    for (const SCase& c : {SCase{2, 1, 1}, SCase{1, 0, 0}, SCase{0, 0, 0}, SCase{-5, 0, 0}, SCase{10, 9, 9},
                           SCase{2000000000, most - 1, most - 1}})
    {
        pCurves->SetPositionsCount(c.count);
        const SPrimitives drawn = Feedback();
        EXPECT_EQ(drawn.lines, c.segments) << c.count;
        // Each ribbon quad may come back as several polygons, hence the measured factor.
        EXPECT_EQ(drawn.polygons, c.quads * perQuad) << c.count;
    }
}

TEST_F(Object3DOnScreen, ViewerShowsTheSurfaceInColour)
{
    auto* pModel = Hold(new CCaptureSurface(Tarsk::Math::GetSum()->Clone(), 1));
    for (Objects::IParamInfo* pAxis : {&pModel->GetInfo().GetXInfo(), &pModel->GetInfo().GetYInfo()})
        SetAxis(*pAxis, 0, 1, 0);
    // The sum of x and y reaches 2 when both are 1, so the value axis has to run to 2 to cover the
    // surface.
    SetAxis(pModel->GetInfo().GetZInfo(), 0, 2, 0);
    auto* pSurface = new C3DColorSurface(pModel);
    pSurface->SetLowColor(0, 0, 255);
    pSurface->SetHighColor(255, 0, 0);
    auto* pX = Hold(new Objects::CParamInfo);
    auto* pY = Hold(new Objects::CParamInfo);
    auto* pZ = Hold(new Objects::CParamInfo);
    for (Objects::CParamInfo* pAxis : {pX, pY, pZ})
        SetAxis(*pAxis, 0, 1, 0);
    m_pComposite->AddChild(pSurface);
    m_pComposite->AddChild(new C3DGrid(pX, pY, pZ));
    m_pViewer->SetRotationX(-30);
    m_pViewer->SetRotationZ(-35);
    m_pViewer->SetTranslationZ(-2.5f);
    ASSERT_TRUE(WaitForPaint(m_pRoot));
    Pump(5);
    ASSERT_TRUE(WaitForPaint(m_pRoot));
    // Makes the server finish the drawing requests sent so far before pixels are read; False keeps
    // the events that have arrived in the queue.
    XSync(m_pDisplay, False);
    SavePicture(m_pDisplay, m_pViewer->GetGLWindow(), "Object3DColorSurface");
    // Something other than the black background shows in the middle.
    const SPixel middle = ReadPixel(m_pDisplay, m_pViewer->GetGLWindow(), 100, 100);
    EXPECT_GT(middle.r + middle.g + middle.b, 0);
}

TEST_F(Object3DOnScreen, HugeAxesFromASkinStayBoundedPerPaint)
{
    // An integer axis of ten million positions: the surface samples it coarser over the whole range.
    int64_t evaluations = 0;
    auto* pModel = Hold(new CCaptureSurface(new CCountingFunction(&evaluations), 1));
    pModel->GetInfo().GetXInfo().SetType(Objects::kParamTypeInteger);
    SetAxis(pModel->GetInfo().GetXInfo(), 0, 1e7, 0);
    SetAxis(pModel->GetInfo().GetYInfo(), 0, 1, 0);
    SetAxis(pModel->GetInfo().GetZInfo(), 0, 1, 0);
    auto* pSurface = new C3DColorSurface(pModel);
    m_pComposite->AddChild(pSurface);
    evaluations = 0;
    Feedback();
    // The integer axis is held to the sampling limit, while the continuous one keeps its usual 128
    // positions.
    EXPECT_EQ(evaluations, int64_t(C3DColorSurface::kMaxSamplesPerAxis) * 128);
    // The next frame is to show the grid alone, and the local counter must not be written to after
    // the test returns.
    pSurface->SetVisible(false);

    // The same axis in a grid: lines at the coarsest step that is still allowed, end to end.
    auto* pX = Hold(new Objects::CParamInfo(Objects::kParamTypeInteger));
    auto* pY = Hold(new Objects::CParamInfo);
    auto* pZ = Hold(new Objects::CParamInfo);
    SetAxis(*pX, 0, 1e7, 0);
    SetAxis(*pY, 0, 1, 0);
    SetAxis(*pZ, 0, 1, 0);
    m_pComposite->AddChild(new C3DGrid(pX, pY, pZ));
    const SPrimitives drawn = Feedback();
    // Checked before the lines, since an overflow would leave their count at 0 and hide the real
    // cause.
    EXPECT_FALSE(drawn.bOverflow);
    // The largest number of divisions has one more position than it has steps. The two continuous
    // axes add 11 positions each, and every position draws two lines.
    EXPECT_EQ(drawn.lines, 2 * (C3DGrid::kMaxDivisions + 1 + 11 + 11));
}

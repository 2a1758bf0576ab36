#pragma once
// Two plain native widgets: a bare container view (the root of the plug-in's editor inside the host's
// view, which keeps the host's view free of our sub-views) and the base of widgets whose drawing and
// input come from their own subclasses.

#include "gui/Widget.h"

namespace Tarsk::GUI
{

class CIsolationWidget : public CWidget
{
public:
    CIsolationWidget() = default;
    // A view of the plain view class under the parent's view; false when the parent has none.
    bool Create(IWidget* pParent) override;
};

class CCustomWidget : public CWidget
{
public:
    explicit CCustomWidget(bool bFlag = false) : m_bFlag(bFlag) {}
    bool Create(IWidget* pParent) override;
    bool GetFlag() const { return m_bFlag; }

private:
    bool m_bFlag;
};

}  // namespace Tarsk::GUI

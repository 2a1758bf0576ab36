#pragma once
// Small cells for layout tests: a leaf of a fixed natural size, and a counter of notifications.

#include "core/Command.h"
#include "gui/layout/GroupLayoutCell.h"

namespace TarskTest
{

// A childless group with automatic sizing off measures as its preset size: the simplest leaf.
inline Tarsk::Layout::CGroupLayoutCell* MakeLeaf(int32_t width, int32_t height)
{
    auto* pLeaf = new Tarsk::Layout::CGroupLayoutCell(width, height, 0, 0, 0, Tarsk::Layout::kHorizontal);
    pLeaf->SetAutoSize(false);
    return pLeaf;
}

class CCountingCommand : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

}  // namespace TarskTest

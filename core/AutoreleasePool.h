#pragma once

namespace Tarsk::System
{

// Scoped pool for temporary native objects around calls that may come from host callbacks. Nothing
// on this platform needs one: the scope stays so that such calls read the same everywhere.
class COSXAutoreleasePool
{
public:
    COSXAutoreleasePool() = default;
    ~COSXAutoreleasePool() = default;

    COSXAutoreleasePool(const COSXAutoreleasePool&) = delete;
    COSXAutoreleasePool& operator=(const COSXAutoreleasePool&) = delete;
};

}  // namespace Tarsk::System

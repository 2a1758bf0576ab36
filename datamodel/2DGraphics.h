#pragma once
// The drawing object as far as the data model knows it: an action descriptor's icon, which the
// descriptor may own and then deletes. The graphics toolkit adds its drawing operations to this
// interface (and includes this header rather than declaring the interface again).

namespace Tarsk::Graphics
{

class I2DGraphics
{
public:
    virtual ~I2DGraphics() {}
};

}  // namespace Tarsk::Graphics

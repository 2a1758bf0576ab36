#pragma once

namespace Tarsk::Core
{

// The binding operation by which a model object is attached to a control or viewer. The object is not
// owned and must outlive the binding.
template <class T>
class TIConnect
{
public:
    virtual void Connect(T& object) = 0;
    virtual ~TIConnect() {}
};

}  // namespace Tarsk::Core

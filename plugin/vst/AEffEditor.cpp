/*
 * Default editor behaviour that answers false to size, open, key, wheel and knob requests.
 */
#include "plugin/vst/AEffEditor.h"

bool AEffEditor::getRect(ERect** rect)
{
    // Overwrites any stale pointer the caller passed in.
    if (rect)
        *rect = nullptr;
    return false;
}

bool AEffEditor::open(void* ptr)
{
    // The window is remembered even though opening reports false.
    m_systemWindow = ptr;
    return false;
}

bool AEffEditor::onKeyDown(VstKeyCode&)
{
    return false;
}

bool AEffEditor::onKeyUp(VstKeyCode&)
{
    return false;
}

bool AEffEditor::onWheel(float)
{
    return false;
}

bool AEffEditor::setKnobMode(VstInt32)
{
    return false;
}

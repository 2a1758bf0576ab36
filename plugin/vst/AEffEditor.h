#pragma once
// The editor of a VST 2.4 effect as the effect's dispatcher sees it: the host asks for its rectangle,
// opens it inside a parent window of its own, idles it and closes it. The defaults here describe an
// editor with nothing to show.

#include "plugin/vst/VSTInterface.h"

class AudioEffect;

class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : m_effect(effect) {}
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;
    virtual ~AEffEditor() = default;

    virtual AudioEffect* getEffect() { return m_effect; }
    // Hands the host a rectangle that stays valid as long as the editor.
    virtual bool getRect(ERect** rect);
    // ptr is the host's parent window (an X11 window id on Linux).
    virtual bool open(void* ptr);
    virtual void close() { m_systemWindow = nullptr; }
    virtual bool isOpen() { return m_systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& keyCode);
    virtual bool onKeyUp(VstKeyCode& keyCode);
    virtual bool onWheel(float distance);
    virtual bool setKnobMode(VstInt32 mode);

protected:
    AudioEffect* m_effect;
    void* m_systemWindow = nullptr;
};

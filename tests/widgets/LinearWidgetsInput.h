/*
 * Supplies fixed input events and a parameter that counts its gestures, so tests can call widget
 * handlers without real input. The event classes return what their constructors were given, with
 * modifiers held as a bit mask. SParam connects two counting commands to its parameter's begin and
 * end capture events for as long as it lives.
 */
#pragma once
// Key, wheel and parameter helpers of the scratch pad, joystick and slider tests.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/CaptureObjects.h"
#include "gui/InputEvents.h"

namespace LinearWidgetsTest
{

class CKeyEvent : public Tarsk::GUI::IKeyEvent, public Tarsk::GUI::Private::CDummyEvent
{
public:
    CKeyEvent(int32_t code, int32_t character = -1, uint32_t modifiers = 0, int32_t repeat = 1)
        : m_Code(code), m_Character(character), m_Modifiers(modifiers), m_Repeat(repeat)
    {
    }
    // The qualified name calls the base's version directly; an unqualified call would resolve to
    // this override and recurse.
    Tarsk::GUI::INativeEvent& GetNativeEvent() const override { return CDummyEvent::GetNativeEvent(); }
    int32_t GetKeyCode() const override { return m_Code; }
    int32_t GetCharacter() const override { return m_Character; }
    // The range check comes first because shifting a 32-bit value by a negative count or by 32 or
    // more is undefined. Mask 2 answers true for index 1 only: 2 >> 1 & 1 is 1.
    bool IsModifierKeyDown(int32_t index) const override { return index >= 0 && index < 32 && (m_Modifiers >> index & 1u); }
    int32_t GetRepeatCount() const override { return m_Repeat; }

private:
    int32_t m_Code, m_Character;
    uint32_t m_Modifiers;
    int32_t m_Repeat;
};

class CWheelEvent : public Tarsk::GUI::IMouseWheelEvent, public Tarsk::GUI::Private::CDummyEvent
{
public:
    explicit CWheelEvent(int32_t delta, uint32_t modifiers = 0) : m_Delta(delta), m_Modifiers(modifiers) {}
    Tarsk::GUI::INativeEvent& GetNativeEvent() const override { return CDummyEvent::GetNativeEvent(); }
    int32_t GetWheelDelta() const override { return m_Delta; }
    // Uses the same bit numbering as CKeyEvent, so one mask works for both kinds of event.
    bool IsModifierKeyDown(int32_t index) const override { return index >= 0 && index < 32 && (m_Modifiers >> index & 1u); }

private:
    int32_t m_Delta;
    uint32_t m_Modifiers;
};

struct SGestureCounter : public Tarsk::Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// A parameter from 0 to 1 with a default, counting its gestures.
struct SParam
{
    explicit SParam(double defaultValue = 0.5, double value = 0.5)
    {
        param.GetInfo().SetMax(1.0);
        param.GetInfo().SetMin(0.0);
        param.GetInfo().SetDefault(defaultValue);
        param.SetValue(value);
        // The counters join last, so nothing done while setting the range and first value reaches
        // them.
        param.GetBeginCaptureEventProvider()->AddListener(begins);
        param.GetEndCaptureEventProvider()->AddListener(ends);
    }
    ~SParam()
    {
        // Both counters are destroyed before the parameter, as they are declared after it, so they
        // must leave its listener lists here, while all three still exist.
        param.GetBeginCaptureEventProvider()->RemoveAllListeners(&begins);
        param.GetEndCaptureEventProvider()->RemoveAllListeners(&ends);
    }
    double Value() const { return param.GetValue(); }

    Tarsk::DataModel::Objects::CCaptureParam param;
    SGestureCounter begins;
    SGestureCounter ends;
};

}  // namespace LinearWidgetsTest

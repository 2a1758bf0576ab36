#pragma once
// A model string whose text, a ";"-separated list of names, becomes the enumeration converter of a
// parameter: the skin model lets a string define the texts of its parameters.

#include "core/Command.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"

namespace Tarsk::DataModel::Objects
{

// The names count from the target's minimum rounded to the nearest integer (halves away from zero). With
// an empty text the fallback converter (when given) serves instead.
//
// The converters are lent to the target without ownership. Disconnect (also run by the tear-down) hands
// the target a copy of whichever converter it still uses, so the target never refers to a converter of a
// builder that is gone; the target itself must outlive the builder or be disconnected from it first.
class CParamTextEnumValueBuilderString : public CCaptureString
{
public:
    // The fallback is taken over as owned and installed on the target at once.
    CParamTextEnumValueBuilderString(IParamInfo* target, IParamValueToText* fallback);
    ~CParamTextEnumValueBuilderString() override;

    void SetCaseSensitive(bool caseSensitive) { m_enumToText.SetCaseSensitive(caseSensitive); }

    // Stores the text, then rebuilds the names and installs the converter on the target.
    void ApplyText(const char* text) override;

    // Stops following the target and forgets it.
    void Disconnect();

    const CEnumToText& GetEnumToText() const { return m_enumToText; }
    IParamInfo* GetTarget() const { return m_target; }

private:
    int32_t TargetFirstValue() const;
    void OnTargetChanged();

    CEnumToText m_enumToText;
    Core::TOwnership<IParamValueToText> m_fallback;
    IParamInfo* m_target;  // not owned, may be null
    Core::TCommand<CParamTextEnumValueBuilderString> m_targetListener;
};

}  // namespace Tarsk::DataModel::Objects

#pragma once
// The "OpenUrl" function of FUNCTION_INVOKE_ACTION: opens the text of a string object with the system's
// default handler (a web browser for a web address).
#include "core/Command.h"
#include "core/Connect.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Disconnect.h"

class COpenUrlFunctionWrapperCommand : public virtual Tarsk::Core::ICommand,
                                       public virtual Tarsk::Core::IDisconnect,
                                       public virtual Tarsk::Core::TIConnect<Tarsk::DataModel::IConstCaptureString>
{
public:
    // The text alone goes to the system's open operation, whose own rule decides what may be opened.
    void Execute() override { Open(); }
    // True when the system reports success; false without a string object.
    bool Open() const;
    void Connect(Tarsk::DataModel::IConstCaptureString& text) override { m_text = &text; }
    void Disconnect() override { m_text = nullptr; }
    const Tarsk::DataModel::IConstCaptureString* GetText() const { return m_text; }

private:
    const Tarsk::DataModel::IConstCaptureString* m_text = nullptr;  // not owned
};

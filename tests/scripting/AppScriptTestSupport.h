/*
 * Fixture pieces for tests of the application script engine. A test adds parameters, strings or
 * its own objects to the model's dictionary under string ids, then builds the script model from
 * that dictionary and runs code against it. Messages reach the log handed to the constructor,
 * where a text search can find them.
 */
#pragma once
// A model of landed capture objects in a dictionary, driven through the application script engine.

#include <memory>
#include <string>

#include "core/Dictionary.h"
#include "core/DynamicObject.h"
#include "core/MemMessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/Collection.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "scripting/ASAppScriptEngine.h"

namespace Tarsk::AppScriptTests
{

// A collection whose count changes as the skin's collections do: the changing event with the new count,
// then the caller's item work, then the changed event.
class CTestCollection : public virtual DataModel::ICollection
{
public:
    int32_t GetCount() const override { return m_count; }
    void SetCount(int32_t count) override
    {
        // Listeners are told the new count while GetCount still gives the old one: going from 2 to
        // 5, they receive 5 and read 2. Setting an equal count also raises both events.
        m_countChanging.Notify(count);
        m_count = count;
        m_countChanged.Notify();
    }
    Core::TIArgEventProvider<int32_t>* GetCountChangingEvent() override { return &m_countChanging; }
    Core::IEventProvider* GetCountChangedEvent() override { return &m_countChanged; }
    bool PreCompile() override { return true; }
    void Disconnect() override {}

    int32_t GetChangingListeners() const { return m_countChanging.GetListenersCount(); }

    Core::TArgEventProvider<int32_t> m_countChanging;
    Core::CEventProvider m_countChanged;
    int32_t m_count = 0;
};

class CTestModel
{
public:
    explicit CTestModel(Core::IMessageLog* log = nullptr) : engine(log) {}
    // Runs before any member is destroyed, so the engine disconnects while the dictionary still
    // exists.
    ~CTestModel() { engine.Disconnect(); }

    DataModel::Objects::CCaptureParam* AddParam(const std::string& id, double value = 0.0,
                                                double min = -1000.0, double max = 1000.0)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMin(min);
        param->GetInfo().SetMax(max);
        param->SetValue(value);
        objects.Add(id.c_str(), builder.CreateParamDynamicObject(param, true), true);
        return param;
    }

    DataModel::Objects::CCaptureString* AddString(const std::string& id, const char* text = "")
    {
        auto* string = new DataModel::Objects::CCaptureString(text);
        objects.Add(id.c_str(), builder.CreateStringDynamicObject(string, true), true);
        return string;
    }

    // The caller keeps ownership and must keep the object alive while the model uses it. The
    // default id follows the pointer's static type, not the object's.
    template <class TInterface>
    void AddBorrowed(const std::string& id, TInterface* object, const char* interfaceId = TInterface::kTypeId)
    {
        auto* dynamicObject = new Runtime::CDynamicObject();
        dynamicObject->AddInterface(new Core::TOwnership<TInterface>(object, false), interfaceId);
        objects.Add(id.c_str(), dynamicObject, true);
    }

    // Add objects first: both passes read the dictionary, and a failed first pass skips the
    // second.
    bool Build() { return engine.PreCompileScriptModel(objects) && engine.BuildScriptModel(objects); }

    // Compiles and runs code once; false when it does not compile.
    bool Run(const std::string& code)
    {
        // The result reports compilation only; an exception while executing still returns true.
        std::unique_ptr<Core::ICommand> command(engine.CreateCommand(code.c_str(), "", nullptr, 0));
        if (!command || !engine.Compile(nullptr))
            return false;
        command->Execute();
        return true;
    }

    // Members are destroyed in reverse order, so this must stay declared before the engine.
    Runtime::CDynamicObjectsDictionary objects;  // outlives the engine's proxies
    DataModel::CModelDynamicObjectBuilder builder;
    AppEngineAngelScript::CASAppScriptEngine engine;
};

inline bool HasMessage(const CoreUtilities::CMemMessageLog& log, const std::string& part)
{
    // Matches case-sensitive substrings in records of every kind.
    for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
        if (std::string(log.GetRecords()[i].text.GetCString()).find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace Tarsk::AppScriptTests

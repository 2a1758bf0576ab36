// The values of skin models as their state files hold them (a global model's values in the preferences
// folder, a skin's values in a state): any document is read or refused. As a state record, what was read
// writes a document that reads back to a record writing the same; read into a model, a parameter stays a
// number within its range, and the model's values written and read into a model of the same objects
// write the same.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ParamValueHelpers.h"
#include "fuzz/FuzzDocuments.h"
#include "fuzz/FuzzSupport.h"
#include "SkinEngine/ModelState.h"
#include "SkinEngine/SkinModel.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;

namespace
{

// A model with a real parameter in [-1, 1], a whole-number parameter from 0 to 4 and a string.
struct CSmallModel
{
    CSmallModel()
    {
        param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMin(-1.0);
        param->GetInfo().SetMax(1.0);
        param->GetInfo().SetDefault(0.0);
        model.ExposeParam("gain", param, nullptr, 1);
        model.ExposeString("name", new DataModel::Objects::CCaptureString, nullptr, 1);
        model.ExposeParam("steps", [] {
            auto* stepped = new DataModel::Objects::CCaptureParam;
            stepped->GetInfo().SetType(DataModel::Objects::kParamTypeInteger);
            stepped->GetInfo().SetMax(4.0);
            return stepped;
        }(), nullptr, 1);
        // Their values make the state, as a skin's persistent objects do.
        for (const char* id : {"gain", "name", "steps"})
            model.AddPersistentObject(id, nullptr, true);
    }

    CoreUtilities::CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    DataModel::Objects::CCaptureParam* param = nullptr;  // owned by the model
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    CModelState record;
    if (!TarskFuzz::ReadDocument(text, size, record))
        return 0;
    const std::string written = TarskFuzz::PrintDocument(record);
    TARSK_FUZZ_CHECK(!written.empty(), "a record writes a document");
    CModelState again;
    TARSK_FUZZ_CHECK(TarskFuzz::ReadDocument(written.data(), written.size(), again), "the document parses");
    TARSK_FUZZ_CHECK(TarskFuzz::PrintDocument(again) == written, "a record written and read writes the same");

    CSmallModel first;
    TarskFuzz::ReadDocument(text, size, first.model);
    const double value = first.param->GetValue();
    TARSK_FUZZ_CHECK(std::isfinite(value) && value >= -1.0 && value <= 1.0, "a parameter stays within its range");
    const std::string values = TarskFuzz::PrintDocument(first.model);
    TARSK_FUZZ_CHECK(!values.empty(), "a model writes its values");
    CSmallModel second;
    TARSK_FUZZ_CHECK(TarskFuzz::ReadDocument(values.data(), values.size(), second.model), "the values parse");
    TARSK_FUZZ_CHECK(TarskFuzz::PrintDocument(second.model) == values, "a model's values written and read write the same");
    return 0;
}

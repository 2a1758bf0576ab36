/*
 * Samples whole curves over time into a ring and evaluates the result as a function of a relative
 * time and an abscissa. SetBufferSize fixes the ring size, AddCurve then stores clones under
 * strictly increasing times, and Evaluate lets SweptRing search the times and blend the two curves
 * around the requested moment. Curves and times are parallel vectors that share one slot number,
 * so they must keep the same size. The curve vector holds plain owning pointers, so curves have to
 * be deleted before their slots go. DeSerialize reads field by field and falls back to Reset when
 * the fields do not fit together.
 */
#include "math/SweptCurvesFunction.h"

#include <cmath>
#include <vector>

#include "core/TypeSerializer.h"
#include "math/Constant.h"
#include "math/SweptRing.h"

namespace Tarsk::Math
{

CSweptCurvesFunction::CSweptCurvesFunction() : m_defaultFunction(new CConstantFunction(0.0)) {}

CSweptCurvesFunction::~CSweptCurvesFunction()
{
    DeleteCurves();
    m_curves.SetSize(0, true);
    m_times.SetSize(0, true);
    delete m_defaultFunction;
}

// Nulls each slot after deleting its curve, so a second pass finds nothing to free. The size,
// index and count stay as they were; SetBufferSize and Reset put those right afterwards.
void CSweptCurvesFunction::DeleteCurves()
{
    for (int32_t slot = 0; slot < m_curves.GetSize(); ++slot)
    {
        delete m_curves[slot];
        m_curves[slot] = nullptr;
    }
}

// The slot is a position in the ring, not an age: once the ring has wrapped, slot 0 can hold a
// newer curve than slot 1. Ownership stays here, and the pointer is good at most until that slot
// is overwritten or the ring is resized.
const IFunction* CSweptCurvesFunction::GetCurve(int32_t slot) const
{
    return slot >= 0 && slot < m_curves.GetSize() ? m_curves[slot] : nullptr;
}

IBinaryFunction* CSweptCurvesFunction::Clone() const
{
    auto* clone = new CSweptCurvesFunction;
    clone->SetDefaultFunction(*m_defaultFunction);
    clone->m_curves.SetSize(m_curves.GetSize(), true);
    for (int32_t slot = 0; slot < m_curves.GetSize(); ++slot)
        clone->m_curves[slot] = m_curves[slot] ? m_curves[slot]->Clone() : nullptr;
    // Index, mask and count are copied unchanged because the clone keeps each curve in the same
    // slot; its next AddCurve continues where this ring stands.
    clone->m_times = m_times;
    clone->m_currentIndex = m_currentIndex;
    clone->m_mask = m_mask;
    clone->m_pointsCount = m_pointsCount;
    clone->m_duration = m_duration;
    clone->m_pointsPerSecond = m_pointsPerSecond;
    return clone;
}

void CSweptCurvesFunction::SetBufferSize(uint32_t count)
{
    const int32_t size = SweptRing::SizeFor(count);
    DeleteCurves();
    m_curves.SetSize(0, true);
    m_times.SetSize(0, true);
    m_curves.SetSize(size, true);
    m_times.SetSize(size, true);
    for (int32_t slot = 0; slot < size; ++slot)
    {
        // AddCurve deletes whatever pointer its slot holds, so every new slot has to start as
        // null.
        m_curves[slot] = nullptr;
        m_times[slot] = 0;
    }
    m_mask = size - 1;
    // -1 marks an empty history: AddCurve then skips the time comparison, and its first step, (-1
    // + 1) & mask, lands on slot 0. The rate of the former history remains, but evaluation does
    // not use it before the second point replaces it.
    m_currentIndex = -1;
    m_pointsCount = 0;
}

bool CSweptCurvesFunction::AddCurve(const IFunction& curve, double time)
{
    const int32_t size = m_curves.GetSize();
    // A ring without slots is the state after construction and after Reset, and it lasts until
    // SetBufferSize or a read supplies one.
    if (size == 0 || m_times.GetSize() != size || !std::isfinite(time))
        return false;
    // Equal times are refused as well as earlier ones, because interpolation divides by the
    // difference of neighbouring times. The negated form also refuses the curve when the stored
    // time is NaN.
    if (m_currentIndex != -1 && !(time > m_times[m_currentIndex & m_mask]))
        return false;
    IFunction* clone = curve.Clone();  // first: the curve may be the one this slot holds
    m_currentIndex = (m_currentIndex + 1) & m_mask;
    // The count stops at the ring size. With 4 slots the fifth curve goes to slot 0, replaces the
    // oldest one and leaves the count at 4.
    m_pointsCount = m_pointsCount + 1 < size ? m_pointsCount + 1 : size;
    delete m_curves[m_currentIndex];
    m_curves[m_currentIndex] = clone;
    m_times[m_currentIndex] = time;
    // Average rate over the points held, used as the first guess of the search. With 4 slots, a
    // count of 4 and the newest in slot 1, the oldest is in slot (1 + 1 - 4) & 3 = 2; times 1, 2,
    // 3 and 5 give 3 / 4 = 0.75.
    if (m_pointsCount >= 2)
        m_pointsPerSecond =
            (m_pointsCount - 1) / (time - m_times[(m_currentIndex + 1 - m_pointsCount) & m_mask]);
    return true;
}

void CSweptCurvesFunction::SetDefaultFunction(const IFunction& function)
{
    // Cloned before the delete, since the argument may be the very object that GetDefaultFunction
    // returned.
    IFunction* clone = function.Clone();
    delete m_defaultFunction;
    m_defaultFunction = clone;
}

double CSweptCurvesFunction::Evaluate(double x, double y) const
{
    IFunction* const* curves = m_curves.GetData();
    const IFunction* fallback = m_defaultFunction;
    // Only the curves the search settles on are evaluated at y. With times 1, 2 and 4, x = -1
    // means time 3, halfway between the last two curves; if they give 10 and 20 at y, the result
    // is 15. A time before the oldest point gives the default function at y.
    return SweptRing::Evaluate(
        x, m_times.GetData(), m_currentIndex, m_pointsCount, m_mask, m_pointsPerSecond,
        [curves, fallback, y](int32_t slot) { return (curves[slot] ? curves[slot] : fallback)->Evaluate(y); },
        [fallback, y]() { return fallback->Evaluate(y); });
}

// Stores the slots in ring order, unfilled ones included, so that the stored index and mask still
// point at the same entries after reading. Each write runs even when an earlier one failed,
// because &= does not short-circuit.
bool CSweptCurvesFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    const SweptRing::TWriter curvesWriter([this](Serialization::IWriteDataStream& nested) {
        return SweptRing::WriteVector(nested, "value", m_curves.GetSize(),
                                      [this](Serialization::IWriteDataStream& s, const char* key, int32_t slot) {
                                          const Serialization::CTypeSerializer curve(m_curves[slot]);
                                          return s.WriteObject(key, curve);
                                      });
    });
    const SweptRing::TWriter timesWriter([this](Serialization::IWriteDataStream& nested) {
        return SweptRing::WriteVector(nested, "time", m_times.GetSize(),
                                      [this](Serialization::IWriteDataStream& s, const char* key, int32_t slot) {
                                          return s.WriteDouble(key, m_times[slot]);
                                      });
    });
    bool ok = stream.WriteInt("version", 1);
    ok &= stream.WriteObject("values", curvesWriter);
    ok &= stream.WriteObject("times", timesWriter);
    ok &= stream.WriteInt("currentIndex", m_currentIndex);
    ok &= stream.WriteInt("mask", m_mask);
    ok &= stream.WriteInt("pointsCount", m_pointsCount);
    ok &= stream.WriteDouble("duration", m_duration);
    ok &= stream.WriteDouble("pointsPerSecond", m_pointsPerSecond);
    const Serialization::CTypeSerializer defaultWriter(m_defaultFunction);
    ok &= stream.WriteObject("defaultValue", defaultWriter);
    return ok;
}

// Each entry is read as a typed object starting from the slot's curve (same type: read in place). Only a
// successful read of the whole ring changes the recorded curves: slots that produced a curve take it, the others
// keep theirs; otherwise every object created on the way is dropped.
bool CSweptCurvesFunction::ReadCurves(const Serialization::IReadDataStream& stream)
{
    auto read = [this](const Serialization::IReadDataStream& nested) {
        const int32_t oldSize = m_curves.GetSize();
        // Comparing a result with this pointer tells an object created by the read from a curve
        // the ring already owns.
        auto original = [this, oldSize](int32_t slot) { return slot < oldSize ? m_curves[slot] : nullptr; };
        auto readSlot = [](const Serialization::IReadDataStream& s, const char* key, IFunction*& curve) {
            Serialization::TRuntimeDeSerializer<IFunction> reader(&curve);
            return s.ReadObject(key, reader);
        };

        int32_t count = 0;
        if (!nested.ReadInt(SweptRing::Key("value", "Count").text, count))
        {
            // Without a count the size cannot change. An incremental stream may still update
            // curves in place, but an object created instead is deleted and the slot keeps its
            // curve.
            if (nested.IsIncremental())
                for (int32_t slot = 0; slot < oldSize; ++slot)
                {
                    IFunction* curve = m_curves[slot];
                    readSlot(nested, SweptRing::Key("value", slot).text, curve);
                    if (curve != m_curves[slot])
                        delete curve;
                }
            return false;
        }
        if (count < 0 || count > SweptRing::kMaxSize)
        {
            Serialization::ReportMalformedData(
                Serialization::TooManyEntriesText("A recorded ring of curves", count, SweptRing::kMaxSize));
            return false;
        }

        // A complete stream holds every slot: the first one it does not hold ends the read, so that the work
        // and the memory follow what the document holds, never the count it declares.
        std::vector<IFunction*> results;
        bool all = true;
        for (int32_t slot = 0; slot < count; ++slot)
        {
            IFunction* curve = original(slot);
            const bool read = readSlot(nested, SweptRing::Key("value", slot).text, curve);
            // Kept even when the read failed, so that the cleanup below also finds an object left
            // by a failed entry.
            results.push_back(curve);
            all &= read;
            if (!read && !nested.IsIncremental())
            {
                Serialization::ReportMalformedData(
                    Serialization::DeclaredCountText("A recorded ring of curves", count, slot));
                break;
            }
        }
        const bool success = all || nested.IsIncremental();
        if (!success)
        {
            for (size_t slot = 0; slot < results.size(); ++slot)
                if (results[slot] != original(int32_t(slot)))
                    delete results[slot];
            return false;
        }
        // Going from 4 slots to 2 deletes curves 2 and 3 before the vector shrinks. Going from 2
        // to 4 sets slots 2 and 3 to null, so that the comparison and delete below never see an
        // undefined pointer.
        for (int32_t slot = count; slot < oldSize; ++slot)
            delete m_curves[slot];
        m_curves.SetSize(count, true);
        for (int32_t slot = oldSize; slot < count; ++slot)
            m_curves[slot] = nullptr;
        for (int32_t slot = 0; slot < count; ++slot)
        {
            IFunction* curve = results[size_t(slot)];
            // An equal pointer means the curve was read in place, and deleting it would destroy
            // the result.
            if (curve && curve != m_curves[slot])
            {
                delete m_curves[slot];
                m_curves[slot] = curve;
            }
        }
        return true;
    };
    SweptRing::TReader reader(read);
    return stream.ReadObject("values", reader);
}

// A stored null or an unreadable default counts as a failed read; a complete stream then installs a constant 0.
bool CSweptCurvesFunction::ReadDefaultFunction(const Serialization::IReadDataStream& stream)
{
    IFunction* function = m_defaultFunction;
    Serialization::TRuntimeDeSerializer<IFunction> reader(&function);
    if (stream.ReadObject("defaultValue", reader) && function)
    {
        if (function != m_defaultFunction)
        {
            delete m_defaultFunction;
            m_defaultFunction = function;
        }
        return true;
    }
    // A failed read can leave a new object behind that nothing else owns.
    if (function && function != m_defaultFunction)
        delete function;
    if (!stream.IsIncremental())
    {
        delete m_defaultFunction;
        m_defaultFunction = new CConstantFunction(0.0);
    }
    return false;
}

// Attempts every field even after a failure and judges the whole at the end. On an incremental
// stream missing numbers keep their values and the result is true, even after a Reset.
bool CSweptCurvesFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    int32_t version = 0;
    stream.ReadInt("version", version);  // not part of the result

    bool ok = ReadCurves(stream);

    SweptRing::TReader timesReader([this](const Serialization::IReadDataStream& nested) {
        return SweptRing::ReadVector(
            nested, "time", m_times.GetSize(), [this](int32_t count) { m_times.SetSize(count, true); },
            [this](const Serialization::IReadDataStream& s, const char* key, int32_t slot) {
                double value = m_times[slot];
                if (!s.ReadDouble(key, value))
                    return false;
                m_times[slot] = value;
                return true;
            });
    });
    if (!stream.ReadObject("times", timesReader))
    {
        ok = false;
        // An empty time ring cannot pass the check below, so a complete stream without usable
        // times ends in Reset.
        if (!incremental)
            m_times.SetSize(0, true);
    }
    ok &= SweptRing::ReadOrReset(stream, "currentIndex", m_currentIndex);
    ok &= SweptRing::ReadOrReset(stream, "mask", m_mask);
    ok &= SweptRing::ReadOrReset(stream, "pointsCount", m_pointsCount);
    ok &= SweptRing::ReadOrReset(stream, "duration", m_duration);
    ok &= SweptRing::ReadOrReset(stream, "pointsPerSecond", m_pointsPerSecond);
    ok &= ReadDefaultFunction(stream);

    // Later slot accesses rely on these stored numbers, so they must match the actual sizes. A
    // ring of 8 needs mask 7, a count from 0 to 8 and an index up to 7, with -1 allowed only for a
    // count of 0.
    if (!SweptRing::IsConsistent(m_curves.GetSize(), m_times.GetSize(), m_mask, m_currentIndex, m_pointsCount))
    {
        Reset();
        return incremental;
    }
    return ok || incremental;
}

// Also drops the default function in favour of a constant 0, but keeps the duration and the rate.
void CSweptCurvesFunction::Reset()
{
    DeleteCurves();
    m_curves.SetSize(0, true);
    m_times.SetSize(0, true);
    m_mask = 0;
    m_currentIndex = 0;
    m_pointsCount = 0;
    delete m_defaultFunction;
    m_defaultFunction = new CConstantFunction(0.0);
}

namespace
{

// Programs that use only the curves still register both classes at load (the call pulls in their unit).
[[maybe_unused]] const bool sweptCurvesTypesRegistered = RegisterSweptFunctionTypes();

}  // namespace

}  // namespace Tarsk::Math

/*
 * Keeps a list of functions, saves it with its count and reads it back. Reading has two stages:
 * the list reader fills a separate array of working pointers, then the aggregate compares each
 * with its current entry to decide what to delete, keep or take over. The ownership flag tells
 * whether current entries may be deleted, so a read sets it only once the non-null entries are
 * clones or new objects. A failed read takes its own path, which differs for complete and
 * incremental streams.
 */
#include "math/FunctionsAggregate.h"

#include <cstdio>
#include <vector>

#include "core/MalformedDataReport.h"
#include "core/TypeSerializer.h"

namespace Tarsk::Math
{

namespace
{

const char* const kFunctionsKey = "functions";
const char* const kCountKey = "itemCount";

struct SItemName
{
    // At most 16 bytes are used: "item", eleven characters for -2147483648 and the terminating
    // zero.
    explicit SItemName(int32_t index) { std::snprintf(text, sizeof(text), "item%d", static_cast<int>(index)); }
    char text[24];
};

template <class T>
class TListWriter : public virtual Serialization::ISerialize
{
public:
    explicit TListWriter(const typename TNFunctionsAggregate<T>::CFunctions& functions) : m_functions(functions) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const int32_t count = m_functions.GetSize();
        bool ok = stream.WriteInt(kCountKey, count);
        for (int32_t i = 0; i < count; ++i)
        {
            // Null entries are written too, so each later entry keeps its index and the names
            // match the count.
            Serialization::CTypeSerializer writer(m_functions[i]);
            ok = stream.WriteObject(SItemName(i).text, writer) && ok;
        }
        return ok;
    }

private:
    const typename TNFunctionsAggregate<T>::CFunctions& m_functions;
};

// Reads the stored entries into one working pointer per index. The stored count resizes the list; without
// a count, an incremental stream reads the entries at the current count. A count is never trusted beyond
// the data: entries are added only while the stream holds them, so a corrupt count cannot make the list
// grow past what is stored.
template <class T>
class TListReader : public virtual Serialization::IDeSerialize
{
public:
    TListReader(std::vector<T*>& targets, std::vector<char>& storedNull)
        : m_targets(targets), m_storedNull(storedNull)
    {
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        int32_t storedCount = 0;
        const bool hasCount = stream.ReadInt(kCountKey, storedCount);
        size_t count = m_targets.size();
        if (hasCount)
        {
            // A negative count is refused before any working pointer changes.
            if (storedCount < 0)
                return false;
            count = size_t(storedCount);
            // Only working pointers are dropped here: with five entries and a stored count of 3,
            // the caller still has the last two in its own list and frees them there.
            if (count < m_targets.size())
                m_targets.resize(count);
        }
        else if (!incremental)
            return false;

        // Sized after the cut and then grown together with the targets, so both arrays share their
        // indices.
        m_storedNull.assign(m_targets.size(), 0);
        bool all = true;
        for (size_t i = 0; i < count; ++i)
        {
            // With two current entries and a count of 4, indices 2 and 3 start from null and are
            // appended only once they are read.
            const bool added = i >= m_targets.size();
            T* target = added ? nullptr : m_targets[i];
            Serialization::TRuntimeDeSerializer<T> reader(&target, nullptr);
            const bool read = stream.ReadObject(SItemName(int32_t(i)).text, reader);
            if (added)
            {
                // For an empty list, a count of 1000000 with two stored entries ends here at index
                // 2.
                if (!read)
                {
                    Serialization::ReportMalformedData(
                        Serialization::DeclaredCountText("A list of functions", int64_t(count), int64_t(i)));
                    all = false;
                    break;
                }
                m_targets.push_back(target);
                m_storedNull.push_back(0);
            }
            else
                m_targets[i] = target;
            // A successful read without an object is a stored null; the mark tells it apart from a
            // failed read that left the pointer null.
            if (read && !target)
                m_storedNull[i] = 1;
            all = read && all;
        }
        // Entries read in place keep their new values although the result is false.
        if (!hasCount)
            return false;
        return all || incremental;
    }

private:
    std::vector<T*>& m_targets;
    std::vector<char>& m_storedNull;
};

}  // namespace

template <class T>
TNFunctionsAggregate<T>::TNFunctionsAggregate(int32_t count, bool owned)
    : m_functions(count > 0 ? count : 0), m_owned(owned ? 1 : 0)
{
}

template <class T>
TNFunctionsAggregate<T>::TNFunctionsAggregate(const TNFunctionsAggregate& other)
    : m_functions(other.m_functions.GetSize()), m_owned(1)
{
    for (int32_t i = 0; i < other.m_functions.GetSize(); ++i)
        m_functions[i] = other.m_functions[i] ? other.m_functions[i]->Clone() : nullptr;
}

template <class T>
TNFunctionsAggregate<T>::~TNFunctionsAggregate()
{
    if (m_owned == 1)
        for (int32_t i = 0; i < m_functions.GetSize(); ++i)
            delete m_functions[i];
}

template <class T>
bool TNFunctionsAggregate<T>::Serialize(Serialization::IWriteDataStream& stream) const
{
    TListWriter<T> writer(m_functions);
    return stream.WriteObject(kFunctionsKey, writer);
}

template <class T>
bool TNFunctionsAggregate<T>::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    const bool wasOwned = m_owned == 1;
    const int32_t current = m_functions.GetSize();

    // Borrowed entries are never changed: an incremental read works on clones of them.
    if (!wasOwned && incremental)
    {
        for (int32_t i = 0; i < current; ++i)
            if (m_functions[i])
                m_functions[i] = m_functions[i]->Clone();
        // Set at once, since the entries are now clones that the aggregate has to free.
        m_owned = 1;
    }

    // Owned entries are read in place when the stored type matches; they were created non-const.
    std::vector<T*> targets(size_t(current), nullptr);
    // For borrowed entries the working pointers stay null, so the reader creates new objects
    // instead of writing into shared ones.
    if (m_owned == 1)
        for (int32_t i = 0; i < current; ++i)
            targets[size_t(i)] = const_cast<T*>(m_functions[i]);
    std::vector<char> storedNull;

    TListReader<T> reader(targets, storedNull);
    if (stream.ReadObject(kFunctionsKey, reader))
    {
        const int32_t count = int32_t(targets.size());
        // These entries were cut from the targets, so the list holds the last pointers to them;
        // shrinking it first would lose them.
        if (m_owned == 1)
            for (int32_t i = count; i < current; ++i)
                delete m_functions[i];
        m_functions.SetSize(count, true);
        for (int32_t i = current; i < count; ++i)
            m_functions[i] = nullptr;

        for (int32_t i = 0; i < count; ++i)
        {
            T* object = targets[size_t(i)];
            const T* old = i < current ? m_functions[i] : nullptr;
            if (object)
            {
                // An object read in place is the old entry itself and must survive; only a
                // different object replaces and frees it.
                if (old && old != object && m_owned == 1)
                    delete old;
                m_functions[i] = object;
            }
            else if (storedNull[size_t(i)])
            {
                // A stored null entry is restored as null, so that a read gives back what was saved.
                if (old && m_owned == 1)
                    delete old;
                m_functions[i] = nullptr;
            }
            else if (old && m_owned != 1)
            {
                // The aggregate owns every entry after the read.
                m_functions[i] = old->Clone();
            }
        }
        // Set after the loop, because the loop still asks whether the old entries were owned
        // before the read.
        m_owned = 1;
        return true;
    }

    // Free what the failed read created; entries read in place stay.
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // Past the current size there is no entry to match, so every object appended by the reader
        // is freed.
        const T* entry = int32_t(i) < current ? m_functions[int32_t(i)] : nullptr;
        if (targets[i] && targets[i] != entry)
            delete targets[i];
    }
    // The list keeps its length here, and the caller sees success.
    if (incremental)
        return true;
    // Goes through the list, not the targets, which may already have been cut shorter. Borrowed
    // entries are just dropped.
    if (m_owned == 1)
        for (int32_t i = 0; i < current; ++i)
            delete m_functions[i];
    m_functions.SetSize(0, true);
    return false;
}

template <class T>
void TNFunctionsAggregate<T>::SetCount(int32_t count)
{
    if (count < 0)
        count = 0;
    const int32_t current = m_functions.GetSize();
    if (count == current)
        return;
    // Going from five entries to 3, slots 3 and 4 are freed and cleared before the resize, so no
    // freed pointer stays behind in spare capacity.
    for (int32_t i = count; i < current; ++i)
    {
        if (m_owned == 1)
            delete m_functions[i];
        m_functions[i] = nullptr;
    }
    m_functions.SetSize(count, true);
    // Slots regained inside the old capacity may still hold stale pointers.
    for (int32_t i = current; i < count; ++i)
        m_functions[i] = nullptr;
}

template <class T>
const T* TNFunctionsAggregate<T>::GetFunction(int32_t index) const
{
    // Null stands for a bad index as well as for an empty entry; compare with GetCount() to tell
    // them apart.
    return index >= 0 && index < m_functions.GetSize() ? m_functions[index] : nullptr;
}

template <class T>
bool TNFunctionsAggregate<T>::SetFunction(int32_t index, const T* function)
{
    // On false the function was not taken, so even an owning aggregate will not free it.
    if (index < 0 || index >= m_functions.GetSize())
        return false;
    // Setting the pointer that is already there must not free it, since it is stored again below.
    if (m_owned == 1 && m_functions[index] != function)
        delete m_functions[index];
    m_functions[index] = function;
    return true;
}

// The member bodies are visible only in this unit, so a list of another kind needs its own
// instantiation here.
template class TNFunctionsAggregate<IFunction>;

}  // namespace Tarsk::Math

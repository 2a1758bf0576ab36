#pragma once
// What the swept values and the swept curves share: power-of-two rings of (time, sample) slots indexed through a
// mask, the search of the two samples around a relative time, and the stored layout of a ring vector
// (<e>Count, then <e>0, <e>1, ... for every slot).

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/DataStream.h"
#include "core/MalformedDataReport.h"

namespace Tarsk::Math::SweptRing
{

// Largest ring: rings are sized from skin attributes and stored data, so the size is bounded. A million slots
// hold more than quarter of an hour sampled every millisecond.
inline constexpr int32_t kMaxSize = 1 << 20;

// Slots for a requested number of points: 0 gives 1, 1 gives 2, a power of two itself, anything else the next
// power of two above it; never more than kMaxSize.
inline int32_t SizeFor(uint32_t count)
{
    if (count <= 1)
        return int32_t(count) + 1;
    if (count >= uint32_t(kMaxSize))
        return kMaxSize;
    int32_t size = 2;
    while (uint32_t(size) < count)
        size <<= 1;
    return size;
}

// The stored ring fields describe rings of the given sizes, every index that evaluation and storing derive from
// them stays inside, and the size is a power of two of at least 2.
inline bool IsConsistent(int32_t samplesSize, int32_t timesSize, int32_t mask, int32_t currentIndex,
                         int32_t pointsCount)
{
    const int32_t size = samplesSize;
    if (size != timesSize || size < 2 || (size & (size - 1)) != 0 || int64_t(mask) + 1 != size)
        return false;
    if (pointsCount < 0 || pointsCount > size || currentIndex < -1 || currentIndex >= size)
        return false;
    return currentIndex >= 0 || pointsCount == 0;
}

// The value at a time x relative to the newest point (x <= 0 looks back), interpolated between the two points
// around it. value(slot) gives a slot's sample, fallback() the value where no recorded point applies.
// pointsPerSecond only predicts where to start the search.
template <class TValue, class TFallback>
double Evaluate(double x, const double* times, int32_t currentIndex, int32_t pointsCount, int32_t mask,
                double pointsPerSecond, const TValue& value, const TFallback& fallback)
{
    if (pointsCount <= 0)
        return fallback();
    const int32_t cur = currentIndex;
    if (x >= 0)
        return value(cur & mask);
    if (pointsCount == 1)
        return fallback();
    const int32_t n = pointsCount;
    const int32_t oldest = cur - n + 1;
    const double t = x + times[cur & mask];

    // A guess outside the valid points (or NaN) starts at the nearest end.
    const double guess = pointsPerSecond * x + 0.5;
    int32_t i;
    if (guess >= 1.0)
        i = cur;
    else if (guess > -double(n))
        i = cur + int32_t(guess);
    else
        i = oldest;
    if (i < oldest)
        i = oldest;

    while (i < cur - 1 && t > times[i & mask])
        ++i;
    while (i > cur - n)
    {
        if (t >= times[i & mask])
            break;
        --i;
    }
    if (i == cur - n)
        return fallback();
    const double t0 = times[i & mask], t1 = times[(i + 1) & mask];
    const double v0 = value(i & mask), v1 = value((i + 1) & mask);
    return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
}

// Key of a ring vector entry: the element name followed by a suffix ("Count" or the slot number).
struct Key
{
    Key(const char* element, const char* suffix) { std::snprintf(text, sizeof text, "%s%s", element, suffix); }
    Key(const char* element, int32_t slot) { std::snprintf(text, sizeof text, "%s%d", element, int(slot)); }
    char text[48];
};

// A nested writer or reader that runs a callable.
template <class TWrite>
class TWriter : public virtual Serialization::ISerialize
{
public:
    explicit TWriter(const TWrite& write) : m_write(write) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return m_write(stream); }

private:
    TWrite m_write;
};

template <class TRead>
class TReader : public virtual Serialization::IDeSerialize
{
public:
    explicit TReader(const TRead& read) : m_read(read) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return m_read(stream); }

private:
    TRead m_read;
};

// Writes a ring vector: the slot count, then writeEntry(stream, key, slot) for every slot. Every entry is written
// even after a failure; true when all writes succeeded.
template <class TWriteEntry>
bool WriteVector(Serialization::IWriteDataStream& stream, const char* element, int32_t size,
                 const TWriteEntry& writeEntry)
{
    bool ok = stream.WriteInt(Key(element, "Count").text, size);
    for (int32_t slot = 0; slot < size; ++slot)
        ok &= writeEntry(stream, Key(element, slot).text, slot);
    return ok;
}

// Reads a ring vector. With its count: the entries are read through readEntry(stream, key, slot) after
// resize(n) has made room for slot; a count that is negative or above kMaxSize is refused like a missing one
// (nothing is read). An incremental stream may leave entries out: the ring takes the count and every entry is
// attempted; the result is true. A complete stream holds every slot: the ring grows with the entries read,
// and the first one missing ends the read with false (and is reported), so that the work and the memory
// follow what the document holds, never the count it declares. Without a count the result is false; an
// incremental stream still reads the entries present at the current size.
template <class TResize, class TReadEntry>
bool ReadVector(const Serialization::IReadDataStream& stream, const char* element, int32_t currentSize,
                const TResize& resize, const TReadEntry& readEntry)
{
    int32_t count = 0;
    if (stream.ReadInt(Key(element, "Count").text, count))
    {
        if (count < 0 || count > kMaxSize)
        {
            Serialization::ReportMalformedData(
                Serialization::TooManyEntriesText("A recorded ring", count, kMaxSize));
            return false;
        }
        if (stream.IsIncremental())
        {
            resize(count);
            for (int32_t slot = 0; slot < count; ++slot)
                readEntry(stream, Key(element, slot).text, slot);
            return true;
        }
        int32_t size = count < 64 ? count : 64;
        resize(size);
        for (int32_t slot = 0; slot < count; ++slot)
        {
            if (slot == size)
            {
                size = count / 2 < size ? count : 2 * size;
                resize(size);
            }
            if (!readEntry(stream, Key(element, slot).text, slot))
            {
                Serialization::ReportMalformedData(
                    Serialization::DeclaredCountText("A recorded ring", count, slot));
                return false;
            }
        }
        return true;
    }
    if (stream.IsIncremental())
        for (int32_t slot = 0; slot < currentSize; ++slot)
            readEntry(stream, Key(element, slot).text, slot);
    return false;
}

// Reads a number under the absent-value rule: a missing value stays on an incremental stream and becomes 0 on
// a complete one; true only when it was read.
template <class T>
bool ReadOrReset(const Serialization::IReadDataStream& stream, const char* name, T& value)
{
    T read = value;
    bool ok;
    if constexpr (std::is_same_v<T, int32_t>)
        ok = stream.ReadInt(name, read);
    else
        ok = stream.ReadDouble(name, read);
    if (ok)
        value = read;
    else if (!stream.IsIncremental())
        value = T(0);
    return ok;
}

}  // namespace Tarsk::Math::SweptRing

#pragma once
// Lists stored as a count and numbered items: "<item>Count", then "<item>0", "<item>1", ... The
// element is written with the stream operation that suits its type (texts as strings, numbers as
// numbers, serializable objects as nested objects).

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "core/MalformedDataReport.h"

namespace Tarsk::Serialization
{

namespace Detail
{
template <class>
inline constexpr bool kAlwaysFalse = false;
}

// The key of item i: the item name followed by i in decimal (no sign, no separators).
inline std::string MakeItemKey(const char* itemName, uint64_t index)
{
    std::string key(itemName ? itemName : "");
    key += std::to_string(index);
    return key;
}

inline std::string MakeCountKey(const char* itemName)
{
    std::string key(itemName ? itemName : "");
    key += "Count";
    return key;
}

// Writes one element under a name with the operation that suits its type.
template <class T>
bool WriteStreamItem(IWriteDataStream& stream, const char* name, const T& item)
{
    if constexpr (std::is_same_v<T, bool>)
        return stream.WriteBool(name, item);
    else if constexpr (std::is_same_v<T, int32_t>)
        return stream.WriteInt(name, item);
    else if constexpr (std::is_same_v<T, int64_t>)
        return stream.WriteInt64(name, item);
    else if constexpr (std::is_same_v<T, float>)
        return stream.WriteFloat(name, item);
    else if constexpr (std::is_same_v<T, double>)
        return stream.WriteDouble(name, item);
    else if constexpr (std::is_same_v<T, char*> || std::is_same_v<T, const char*>)
        return stream.WriteString(name, item);
    else if constexpr (std::is_same_v<T, Core::CCharString>)
        return stream.WriteString(name, item.GetCString());
    else if constexpr (std::is_same_v<T, std::string>)
        return stream.WriteString(name, item.c_str());
    else if constexpr (std::is_base_of_v<ISerialize, T>)
        return stream.WriteObject(name, item);
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<ISerialize, std::remove_pointer_t<T>>)
        return item ? stream.WriteObject(name, *item) : false;
    else
        static_assert(Detail::kAlwaysFalse<T>, "no stream operation for this element type");
}

// Reads one element in place; on failure the element is left as it was. An owned text (char*) is
// a new[] block: a successful read frees the previous one.
template <class T>
bool ReadStreamItem(const IReadDataStream& stream, const char* name, T& item)
{
    if constexpr (std::is_same_v<T, bool>)
        return stream.ReadBool(name, item);
    else if constexpr (std::is_same_v<T, int32_t>)
        return stream.ReadInt(name, item);
    else if constexpr (std::is_same_v<T, int64_t>)
        return stream.ReadInt64(name, item);
    else if constexpr (std::is_same_v<T, float>)
        return stream.ReadFloat(name, item);
    else if constexpr (std::is_same_v<T, double>)
        return stream.ReadDouble(name, item);
    else if constexpr (std::is_same_v<T, char*>)
    {
        char* text = nullptr;
        if (!stream.ReadString(name, text))
            return false;
        delete[] item;
        item = text;
        return true;
    }
    else if constexpr (std::is_same_v<T, Core::CCharString> || std::is_same_v<T, std::string>)
    {
        char* text = nullptr;
        if (!stream.ReadString(name, text))
            return false;
        item = text ? text : "";
        delete[] text;
        return true;
    }
    else if constexpr (std::is_base_of_v<IDeSerialize, T>)
        return stream.ReadObject(name, item);
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<IDeSerialize, std::remove_pointer_t<T>>)
        return item ? stream.ReadObject(name, *item) : false;
    else
        static_assert(Detail::kAlwaysFalse<T>, "no stream operation for this element type");
}

// Writes a standard sequence container as a count and numbered items.
template <class TContainer>
class TStdContainerSerializer : public virtual ISerialize
{
public:
    TStdContainerSerializer(const TContainer* container, const char* itemName)
        : m_container(container), m_itemName(itemName)
    {
    }

    bool Serialize(IWriteDataStream& stream) const override
    {
        if (!m_container || m_container->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return false;
        const int32_t count = static_cast<int32_t>(m_container->size());
        bool result = stream.WriteInt(MakeCountKey(m_itemName).c_str(), count);
        uint64_t index = 0;
        for (const auto& element : *m_container)
        {
            const bool written = WriteStreamItem(stream, MakeItemKey(m_itemName, index).c_str(), element);
            result = written && result;
            ++index;
        }
        return result;
    }

private:
    const TContainer* m_container;
    const char* m_itemName;
};

// Reads a list written by TStdContainerSerializer: existing elements are read in place, missing
// ones appended, surplus ones erased. A stored count is never trusted: new elements are appended
// only while the stream really holds them, so a corrupt count cannot make the list grow beyond
// the data. An optional initializer prepares each new element before it is read.
template <class TElement, class TContainer>
class TStdContainerDeSerializer : public virtual IDeSerialize
{
public:
    TStdContainerDeSerializer(TContainer* container, const char* itemName,
                              Core::TIArgCommand<TElement&>* initializer = nullptr)
        : m_container(container), m_itemName(itemName), m_initializer(initializer)
    {
    }

    bool IsDone() const { return m_done; }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        m_done = true;
        if (!m_container)
            return false;
        const bool incremental = stream.IsIncremental();

        int32_t storedCount = 0;
        bool result = stream.ReadInt(MakeCountKey(m_itemName).c_str(), storedCount);
        uint64_t count = 0;
        if (!result)
        {
            if (!incremental)
                return false;
            count = m_container->size();
        }
        else
        {
            // A negative count is corrupt data, not a list.
            if (storedCount < 0)
                return false;
            count = static_cast<uint64_t>(storedCount);
        }

        uint64_t index = 0;
        auto it = m_container->begin();
        for (; it != m_container->end() && index < count; ++it, ++index)
        {
            const bool read = ReadStreamItem(stream, MakeItemKey(m_itemName, index).c_str(), *it);
            result = read && result;
        }

        if (it == m_container->end())
        {
            for (; index < count; ++index)
            {
                // On a complete stream nothing is appended once any read has failed.
                if (!result && !incremental)
                    break;
                TElement element{};
                if (m_initializer)
                    m_initializer->Execute(element);
                if (!ReadStreamItem(stream, MakeItemKey(m_itemName, index).c_str(), element))
                {
                    // The stream does not back the count any further: stop here rather than
                    // walk (or fill) the rest of a count that may be hostile.
                    ReleaseElement(element);
                    if (!incremental)
                        ReportMalformedData(DeclaredCountText(
                            ("The list \"" + std::string(m_itemName ? m_itemName : "") + "\"").c_str(),
                            int64_t(count), int64_t(index)));
                    result = false;
                    break;
                }
                m_container->push_back(std::move(element));
            }
        }
        else
        {
            for (auto surplus = it; surplus != m_container->end(); ++surplus)
                ReleaseElement(*surplus);
            m_container->erase(it, m_container->end());
        }

        return result ? true : incremental;
    }

private:
    static void ReleaseElement(TElement& element)
    {
        if constexpr (std::is_same_v<TElement, char*>)
        {
            delete[] element;
            element = nullptr;
        }
        else
            (void)element;
    }

    bool m_done = false;
    TContainer* m_container;
    const char* m_itemName;
    Core::TIArgCommand<TElement&>* m_initializer;
};

}  // namespace Tarsk::Serialization

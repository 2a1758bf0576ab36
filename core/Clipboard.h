#pragma once
// The system clipboard: data in named formats that other programs (and other copies of the plug-in) can
// paste. On X11 it is the CLIPBOARD selection, owned by a hidden window on a connection of its own that a
// thread of its own serves, so what was copied stays pasteable while no editor window is open.

#include <cstdint>
#include <memory>

#include "core/ConstBuffer.h"
#include "core/Iterator.h"

namespace Tarsk::System
{

class IClipboard
{
public:
    // Empties the clipboard (takes it over with no formats).
    virtual bool Clear() = 0;
    // Stores a copy of the bytes under the format; the other formats already stored stay until the next
    // Clear. A null format fails.
    virtual bool SetData(const void* bytes, uint64_t length, const char* format) = 0;
    virtual bool HasFormat(const char* format) const = 0;
    // Grows with every change of the clipboard's content, ours and other programs'; -1 without a clipboard.
    virtual int32_t GetChangeCount() const = 0;
    // A new buffer with the data of the format, freed by the caller; null when there is none.
    virtual Core::IConstBuffer* GetData(const char* format) const = 0;
    // A new iterator over the format names offered now, freed by the caller; null without a clipboard.
    virtual Containers::IConstValueIterator<const char*>* CreateFormatsIterator() const = 0;
    virtual ~IClipboard() = default;
};

// Formats are X atoms named like the format. Reading waits at most one second for the program that holds
// the clipboard and refuses data above 64 MiB, both ways. Without a display every operation fails and the
// change count is -1. Calls may come from any thread; each waits for the clipboard's thread to answer.
class CClipboard : public virtual IClipboard
{
public:
    static constexpr uint64_t kMaxDataSize = 64u << 20;

    // The process-wide clipboard on $DISPLAY, created on first use; its thread ends at unload.
    static CClipboard& GetInstance();

    // A clipboard on the named display (null: $DISPLAY).
    explicit CClipboard(const char* displayName = nullptr);
    ~CClipboard() override;

    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;

    // False when no display could be opened.
    bool IsAvailable() const;

    bool Clear() override;
    bool SetData(const void* bytes, uint64_t length, const char* format) override;
    bool HasFormat(const char* format) const override;
    int32_t GetChangeCount() const override;
    Core::IConstBuffer* GetData(const char* format) const override;
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() const override;

private:
    class CConnection;
    std::unique_ptr<CConnection> m_connection;  // null without a display
};

}  // namespace Tarsk::System

// The guard of the calls into a hosted plug-in (see HostedPluginGuard.h).

#include "hosting/HostedPluginGuard.h"

#include <exception>
#include <new>

namespace Tarsk::Audio::PluginHost
{

bool CHostedPluginGuard::BeginRefusal() noexcept
{
    int expected = kWorking;
    return m_state.compare_exchange_strong(expected, kRecording, std::memory_order_acq_rel);
}

void CHostedPluginGuard::EndRefusal(const char* call, const char* text, bool threw) noexcept
{
    // Copied in place, cut between two characters; line breaks and other controls become spaces, since the
    // text goes into a line of a message.
    size_t length = 0;
    if (text)
        while (length < kMaxTextBytes && text[length] != '\0')
            ++length;
    if (text && length == kMaxTextBytes)
    {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
            --length;
    }
    for (size_t i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        m_text[i] = byte < 0x20u || byte == 0x7Fu ? ' ' : text[i];
    }
    m_text[length] = '\0';
    m_call = call ? call : "a call";
    m_threw = threw;
    m_state.store(kRefused, std::memory_order_release);
}

void CHostedPluginGuard::RefuseForCurrentException(const char* call) noexcept
{
    if (!BeginRefusal())
        return;
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        EndRefusal(call, "not enough memory", true);
    }
    catch (const std::exception& e)
    {
        EndRefusal(call, e.what(), true);
    }
    catch (...)
    {
        EndRefusal(call, nullptr, true);
    }
}

void CHostedPluginGuard::Refuse(const char* call, const char* reason) noexcept
{
    if (BeginRefusal())
        EndRefusal(call, reason, false);
}

const char* CHostedPluginGuard::GetFailedCall() const noexcept
{
    return m_state.load(std::memory_order_acquire) == kRefused ? m_call : nullptr;
}

std::string CHostedPluginGuard::GetFailure() const
{
    const int state = m_state.load(std::memory_order_acquire);
    if (state == kWorking)
        return std::string();
    // Another thread is recording its refusal this instant.
    if (state == kRecording)
        return "it failed";
    const std::string call = m_call;
    if (m_text[0] == '\0')
        return m_threw ? "it threw in " + call : "it broke the interface in " + call;
    return std::string(m_text) + " (in " + call + ")";
}

void CHostedPluginGuard::AddNote(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_notesLock);
    // The same words again (a state refused at every save) are not said twice in a row.
    if (text == m_lastNote)
        return;
    m_lastNote = text;
    if (!m_notes.empty())
        m_notes += '\n';
    m_notes += text;
}

std::string CHostedPluginGuard::TakeNotes()
{
    std::lock_guard<std::mutex> lock(m_notesLock);
    std::string notes;
    notes.swap(m_notes);
    return notes;
}

std::string DescribePluginFailure(const std::string& pluginName, const std::string& failure, bool restoring)
{
    std::string text = pluginName.empty() ? std::string("The plug-in") : pluginName;
    text += restoring ? " failed while restoring its state" : " failed";
    if (!failure.empty())
        text += ": " + failure;
    if (text.back() != '.')
        text += '.';
    return text;
}

}  // namespace Tarsk::Audio::PluginHost

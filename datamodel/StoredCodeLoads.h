#pragma once
// Stored values may name code from outside that reading them loads: a hosted plug-in. Reading stored data
// loads it (a state, a preset, the editor's saved values) unless the reader refuses loads for its read: a
// skin's own action that reads a file or the clipboard into the model without the user's gesture. A value
// asks before it loads; a value refused its load is not taken, and the object it was read for keeps the
// value it had. One thread's reads only.

#include <cstdint>

namespace Tarsk::DataModel
{

class CStoredCodeLoads
{
public:
    // While alive, loads on this thread are allowed or refused (the innermost scope decides).
    class CScope
    {
    public:
        explicit CScope(bool allowed);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

        // Loads refused inside so far.
        int32_t GetRefusedCount() const { return m_refused; }

    private:
        friend class CStoredCodeLoads;
        CScope* m_pOuter;
        bool m_bAllowed;
        int32_t m_refused = 0;
    };

    // Asked by a value before it loads what its stored data names: false (and counted) inside a scope that
    // refuses, true anywhere else.
    static bool MayLoad();
    // The loads refused so far in the innermost scope; 0 outside any.
    static int32_t GetRefusedCount();
};

}  // namespace Tarsk::DataModel

#include "scripting/ScriptFileAccess.h"

#include <angelscript.h>
#include <scriptfile.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "core/ConfinedFile.h"
#include "scripting/ScriptMemoryBudget.h"
#include "scripting/ScriptString.h"

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

namespace
{

// Engine user-data slot of the access rules ("TsFA").
constexpr asPWORD kFileAccessUserData = 0x54734641;
// Files scripts open are read, and appended to, up to this size.
constexpr int64_t kMaxOpenedFileSize = int64_t(64) << 20;

CScriptFile* NewScriptFile()
{
    return new CScriptFile();
}

// The add-on keeps its stream and its count of references to itself; the checked open and close reach them
// through this accessor (no object of it is ever made).
class CScriptFileParts : public CScriptFile
{
public:
    static FILE*& Stream(CScriptFile& file) { return file.*(&CScriptFileParts::file); }
    static int References(const CScriptFile& file) { return file.*(&CScriptFileParts::refCount); }
};

// Files being written, each under a temporary name until its script file is closed (or let go of), with the
// rules it was opened under and its ticket with the skin's quota, which holds every byte before it is written.
// The ticket goes before the file: the quota may drop the file through it.
struct SPendingWrite
{
    std::unique_ptr<System::CPendingFile> file;
    std::unique_ptr<System::CWriteTicket> ticket;
    System::CFileAccessRules rules;
    bool append = false;
    int64_t extent = 0;     // the most the file can hold after the writes so far
    int64_t attempted = 0;  // the largest size a write was refused for
};
std::mutex g_pendingLock;
std::unordered_map<const CScriptFile*, SPendingWrite>& PendingFiles()
{
    static std::unordered_map<const CScriptFile*, SPendingWrite> pending;
    return pending;
}

// Closes the stream; a file written replaces the old one now, unless it went past what the skin may write or
// its skin was unloaded meanwhile, when the old one stays. -1 when nothing was open or the file could not be
// written.
int CloseScriptFile(CScriptFile* file)
{
    int result = file->Close();
    SPendingWrite pending;
    {
        std::lock_guard<std::mutex> lock(g_pendingLock);
        auto found = PendingFiles().find(file);
        if (found != PendingFiles().end())
        {
            pending = std::move(found->second);
            PendingFiles().erase(found);
        }
    }
    std::string error;
    if (pending.file && !pending.rules.CommitWrite(*pending.file, *pending.ticket, pending.attempted, error))
        result = -1;
    return result;
}

// Whether bytes more at the file's position fit what it may hold, held by its ticket before they are written;
// a file being read always fits. Appended bytes go at the end whatever the position; bytes written past the
// end leave a hole the size of which counts too.
bool Fits(CScriptFile* file, int64_t bytes)
{
    std::lock_guard<std::mutex> lock(g_pendingLock);
    auto found = PendingFiles().find(file);
    if (found == PendingFiles().end())
        return true;
    SPendingWrite& pending = found->second;
    const int64_t end = pending.append ? pending.extent + bytes
                                       : std::max(pending.extent, int64_t(std::max(file->GetPos(), 0)) + bytes);
    std::string error;
    if (end <= pending.extent || System::CFileAccessRules::GrowWrite(*pending.ticket, end, error))
    {
        pending.extent = std::max(pending.extent, end);
        return true;
    }
    pending.attempted = std::max(pending.attempted, end);
    return false;
}

int WriteString(const std::string& text, CScriptFile* file)
{
    return Fits(file, int64_t(text.size())) ? file->WriteString(text) : -1;
}

int WriteInt(asINT64 value, asUINT bytes, CScriptFile* file)
{
    return Fits(file, bytes) ? file->WriteInt(value, bytes) : -1;
}

int WriteUInt(asQWORD value, asUINT bytes, CScriptFile* file)
{
    return Fits(file, bytes) ? file->WriteUInt(value, bytes) : -1;
}

int WriteFloat(float value, CScriptFile* file)
{
    return Fits(file, 4) ? file->WriteFloat(value) : -1;
}

int WriteDouble(double value, CScriptFile* file)
{
    return Fits(file, 8) ? file->WriteDouble(value) : -1;
}

// A file a script lets go of without closing it is closed as the add-on would close it: what it wrote stays.
void ReleaseScriptFile(CScriptFile* file)
{
    if (CScriptFileParts::References(*file) == 1)
        CloseScriptFile(file);
    file->Release();
}

int CheckedOpen(const std::string& path, const std::string& mode, CScriptFile* file)
{
    // As the add-on does, a file still open is closed first.
    if (CScriptFileParts::Stream(*file))
        CloseScriptFile(file);
    const CScriptFileAccess* access = CScriptFileAccess::FromActiveScript();
    if (!access || (mode != "r" && mode != "w" && mode != "a"))
        return -1;
    std::string error;
    if (mode == "r")
    {
        const int fd = access->OpenForReading(path.c_str(), kMaxOpenedFileSize, error);
        FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (!stream)
        {
            if (fd >= 0)
                close(fd);
            return -1;
        }
        CScriptFileParts::Stream(*file) = stream;
        return 0;
    }
    SPendingWrite pending;
    pending.file = std::make_unique<System::CPendingFile>();
    pending.ticket = std::make_unique<System::CWriteTicket>();
    pending.rules = access->GetRules();
    pending.append = mode == "a";
    if (!pending.rules.BeginWrite(path.c_str(), pending.append, *pending.file, *pending.ticket, error))
        return -1;
    pending.extent = pending.ticket->GetHeld();
    const int fd = dup(pending.file->GetDescriptor());
    FILE* stream = fd >= 0 ? fdopen(fd, pending.append ? "ab" : "wb") : nullptr;
    if (!stream)
    {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    CScriptFileParts::Stream(*file) = stream;
    std::lock_guard<std::mutex> lock(g_pendingLock);
    PendingFiles()[file] = std::move(pending);
    return 0;
}

// Reads return strings charged to the script's memory budget, and never more than the file holds.
void ReadString(asIScriptGeneric* generic)
{
    CScriptFile* file = static_cast<CScriptFile*>(generic->GetObject());
    const int size = file->GetSize();
    const int position = file->GetPos();
    asUINT length = generic->GetArgDWord(0);
    if (size >= 0 && position >= 0)
        length = std::min<asUINT>(length, asUINT(std::max(size - position, 0)));
    std::string& result = *new (generic->GetAddressOfReturnLocation()) std::string();
    if (CScriptMemoryBudget* budget = CScriptMemoryBudget::GetActive(); budget && !budget->HasRoomFor(length))
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Out of memory");
        return;
    }
    const std::string text = file->ReadString(length);
    SetChargedString(result, text.data(), text.size());
}

void ReadLine(asIScriptGeneric* generic)
{
    CScriptFile* file = static_cast<CScriptFile*>(generic->GetObject());
    std::string& result = *new (generic->GetAddressOfReturnLocation()) std::string();
    // A line is at most the rest of the file.
    const int size = file->GetSize();
    const int position = file->GetPos();
    const size_t rest = size >= 0 && position >= 0 ? size_t(std::max(size - position, 0)) : 0;
    if (CScriptMemoryBudget* budget = CScriptMemoryBudget::GetActive(); budget && !budget->HasRoomFor(rest))
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Out of memory");
        return;
    }
    const std::string text = file->ReadLine();
    SetChargedString(result, text.data(), text.size());
}

}  // namespace

void CScriptFileAccess::SetRoots(const std::vector<std::string>& readRoots,
                                 const std::vector<std::string>& writeRoots, const char* baseFolder)
{
    m_rules = System::CFileAccessRules();
    m_rules.SetReadFolders(readRoots);
    m_rules.SetWriteFolders(writeRoots);
    m_rules.SetBaseFolder(baseFolder ? baseFolder : "");
}

bool CScriptFileAccess::HasFolders() const
{
    return !m_rules.GetReadFolders().empty() || !m_rules.GetWriteFolders().empty();
}

System::CFileAccessRules CScriptFileAccess::RulesFrom(const char* baseFolder) const
{
    System::CFileAccessRules rules = m_rules;
    if (baseFolder)
        rules.SetBaseFolder(baseFolder);
    return rules;
}

bool CScriptFileAccess::Resolve(const char* path, bool forWriting, System::CFilePath& resolved,
                                const char* baseFolder) const
{
    resolved.Clear();
    if (!path || !*path)
        return false;
    const System::CFileAccessRules rules = RulesFrom(baseFolder);
    std::string error;
    if (!forWriting)
    {
        std::string real;
        if (!rules.ResolveForReading(path, real, error))
            return false;
        resolved = real.c_str();
        return true;
    }
    std::string folder;
    std::string name;
    if (!rules.ResolveForWriting(path, folder, name, error))
        return false;
    resolved = (folder == "/" ? "/" + name : folder + "/" + name).c_str();
    return true;
}

bool CScriptFileAccess::ReadFile(const char* path, int64_t maxSize, std::string& content, std::string& error,
                                 const char* baseFolder) const
{
    return RulesFrom(baseFolder).ReadFile(path, maxSize, content, error);
}

int CScriptFileAccess::OpenForReading(const char* path, int64_t maxSize, std::string& error) const
{
    std::string resolved;
    return m_rules.OpenFile(path, maxSize, resolved, error);
}

bool CScriptFileAccess::SaveFile(const char* path, const std::string& content, std::string& error) const
{
    return m_rules.SaveFile(path, content, error);
}

void CScriptFileAccess::Attach(asIScriptEngine* engine, CScriptFileAccess* access)
{
    if (engine)
        engine->SetUserData(access, kFileAccessUserData);
}

const CScriptFileAccess* CScriptFileAccess::FromEngine(asIScriptEngine* engine)
{
    return engine ? static_cast<const CScriptFileAccess*>(engine->GetUserData(kFileAccessUserData)) : nullptr;
}

const CScriptFileAccess* CScriptFileAccess::FromActiveScript()
{
    asIScriptContext* context = asGetActiveContext();
    return context ? FromEngine(context->GetEngine()) : nullptr;
}

void RegisterCheckedScriptFile(asIScriptEngine* engine)
{
    engine->RegisterObjectType("file", 0, asOBJ_REF);
    engine->RegisterObjectBehaviour("file", asBEHAVE_FACTORY, "file @f()", asFUNCTION(NewScriptFile),
                                    asCALL_CDECL);
    engine->RegisterObjectBehaviour("file", asBEHAVE_ADDREF, "void f()", asMETHOD(CScriptFile, AddRef),
                                    asCALL_THISCALL);
    engine->RegisterObjectBehaviour("file", asBEHAVE_RELEASE, "void f()", asFUNCTION(ReleaseScriptFile),
                                    asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int open(const string &in, const string &in)",
                                 asFUNCTION(CheckedOpen), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int close()", asFUNCTION(CloseScriptFile), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int getSize() const", asMETHOD(CScriptFile, GetSize),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "bool isEndOfFile() const", asMETHOD(CScriptFile, IsEOF),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "string readString(uint)", asFUNCTION(ReadString), asCALL_GENERIC);
    engine->RegisterObjectMethod("file", "string readLine()", asFUNCTION(ReadLine), asCALL_GENERIC);
    engine->RegisterObjectMethod("file", "int64 readInt(uint)", asMETHOD(CScriptFile, ReadInt),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "uint64 readUInt(uint)", asMETHOD(CScriptFile, ReadUInt),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "float readFloat()", asMETHOD(CScriptFile, ReadFloat),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "double readDouble()", asMETHOD(CScriptFile, ReadDouble),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int writeString(const string &in)", asFUNCTION(WriteString),
                                 asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int writeInt(int64, uint)", asFUNCTION(WriteInt),
                                 asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int writeUInt(uint64, uint)", asFUNCTION(WriteUInt),
                                 asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int writeFloat(float)", asFUNCTION(WriteFloat),
                                 asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int writeDouble(double)", asFUNCTION(WriteDouble),
                                 asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int getPos() const", asMETHOD(CScriptFile, GetPos),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int setPos(int)", asMETHOD(CScriptFile, SetPos), asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int movePos(int)", asMETHOD(CScriptFile, MovePos), asCALL_THISCALL);
    engine->RegisterObjectProperty("file", "bool mostSignificantByteFirst",
                                   asOFFSET(CScriptFile, mostSignificantByteFirst));
}

}  // namespace Tarsk::AngelScriptEngine

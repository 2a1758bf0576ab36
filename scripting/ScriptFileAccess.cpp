#include "scripting/ScriptFileAccess.h"

#include <angelscript.h>
#include <scriptfile.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "core/PathInsideRoots.h"
#include "core/RegularFile.h"
#include "scripting/ScriptMemoryBudget.h"
#include "scripting/ScriptString.h"

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

namespace
{

// Engine user-data slot of the access rules ("TsFA").
constexpr asPWORD kFileAccessUserData = 0x54734641;

CScriptFile* NewScriptFile()
{
    return new CScriptFile();
}

int CheckedOpen(const std::string& path, const std::string& mode, CScriptFile* file)
{
    const CScriptFileAccess* access = CScriptFileAccess::FromActiveScript();
    bool forWriting;
    if (mode == "r")
        forWriting = false;
    else if (mode == "w" || mode == "a")
        forWriting = true;
    else
        return -1;
    System::CFilePath resolved;
    if (!access || !access->Resolve(path.c_str(), forWriting, resolved))
        return -1;
    // A pipe or a device would block the reading thread; only regular files are read.
    if (!forWriting && !System::IsRegularFile(resolved.GetPath()))
        return -1;
    return file->Open(resolved.GetPath(), mode);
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
    m_readRoots = readRoots;
    m_writeRoots = writeRoots;
    m_baseFolder = baseFolder ? baseFolder : "";
}

bool CScriptFileAccess::Resolve(const char* path, bool forWriting, System::CFilePath& resolved,
                                const char* baseFolder) const
{
    const std::vector<std::string>& roots = forWriting ? m_writeRoots : m_readRoots;
    if (!path || !*path || roots.empty())
        return false;
    return System::ResolvePathInsideRoots(path, baseFolder ? baseFolder : m_baseFolder.c_str(), roots,
                                          forWriting, resolved, System::ELinkRule::kResolveLinks);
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
    engine->RegisterObjectBehaviour("file", asBEHAVE_RELEASE, "void f()", asMETHOD(CScriptFile, Release),
                                    asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int open(const string &in, const string &in)",
                                 asFUNCTION(CheckedOpen), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("file", "int close()", asMETHOD(CScriptFile, Close), asCALL_THISCALL);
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
    engine->RegisterObjectMethod("file", "int writeString(const string &in)",
                                 asMETHOD(CScriptFile, WriteString), asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int writeInt(int64, uint)", asMETHOD(CScriptFile, WriteInt),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int writeUInt(uint64, uint)", asMETHOD(CScriptFile, WriteUInt),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int writeFloat(float)", asMETHOD(CScriptFile, WriteFloat),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int writeDouble(double)", asMETHOD(CScriptFile, WriteDouble),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int getPos() const", asMETHOD(CScriptFile, GetPos),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int setPos(int)", asMETHOD(CScriptFile, SetPos), asCALL_THISCALL);
    engine->RegisterObjectMethod("file", "int movePos(int)", asMETHOD(CScriptFile, MovePos), asCALL_THISCALL);
    engine->RegisterObjectProperty("file", "bool mostSignificantByteFirst",
                                   asOFFSET(CScriptFile, mostSignificantByteFirst));
}

}  // namespace Tarsk::AngelScriptEngine

/*
 * Records template definitions as trees of nodes and replays them into an element handler with
 * variables substituted. BeginDefinition puts a root into the map, the Record calls grow its tree
 * through a stack of open nodes, and EndDefinition closes it. A replay walks the tree with one
 * instance per node; it pauses where a child instance is left unfinished, as at a content node,
 * and Continue on the root instance resumes it there. Replays borrow their working storage from a
 * small pool shared by all threads. The trees and the map can also be written to a stream and read
 * back.
 */
#include "SkinEngine/TemplateParser.h"

#include <atomic>
#include <cstring>
#include <string>

#include "SkinEngine/ParserText.h"
#include "core/MalformedDataReport.h"
#include "core/MessageLog.h"
#include "core/NamedAttributesSerializer.h"

namespace Tarsk::AppEngine
{

namespace
{

// Templates come from documents whose nesting the parser bounds; data read back is held to the same.
constexpr int32_t kMaxNodeDepth = 1000;

// Index 3 with the prefix "child" gives "child3". Writing and reading both build their names here,
// so the two stay in step.
std::string IndexedName(const char* prefix, size_t index) { return prefix + std::to_string(index); }

// Reads a node's children into it, each as a plain node.
class CNodeReader : public virtual Serialization::IDeSerialize
{
public:
    explicit CNodeReader(CTemplateNode& node) : m_node(node) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return m_node.DeSerialize(stream); }

private:
    // Not owned: the node must outlive the reader.
    CTemplateNode& m_node;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Nodes

CTemplateNode::CTemplateNode(const char* name, const CFlatAttributes* attributes)
    : m_name(name)
{
    // Null when DeSerialize makes a child, whose name and attributes are filled in afterwards.
    if (attributes != nullptr)
        m_attributes.Assign(*attributes);
}

CTemplateNode::~CTemplateNode() = default;

// Takes ownership of the child; null is ignored.
void CTemplateNode::AppendChild(CTemplateNode* child)
{
    if (child != nullptr)
        m_children.emplace_back(child);
}

// Each write stands to the left of its &&, so the later fields are still written after a failure,
// and the result is false if one of them failed.
bool CTemplateNode::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteString("name", m_name.GetCString());
    ok = stream.WriteObject("attributes", Serialization::CNamedAttributesSerializer(&m_attributes)) && ok;
    ok = stream.WriteInt("childrenCount", static_cast<int32_t>(m_children.size())) && ok;
    for (size_t i = 0; i < m_children.size(); ++i)
        ok = stream.WriteObject(IndexedName("child", i).c_str(), *m_children[i]) && ok;
    return ok;
}

// Meant for a fresh node, since children are appended to those already there. An unreadable name
// or attribute set only makes the result false and reading goes on; a bad count or a missing child
// ends it at once.
bool CTemplateNode::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Bounds the recursion: a node whose depth has reached 1000 is refused before anything is
    // read.
    if (m_nReadDepth >= kMaxNodeDepth)
        return false;
    bool ok = true;
    char* name = nullptr;
    if (stream.ReadString("name", name))
        m_name.Adopt(name);
    else
        ok = false;
    // Read into a temporary set first, so a failed read leaves the node's own attributes as they
    // were.
    Containers::CNamedAttributes attributes;
    Serialization::CNamedAttributesDeSerializer attributesReader(&attributes);
    if (stream.ReadObject("attributes", attributesReader))
        m_attributes.Assign(attributes);
    else
        ok = false;
    int32_t count = 0;
    if (!stream.ReadInt("childrenCount", count) || count < 0)
        return false;
    // The children the stream holds, up to the first missing one: never as many as a count says.
    for (int32_t i = 0; i < count; ++i)
    {
        auto child = std::make_unique<CTemplateNode>(nullptr, nullptr);
        // Must be set before ReadObject, because the child checks its own depth as it is read.
        child->m_nReadDepth = m_nReadDepth + 1;
        CNodeReader reader(*child);
        // With a count of 5 and only child0 to child2 in the stream, three children are kept, the
        // read of child3 fails, the shortfall is reported and the result is false.
        if (!stream.ReadObject(IndexedName("child", size_t(i)).c_str(), reader))
        {
            Serialization::ReportMalformedData(
                Serialization::DeclaredCountText("A recorded template", count, i));
            return false;
        }
        m_children.push_back(std::move(child));
    }
    return ok;
}

// Returns null when the node was replayed to its end in one go; otherwise the paused instance,
// which the caller owns and must play again later.
CParsedTemplateNodeInstance* CTemplateNode::CreateInstance(const CFlatAttributes& parameters,
                                                           CTemplatePlayScratch& scratch,
                                                           IParserElementHandler* handler)
{
    // Played on the stack first, so that only a node that pauses costs a heap allocation. The move
    // then carries over the opened flag, the position and the waiting child.
    CParsedTemplateNodeInstance instance(this, handler, &scratch);
    if (instance.Play(parameters))
        return nullptr;
    return new CParsedTemplateNodeInstance(std::move(instance));
}

// Plays nothing and always returns an instance, which makes the parent's PlayChildren stop: this
// is what pauses a replay at the content node.
CParsedTemplateNodeInstance* CTemplateContentNode::CreateInstance(const CFlatAttributes&,
                                                                  CTemplatePlayScratch& scratch,
                                                                  IParserElementHandler* handler)
{
    return new CParsedTemplateContentNodeInstance(this, handler, &scratch);
}

IParsedTemplateInstance* CTemplateRootNode::CreateRootInstance(const Containers::IConstNamedAttributes& parameters,
                                                               IParserElementHandler* handler)
{
    return new CParsedTemplateRootNodeInstance(this, parameters, handler);
}

// ---------------------------------------------------------------------------------------------------
// Instances

namespace
{

// Spare scratches for the whole module, handed from finished replays to the next ones: replays nest (a
// template inside a template's content), so a few are kept, one per level of nesting that runs at once;
// and they may run on any thread, where one that finds no spare makes its own. Plain atomics, which need
// no exit handler; the closer frees the spares with the module's static objects and stops anything from
// being kept after.
constexpr size_t kSpareScratches = 8;
// A slot is either null or owns one idle scratch.
std::atomic<CTemplatePlayScratch*> s_spareScratches[kSpareScratches];
std::atomic<bool> s_spareScratchesClosed{false};

// Raises the flag before emptying the slots. A release that stores its scratch behind the sweep
// then finds the flag set and takes it out again itself.
struct CSpareScratchesCloser
{
    ~CSpareScratchesCloser()
    {
        s_spareScratchesClosed.store(true);
        for (auto& spare : s_spareScratches)
            delete spare.exchange(nullptr);
    }
} s_spareScratchesCloser;

}  // namespace

// The exchange empties the slot in the same step as it reads it, so two threads cannot get the
// same scratch. A reused one still holds the sets of earlier replays; Play clears a set before
// filling it.
CTemplatePlayScratch* AcquireScratch()
{
    for (auto& spare : s_spareScratches)
        if (CTemplatePlayScratch* scratch = spare.exchange(nullptr))
            return scratch;
    return new CTemplatePlayScratch;
}

// Takes ownership. The scratch goes into the first empty slot, or is deleted when all eight are
// full or the pool is closed.
void ReleaseScratch(CTemplatePlayScratch* scratch)
{
    if (!scratch)
        return;
    scratch->level = 0;
    if (!s_spareScratchesClosed.load())
        for (auto& spare : s_spareScratches)
        {
            // Reset for each slot, because a failed compare_exchange_strong overwrites it with the
            // pointer it found there.
            CTemplatePlayScratch* empty = nullptr;
            if (spare.compare_exchange_strong(empty, scratch))
            {
                // The closer may have run in between: then nothing may stay.
                if (s_spareScratchesClosed.load())
                    delete spare.exchange(nullptr);
                return;
            }
        }
    delete scratch;
}

CParsedTemplateNodeInstance::~CParsedTemplateNodeInstance() = default;

// Returns true once the element has been closed and false while a child is still waiting. A later
// call skips the opening, so the handler sees OpenElement once. After true it must not be called
// again, or the element would be closed twice.
bool CParsedTemplateNodeInstance::Play(const CFlatAttributes& parameters)
{
    if (!m_bOpened)
    {
        m_bOpened = true;
        const CFlatAttributes& written = m_pNode->GetAttributes();
        // One set per nesting level, whose storage the next replay at that level reuses.
        CTemplatePlayScratch& scratch = *m_pScratch;
        // The level rises by one at a time, so a single new set is enough.
        if (scratch.sets.size() <= scratch.level)
            scratch.sets.push_back(std::make_unique<CFlatAttributes>());
        // The sets are held by pointer, so this reference stays valid if a deeper call grows the
        // vector.
        CFlatAttributes& attributes = *scratch.sets[scratch.level];
        attributes.Clear();
        // Keeps the set reserved until OpenElement returns, even by an exception. The level has
        // dropped again before the children play, so they reuse the same set: a handler must copy
        // the attributes it wants to keep.
        struct CLevel
        {
            size_t& level;
            explicit CLevel(size_t& l) : level(l) { ++level; }
            ~CLevel() { --level; }
        } inUse(scratch.level);
        std::string& substituted = scratch.substituted;
        for (size_t i = 0; i < written.GetCount(); ++i)
        {
            const std::string& name = written.NameAt(i);
            const std::string& value = written.ValueAt(i);
            // A value that would grow too long stays as written.
            if (SubstituteVariables(parameters, value, substituted) == ESubstitution::kReplaced)
                attributes.AppendUnique(name.data(), name.size(), substituted.data(), substituted.size());
            else
                attributes.AppendUnique(name.data(), name.size(), value.data(), value.size());
        }
        m_pHandler->OpenElement(m_pNode->GetName(), attributes);
    }
    // On a pause the element stays open; the call that finishes the children closes it.
    if (!PlayChildren(parameters))
        return false;
    m_pHandler->CloseElement(m_pNode->GetName());
    return true;
}

// Resumes the waiting child first, then goes on with its siblings until one pauses. With the
// children A, content and B, the first call plays A and stops at the content with the position at
// 2; once the content reports that it is done, a later call plays B and returns true.
bool CParsedTemplateNodeInstance::PlayChildren(const CFlatAttributes& parameters)
{
    if (m_pChild && m_pChild->Play(parameters))
        m_pChild.reset();
    while (!m_pChild && m_nPosition < m_pNode->GetChildCount())
    {
        CTemplateNode* child = m_pNode->GetChild(m_nPosition++);
        m_pChild.reset(child->CreateInstance(parameters, *m_pScratch, m_pHandler));
    }
    return !m_pChild;
}

// The parameters start as the root's recorded attributes, which act as defaults, and the given
// values are set over them: a default width of 10 becomes 20 if the caller passes 20, and stays 10
// if it passes none.
CParsedTemplateRootNodeInstance::CParsedTemplateRootNodeInstance(CTemplateRootNode* root,
                                                                 const Containers::IConstNamedAttributes& parameters,
                                                                 IParserElementHandler* handler)
    : CParsedTemplateNodeInstance(root, handler, AcquireScratch()),
      m_scratch(m_pScratch),
      m_pRoot(root),
      m_parameters(root->GetAttributes())
{
    // The flat form can be read by index, which saves creating the two iterators.
    if (const auto* flat = dynamic_cast<const CFlatAttributes*>(&parameters))
    {
        for (size_t i = 0; i < flat->GetCount(); ++i)
            m_parameters.SetValue(flat->NameAt(i).c_str(), flat->ValueAt(i).c_str());
    }
    else
    {
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(parameters.CreateNamesIterator());
        std::unique_ptr<Containers::IConstValueIterator<const char*>> values(parameters.CreateValuesIterator());
        // Names and values advance together, and the shorter sequence ends the loop.
        for (names->First(), values->First(); !names->IsDone() && !values->IsDone(); names->Next(), values->Next())
            m_parameters.SetValue(names->GetCurrent(), values->GetCurrent());
    }
    // Balanced by RemoveInstance in the destructor.
    m_pRoot->AddInstance();
}

CParsedTemplateRootNodeInstance::~CParsedTemplateRootNodeInstance()
{
    // Children first: they may still refer to the root's nodes.
    m_pChild.reset();
    m_pRoot->RemoveInstance();
    // Last, because the child instances use the scratch. Calling release on the smart pointer lets
    // the scratch go back to the pool instead of being deleted.
    ReleaseScratch(m_scratch.release());
}

// Starts the replay as well as resuming it; false means paused, to be called again. Marking the
// root as opened and playing only its children keeps the root's own element from the handler.
bool CParsedTemplateRootNodeInstance::Continue()
{
    m_bOpened = true;
    return PlayChildren(m_parameters);
}

// Uses the merged parameters of this replay, so the template's defaults apply here too.
char* CParsedTemplateRootNodeInstance::ExpandVariables(const char* text) const
{
    return CreateSubstitutedText(m_parameters, text);
}

// ---------------------------------------------------------------------------------------------------
// The map of templates

CTemplateParser::CTemplatesMap::~CTemplatesMap() = default;

// Stops at the first failed write, unlike a node. The items are numbered in the map's iteration
// order, and each carries its id as its name.
bool CTemplateParser::CTemplatesMap::Serialize(Serialization::IWriteDataStream& stream) const
{
    if (!stream.WriteInt("itemsCount", static_cast<int32_t>(m_templates.size())))
        return false;
    size_t index = 0;
    for (const auto& [id, root] : m_templates)
    {
        Serialization::TSerializableNamedPointer<CTemplateNode> item(id.GetCString(), root.get());
        if (!stream.WriteObject(IndexedName("item", index++).c_str(), item))
            return false;
    }
    return true;
}

IParsedTemplate* CTemplateParser::CTemplatesMap::Find(const char* id) const { return FindRoot(id); }

// The map keeps ownership; null for a null or unknown id.
CTemplateRootNode* CTemplateParser::CTemplatesMap::FindRoot(const char* id) const
{
    if (id == nullptr || m_templates.empty())
        return nullptr;
    // Looked up for every element of a document: no key copy.
    const auto found = m_templates.find(id, CoreUtilities::CCharHash(), CoreUtilities::CCharToCharStringEquals());
    return found == m_templates.end() ? nullptr : found->second.get();
}

// Removes the template from the map and hands it to the caller, who then owns it.
IParsedTemplate* CTemplateParser::CTemplatesMap::Extract(const char* id)
{
    if (id == nullptr)
        return nullptr;
    const auto found = m_templates.find(Core::CCharString(id));
    if (found == m_templates.end())
        return nullptr;
    // Released before the erase, which would otherwise delete the root.
    CTemplateRootNode* root = found->second.release();
    m_templates.erase(found);
    return root;
}

// Adds to what the map already holds. If an item is missing, those read before it stay and the
// result is false.
bool CTemplateParser::CTemplatesMap::DeSerialize(const Serialization::IReadDataStream& stream)
{
    int32_t count = 0;
    if (!stream.ReadInt("itemsCount", count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        auto root = std::make_unique<CTemplateRootNode>(nullptr, nullptr);
        Serialization::TSerializableNamedPointer<CTemplateNode> item(nullptr, root.get());
        if (!stream.ReadObject(IndexedName("item", size_t(i)).c_str(), item))
        {
            Serialization::ReportMalformedData(
                Serialization::DeclaredCountText("A recorded list of templates", count, i));
            return false;
        }
        // The root node read its own name too; the item's name is the id it is stored under.
        Core::CCharString id(item.GetName());
        // The first template under an id wins: a repeated or empty id drops the root just read,
        // without making the result false.
        if (id.IsEmpty() || m_templates.find(id) != m_templates.end())
            continue;
        m_templates.emplace(id, std::move(root));
    }
    return true;
}

// Owns the root from the call on, so a refused one is deleted and the caller's pointer is then
// dangling.
bool CTemplateParser::CTemplatesMap::Insert(CTemplateRootNode* root)
{
    std::unique_ptr<CTemplateRootNode> owned(root);
    if (root == nullptr)
        return false;
    Core::CCharString id(root->GetName());
    if (m_templates.find(id) != m_templates.end())
        return false;
    m_templates.emplace(id, std::move(owned));
    return true;
}

void CTemplateParser::CTemplatesMap::Clear() { m_templates.clear(); }

// ---------------------------------------------------------------------------------------------------
// The recorder

CTemplateParser::CTemplateParser(const char* definitionName, const char* innerContentName, Core::IMessageLog* log)
    : m_pLog(log), m_definitionName(definitionName), m_innerContentName(innerContentName)
{
}

CTemplateParser::~CTemplateParser() = default;

// On a duplicate id the earlier template stays and the stack of open nodes is left untouched.
bool CTemplateParser::BeginDefinition(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr)
    {
        if (m_pLog == nullptr)
            return true;
        m_pLog->AddMessage(Core::IMessageLog::kError, "id attribute missing in template definition.", 0);
        return false;
    }
    if (!AddTemplate(id, attributes))
    {
        if (m_pLog != nullptr)
        {
            const std::string text = std::string("'") + id + "': " + "template already defined.";
            m_pLog->AddMessage(Core::IMessageLog::kError, text.c_str(), 0);
        }
        return false;
    }
    return true;
}

bool CTemplateParser::AddTemplate(const char* id, const Containers::IConstNamedAttributes& attributes)
{
    if (id == nullptr)
        return false;
    CFlatAttributes defaults(attributes);
    // What remains becomes the default parameters of a replay, where the id would otherwise count
    // as a variable.
    defaults.RemoveValue("id");
    auto* root = new CTemplateRootNode(id, &defaults);
    if (!m_templates.Insert(root))
        return false;
    // Done only after the insertion succeeded. The stack merely refers to nodes; the map owns the
    // root, and each parent its children.
    m_openNodes.clear();
    m_openNodes.push_back(root);
    return true;
}

void CTemplateParser::RecordElementStart(const char* name, const CFlatAttributes& attributes)
{
    if (name == nullptr)
        name = "";
    // Counted even when no template is open, because RecordElementEnd counts down in that case
    // too.
    if (m_definitionName == name)
        ++m_nNestingDepth;
    if (m_openNodes.empty())
        return;
    CTemplateNode* node = nullptr;
    // At a depth above 0 the content element belongs to a definition nested in this one, so it is
    // recorded as a plain node and does not pause this template's replay.
    if (!m_innerContentName.IsEmpty() && m_innerContentName == name && m_nNestingDepth == 0)
    {
        // With a log, a second content element is reported and recorded as a plain node; without
        // one, it becomes a content node as well.
        if (!m_bInnerContentSeen || m_pLog == nullptr)
        {
            m_bInnerContentSeen = true;
            node = new CTemplateContentNode(name, &attributes);
        }
        else
        {
            const std::string text =
                std::string(m_innerContentName.GetCString()) + ": cannot be used multiple times within a TEMPLATE";
            m_pLog->AddMessage(Core::IMessageLog::kWarning, text.c_str(), 0);
        }
    }
    if (node == nullptr)
        node = new CTemplateNode(name, &attributes);
    m_openNodes.back()->AppendChild(node);
    m_openNodes.push_back(node);
}

// Must be called once for each RecordElementStart, or later elements would land under the wrong
// parent.
void CTemplateParser::RecordElementEnd(const char* name)
{
    if (!m_openNodes.empty())
        m_openNodes.pop_back();
    if (name != nullptr && m_definitionName == name)
        --m_nNestingDepth;
}

// Takes the root off the stack, after which elements are no longer recorded, and allows the next
// template its own content element.
bool CTemplateParser::EndDefinition()
{
    if (!m_openNodes.empty())
        m_openNodes.pop_back();
    m_bInnerContentSeen = false;
    return true;
}

void CTemplateParser::Clear()
{
    // Emptied along with the map, since its pointers lead into the trees that the map deletes.
    m_openNodes.clear();
    m_templates.Clear();
    m_nNestingDepth = 0;
    m_bInnerContentSeen = false;
}

}  // namespace Tarsk::AppEngine

#pragma once
// Recording of markup and its replay with parameters: TEMPLATE definitions, REPEAT bodies and the
// content that collections record. A recording is a tree of nodes (element name, attributes as
// written, children); replaying it calls OpenElement and CloseElement of an element handler, so
// replayed elements meet the parser's rules exactly as written ones do.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>

#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/NamedAttributes.h"
#include "core/StringHash.h"
#include "SkinEngine/FlatAttributes.h"
#include "SkinEngine/ParserElementHandler.h"

namespace Tarsk::Core
{
class IMessageLog;
}

namespace Tarsk::AppEngine
{

// The playback state of one replayed template.
class IParsedTemplateInstance
{
public:
    // Replays on from where the replay stopped; true when the whole template has been replayed. A
    // template stops at its inner-content placeholder until continued again.
    virtual bool Continue() = 0;
    // New[] copy of text with the names between '$' signs replaced from the instance's parameters.
    virtual char* ExpandVariables(const char* text) const = 0;
    virtual ~IParsedTemplateInstance() = default;
};

class IParsedTemplate
{
public:
    // A new instance (owned by the caller) whose parameters are the template's defaults with the
    // given attributes written over them. Nothing is replayed before Continue.
    virtual IParsedTemplateInstance* CreateRootInstance(const Containers::IConstNamedAttributes& parameters,
                                                        IParserElementHandler* handler) = 0;
    // Instances alive now; bounds recursive instantiation.
    virtual int32_t GetInstanceCount() const = 0;
    virtual ~IParsedTemplate() = default;
};

class IParsedTemplatesMap : public virtual Serialization::ISerializable
{
public:
    // Null when absent; the map keeps it.
    virtual IParsedTemplate* Find(const char* id) const = 0;
    // Removed from the map and owned by the caller; null when absent.
    virtual IParsedTemplate* Extract(const char* id) = 0;
};

class CParsedTemplateNodeInstance;

// What a replay reuses from one element to the next: the attribute set of each nesting level (the set
// lives only while its element starts; replays nest) and the text of one substituted value. Owned by the
// root instance and shared by its nodes, so that nothing of it is tied to the thread that replays; a
// finished replay hands it on to the next one.
struct CTemplatePlayScratch
{
    std::vector<std::unique_ptr<CFlatAttributes>> sets;
    size_t level = 0;
    std::string substituted;
};

// A scratch for a replay, the spare of an earlier one when there is one; given back when the replay ends.
CTemplatePlayScratch* AcquireScratch();
void ReleaseScratch(CTemplatePlayScratch* scratch);

// One recorded element with its children (owned).
class CTemplateNode : public virtual Serialization::ISerializable
{
public:
    CTemplateNode(const char* name, const CFlatAttributes* attributes);
    ~CTemplateNode() override;
    CTemplateNode(const CTemplateNode&) = delete;
    CTemplateNode& operator=(const CTemplateNode&) = delete;

    // "name", "attributes", "childrenCount", "child0"...
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Replays the node until its end or until a placeholder inside it; null when the whole node was
    // replayed, else the suspended instance (owned by the caller).
    virtual CParsedTemplateNodeInstance* CreateInstance(const CFlatAttributes& parameters, CTemplatePlayScratch& scratch,
                                                        IParserElementHandler* handler);
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    const char* GetName() const { return m_name.GetCString(); }
    const CFlatAttributes& GetAttributes() const { return m_attributes; }
    size_t GetChildCount() const { return m_children.size(); }
    CTemplateNode* GetChild(size_t index) const { return m_children[index].get(); }
    // Takes ownership.
    void AppendChild(CTemplateNode* child);

protected:
    Core::CCharString m_name;
    CFlatAttributes m_attributes;
    std::vector<std::unique_ptr<CTemplateNode>> m_children;
    int32_t m_nReadDepth = 0;  // nesting of the node being read back, bounded against hostile data
};

// The inner-content placeholder of a template: replaying it stops the replay there.
class CTemplateContentNode : public CTemplateNode
{
public:
    CTemplateContentNode(const char* name, const CFlatAttributes* attributes)
        : CTemplateNode(name, attributes)
    {
    }
    CParsedTemplateNodeInstance* CreateInstance(const CFlatAttributes& parameters, CTemplatePlayScratch& scratch,
                                                IParserElementHandler* handler) override;
};

// A template: its name is the template's id, its attributes are the default parameters.
class CTemplateRootNode : public CTemplateNode, public virtual IParsedTemplate
{
public:
    CTemplateRootNode(const char* id, const CFlatAttributes* defaults)
        : CTemplateNode(id, defaults)
    {
    }

    IParsedTemplateInstance* CreateRootInstance(const Containers::IConstNamedAttributes& parameters,
                                                IParserElementHandler* handler) override;
    int32_t GetInstanceCount() const override { return m_nInstances; }

    void AddInstance() { ++m_nInstances; }
    void RemoveInstance() { --m_nInstances; }

private:
    int32_t m_nInstances = 0;
};

// Playback of one node.
class CParsedTemplateNodeInstance
{
public:
    CParsedTemplateNodeInstance(CTemplateNode* node, IParserElementHandler* handler, CTemplatePlayScratch* scratch)
        : m_pHandler(handler), m_pNode(node), m_pScratch(scratch)
    {
    }
    virtual ~CParsedTemplateNodeInstance();
    CParsedTemplateNodeInstance(const CParsedTemplateNodeInstance&) = delete;
    CParsedTemplateNodeInstance& operator=(const CParsedTemplateNodeInstance&) = delete;
    // Most nodes replay to their end at once: their instance lives on the stack and moves to the heap
    // only when it suspends.
    CParsedTemplateNodeInstance(CParsedTemplateNodeInstance&& other) = default;

    // The first call opens the node's element (attributes with the parameters substituted); each call
    // replays children until one of them suspends. True when the node's element has been closed.
    virtual bool Play(const CFlatAttributes& parameters);

protected:
    // Resumes the pending child, then replays the following ones; true when none is pending.
    bool PlayChildren(const CFlatAttributes& parameters);

    IParserElementHandler* m_pHandler;  // not owned
    CTemplateNode* m_pNode;             // not owned
    CTemplatePlayScratch* m_pScratch;   // not owned: the root instance's
    size_t m_nPosition = 0;
    std::unique_ptr<CParsedTemplateNodeInstance> m_pChild;
    bool m_bOpened = false;
};

class CParsedTemplateContentNodeInstance : public CParsedTemplateNodeInstance
{
public:
    using CParsedTemplateNodeInstance::CParsedTemplateNodeInstance;
    bool Play(const CFlatAttributes&) override { return true; }
};

class CParsedTemplateRootNodeInstance : public CParsedTemplateNodeInstance, public virtual IParsedTemplateInstance
{
public:
    CParsedTemplateRootNodeInstance(CTemplateRootNode* root, const Containers::IConstNamedAttributes& parameters,
                                    IParserElementHandler* handler);
    ~CParsedTemplateRootNodeInstance() override;

    bool Continue() override;
    char* ExpandVariables(const char* text) const override;

private:
    std::unique_ptr<CTemplatePlayScratch> m_scratch;  // the one the base was handed
    CTemplateRootNode* m_pRoot;                       // not owned
    CFlatAttributes m_parameters;
};

// The recorder. Element starts and ends handed to it between BeginDefinition and EndDefinition
// become the children of the template being defined.
class CTemplateParser
{
public:
    class CTemplatesMap : public virtual IParsedTemplatesMap
    {
    public:
        CTemplatesMap() = default;
        ~CTemplatesMap() override;
        CTemplatesMap(const CTemplatesMap&) = delete;
        CTemplatesMap& operator=(const CTemplatesMap&) = delete;

        // "itemsCount", then "item0"... each { "name", "value" }.
        bool Serialize(Serialization::IWriteDataStream& stream) const override;
        IParsedTemplate* Find(const char* id) const override;
        IParsedTemplate* Extract(const char* id) override;
        // Adds the templates read; an id already present keeps its template.
        bool DeSerialize(const Serialization::IReadDataStream& stream) override;

        CTemplateRootNode* FindRoot(const char* id) const;
        // Takes ownership; false (and the root destroyed) when the id is taken.
        bool Insert(CTemplateRootNode* root);
        void Clear();
        size_t GetCount() const { return m_templates.size(); }

    private:
        boost::unordered_map<Core::CCharString, std::unique_ptr<CTemplateRootNode>,
                             CoreUtilities::CCharStringHash, CoreUtilities::CCharStringEquals>
            m_templates;
    };

    // innerContentName may be null: the recorder has no placeholder element.
    CTemplateParser(const char* definitionName, const char* innerContentName, Core::IMessageLog* log);
    virtual ~CTemplateParser();
    CTemplateParser(const CTemplateParser&) = delete;
    CTemplateParser& operator=(const CTemplateParser&) = delete;

    // Starts a template named by the attribute "id".
    virtual bool BeginDefinition(const Containers::IConstNamedAttributes& attributes);
    virtual bool EndDefinition();
    virtual void RecordElementStart(const char* name, const CFlatAttributes& attributes);
    virtual void RecordElementEnd(const char* name);
    // A template with the attributes other than "id" as defaults, open for recording.
    virtual bool AddTemplate(const char* id, const Containers::IConstNamedAttributes& attributes);

    CTemplatesMap& GetTemplates() { return m_templates; }
    const CTemplatesMap& GetTemplates() const { return m_templates; }
    // Elements of the definition element's name open inside the definition being recorded.
    int32_t GetNestingDepth() const { return m_nNestingDepth; }
    size_t GetOpenNodeCount() const { return m_openNodes.size(); }
    void Clear();

private:
    CTemplatesMap m_templates;
    Core::IMessageLog* m_pLog;                // not owned; may be null
    std::vector<CTemplateNode*> m_openNodes;  // not owned: each belongs to its parent
    Core::CCharString m_definitionName;
    Core::CCharString m_innerContentName;
    bool m_bInnerContentSeen = false;
    int32_t m_nNestingDepth = 0;
};

}  // namespace Tarsk::AppEngine

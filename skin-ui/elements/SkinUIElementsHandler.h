#pragma once
// Builds the user-interface section of one skin while the skin parser walks the markup: the element
// handler table, the embedded model builder for the model elements of the same document, and the build
// state (stacks that follow the nesting of the markup, and a snapshot of their bases) that every element
// handler reads and pushes.

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/SkinModelFactory.h"
#include "core/Command.h"
#include "core/Connect.h"
#include "core/Geometry.h"
#include "core/NamedAttributes.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/graphics/Font.h"
#include "widgets/SkinWidget.h"

namespace Tarsk::Core
{
class IMessageLog;
}

namespace Tarsk::DataModel::Controls
{
class CParamViewerConfig;
}

namespace Tarsk::GUI
{
class CLightWidgetAdapter;
class ICursor;
class IChildCreate;
class ICreatableWidget;
class ILightWidget;
class IWidgetBase;
class IWidget;
class IWindow;
}  // namespace Tarsk::GUI

namespace Tarsk::Graphics
{
class IImageSizeCheck;
class ISharedBitmap;
}

namespace Tarsk::Layout
{
class IGroupLayoutCell;
class ILayoutCell;
class CTableLayoutCell;
class ITableLayoutRow;
class ILayoutOptions;
class CGroupLayoutCell;
}  // namespace Tarsk::Layout

namespace Tarsk::GUI
{
class CWidgetLayoutCell;
class CLightWidgetLayoutCell;
}  // namespace Tarsk::GUI

namespace Tarsk::AppEngine
{

class CSkinParser;
class CSkinUICollectionItemFactory;
class ICustomWidgetFactory;
class ICustomWidgetRecord;
class ISkinUI;
// The skin's resource context handed on to sub-skins, collections and mask loading; opaque here.
class ISkinResources;

// Where widgets queue the command that opens them natively. The handler executes its own list when the
// skin is closed; a window runs its list when it opens. Keys are the objects being opened.
class IWidgetOpenCommandList
{
public:
    // The list owns the command; answers it.
    virtual Core::ICommand* AddOpenCommand(const void* key, Core::ICommand* command) = 0;
    // Releases the first entry of the key unexecuted; nothing when there is none.
    virtual void RemoveOpenCommand(const void* key) = 0;
    // True for a list run by the skin loader, false for a window's.
    virtual bool IsLoadingList() const = 0;
    virtual ~IWidgetOpenCommandList() {}
};

class CSkinUIElementsHandler : public virtual ISkinWidgetOpenList, public virtual IWidgetOpenCommandList
{
public:
    using COpenHandler = Core::TIArgReturnCommand<bool, const Containers::IConstNamedAttributes&>;
    using CCloseHandler = Core::TIReturnCommand<bool>;

    // What encloses an element: its window, native widget and light-widget host (each may be null), and
    // whether it asked for an OpenGL-capable parent.
    struct CWidgetItem
    {
        GUI::IWindow* window = nullptr;
        GUI::IWidget* widget = nullptr;
        GUI::ILightWidget* lightHost = nullptr;
        bool openGL = false;
    };

    // The bases of all stacks; consecutive collection items continue in the same containers through it.
    class CHandlerState
    {
    public:
        // The default state: no containers, black text in the default font, light widgets on.
        CHandlerState();
        // The handler's current state, with the root layout parent's insertion point and the table's
        // current row read from them now and the last closed item as the base last closed item.
        explicit CHandlerState(const CSkinUIElementsHandler& handler);

        Layout::IGroupLayoutCell* rootLayoutParent = nullptr;
        Layout::ILayoutCell* layoutValue = nullptr;  // the root layout parent's insertion point
        Layout::CTableLayoutCell* currentTable = nullptr;
        Layout::ITableLayoutRow* currentRow = nullptr;
        CWidgetItem baseWidgetItem;
        CWidgetItem baseLastClosedItem;
        void* base3D = nullptr;
        IWidgetOpenCommandList* baseOpenList = nullptr;  // null: the handler itself
        Graphics::CSharedFont font;
        int32_t fontSizeMode = 0;  // 1: sizes in characters (points)
        double fontEscapement = 0.0;
        uint32_t textColor = 0;  // 0x00BBGGRR
        bool lightWidgets = true;
    };

    struct CFontEntry
    {
        Graphics::CSharedFont font{Graphics::GetFontManager()};
        int32_t sizeMode = 0;
    };

    // A recorded enclosing skin data makes the model builder look identifiers up, read referenced
    // identifiers and run scripts in that skin's model.
    CSkinUIElementsHandler(Core::IMessageLog* log, CSkinParser* parser, ISkinUI* skinData,
                           ISkinResources* resources, ISkinUI* enclosingSkinData);
    ~CSkinUIElementsHandler() override;
    CSkinUIElementsHandler(const CSkinUIElementsHandler&) = delete;
    CSkinUIElementsHandler& operator=(const CSkinUIElementsHandler&) = delete;

    // The model section's handlers, then the user-interface elements, then the custom widget names.
    void RegisterElementHandlers();
    // The handlers of the pass that only records the identifiers the markup refers to.
    void RegisterPreParseHandlers();
    // Every element of the name creates a widget of the factory's (owned: deleted with the handler) from
    // then on. False (the owned factory deleted) for an empty name, no factory, or when the skin-widget
    // classes are not registered.
    bool AddCustomWidgetFactory(const char* name, const ICustomWidgetFactory* factory, bool owned);

    // Releases the queued open commands unexecuted, empties the layout, table, widget and text style
    // stacks, drops the post-open commands and resets the model builder.
    void ResetState();
    void SetHandlerState(const CHandlerState& state);
    const CHandlerState& GetHandlerState() const { return m_state; }
    void PushWidgetOpenList(IWidgetOpenCommandList* list) { m_openListStack.push_back(list); }
    void PopWidgetOpenList();
    void SetTopLevel(bool topLevel) { m_topLevel = topLevel; }
    bool IsTopLevel() const { return m_topLevel; }
    // The model root attributes, and the enclosing skin's integer setting copied into this skin's data.
    bool ReadRootAttributes(const Containers::IConstNamedAttributes& attributes, bool templateBuild);

    // The generic close handler of the widget elements; never fails.
    bool CloseElement();
    // Pops the text style and the layout parent pushed by an element (each stack only when not empty).
    void PopElementState();
    // The end of a skin (or collection item): model build, activation of the root layout, opening of
    // the widgets, post-open commands.
    bool CloseSkin();

    // The open list of this handler.
    Core::ICommand* AddOpenCommand(const void* key, Core::ICommand* command) override;
    void RemoveOpenCommand(const void* key) override;
    bool IsLoadingList() const override { return true; }
    int32_t GetOpenCommandCount() const { return int32_t(m_openList.size()); }
    // Native widgets put into (or taken out of) the open list of this handler, e.g. by a collection item.
    void AddWidget(GUI::IWidget* widget) override;
    void RemoveWidget(GUI::IWidget* widget) override;

    // Open commands of the created objects, on the current open list; nothing while pre-parsing, and
    // nothing when no window, native widget or light-widget host encloses the element.
    void QueueWidgetOpening(GUI::ICreatableWidget* widget);
    void QueueChildOpening(GUI::IChildCreate* child);

    // The user-interface collection factories made while this section is built (not owned). They stay
    // listed until CloseSkin, which makes every one that queues on a loading list forget that list (it is
    // run and emptied then); a factory destroyed earlier takes itself off.
    void AddCollectionFactory(CSkinUICollectionItemFactory* factory);
    void RemoveCollectionFactory(CSkinUICollectionItemFactory* factory);
    int32_t GetCollectionFactoryCount() const { return int32_t(m_collectionFactories.size()); }

    // Post-open commands (owned), run after the widgets are opened.
    void AddPostOpenCommand(Core::TIReturnCommand<bool>* command) { m_postOpenCommands.emplace_back(command); }

    // Stack access for the element handlers. Each reader answers the top, or the base in the state.
    void PushWidgetItem(const CWidgetItem& item) { m_widgetStack.push_back(item); }
    // Pushes the current widget item again, for handlers that push nothing new but close generically.
    void PushCurrentWidgetItem() { m_widgetStack.push_back(GetCurrentWidgetItem()); }
    const CWidgetItem& GetCurrentWidgetItem() const;
    const CWidgetItem& GetLastClosedItem() const { return m_lastClosedItem; }
    void PushLayoutParent(Layout::IGroupLayoutCell* parent) { m_layoutStack.push_back(parent); }
    Layout::IGroupLayoutCell* GetCurrentLayoutParent() const;
    void PushTable(Layout::CTableLayoutCell* table) { m_tableStack.push_back(table); }
    void PopTable();
    Layout::CTableLayoutCell* GetCurrentTable() const;
    void Push3D(void* entry) { m_3DStack.push_back(entry); }
    // Pushes the current 3-D entry again, for a failed element whose close pops one.
    void PushCurrent3D() { m_3DStack.push_back(GetCurrent3D()); }
    void Pop3D();
    void* GetCurrent3D() const;
    IWidgetOpenCommandList* GetCurrentOpenList();
    // The popup menu under construction (null outside one) and the menus being built inside it.
    void SetCurrentPopupMenu(void* menu) { m_currentPopupMenu = menu; }
    void* GetCurrentPopupMenu() const { return m_currentPopupMenu; }
    void PushMenu(void* menu) { m_menuStack.push_back(menu); }
    void PopMenu()
    {
        if (!m_menuStack.empty())
            m_menuStack.pop_back();
    }
    void* GetCurrentMenu() const { return m_menuStack.empty() ? nullptr : m_menuStack.back(); }
    void AddRootLevelCell(Layout::ILayoutCell* cell) { m_rootLevelCells.push_back(cell); }

    // Layout. The layout step adds the cell (null allowed) to the current layout parent with the
    // element's options, records a cell placed at the root with the skin data and pushes it as the layout
    // parent of the nested elements; the element's close pops it.
    bool PlaceLayoutCell(Layout::IGroupLayoutCell* cell, const Containers::IConstNamedAttributes& attributes);
    // "reflow" and the cell attributes of a group cell.
    bool ReadGroupLayoutAttributes(Layout::CGroupLayoutCell& cell, const Containers::IConstNamedAttributes& attributes);
    // Internal alignment, "display", offsets, minimum and maximum sizes.
    bool ReadLayoutCellAttributes(Layout::IGroupLayoutCell& cell, const Containers::IConstNamedAttributes& attributes);
    // Alignment, explicit position, relative size and flex of a child in its parent; null: nothing.
    bool ReadLayoutOptionsAttributes(Layout::ILayoutOptions* options,
                                     const Containers::IConstNamedAttributes& attributes);
    // The cells that place a widget (native, or light in a light parent) and hold its nested elements.
    // Placed and pushed even when null is answered (a reader failed).
    GUI::CWidgetLayoutCell* CreateWidgetLayoutCell(GUI::IWidget* widget,
                                                   const Containers::IConstNamedAttributes& attributes,
                                                   const Core::C2DSize& size, bool autoWidth, bool autoHeight,
                                                   bool applySize);
    GUI::CLightWidgetLayoutCell* CreateLightWidgetLayoutCell(GUI::ILightWidget* widget,
                                                             const Containers::IConstNamedAttributes& attributes,
                                                             const Core::C2DSize& size, bool autoWidth,
                                                             bool autoHeight, bool applySize);

    // Widget creation, the steps every element that makes a widget goes through. Each answers false when
    // a layout cell step answered no cell or an exposure could not be registered; the widget is created,
    // placed and pushed all the same, so the element's close (CloseElement) always pops one widget item
    // and one layout parent.
    //
    // The common step for a light widget. It lives in the enclosing light-widget host, or gets a native
    // adapter of its own (registered with the skin data) when there is no host, when light widgets are off
    // in the current state, with "system_widget" "true", or with "opengl" "true" outside an OpenGL
    // adapter. owned: the host or the adapter, and the skin data, release the widget; otherwise the caller
    // keeps it. Mouse sensitivity: with mouseSensitiveByDefault on unless "mouse_sensitive" is "false",
    // without it off unless "mouse_sensitive" is "true". The size arguments go to the widget's layout cell.
    bool CreateLightWidget(GUI::ILightWidget* widget, const Containers::IConstNamedAttributes& attributes,
                           bool mouseSensitiveByDefault, const Core::C2DSize& size, bool autoWidth, bool autoHeight,
                           bool applySize, bool owned);
    // The attributes of a native widget: cursor, "visible", "auto_focus", offscreen type ("offscreen_type",
    // "anti_flicker", "buffered"), deferred refresh at refresh priorities above 1, "enabled", "opacity"
    // (fraction, or percentage with "%"), and the exposures ".mouse_over", ".focus", ".opacity" under "id".
    bool ReadWidgetAttributes(GUI::IWidget* widget, const Containers::IConstNamedAttributes& attributes);
    // The same for a light widget, with buffering ("buffered", else "anti_flicker" equal to "true") in place
    // of the offscreen type and the deferred refresh.
    bool ReadLightWidgetAttributes(GUI::ILightWidget* widget, const Containers::IConstNamedAttributes& attributes);
    // The layout step of a native widget: its layout cell (placed and pushed), its opening queued and the
    // widget handed to the skin data when it has no native view yet (unless handOver is false: a widget
    // the caller keeps, such as the skin's own host), and its widget item pushed.
    bool PlaceWidget(GUI::IWidget* widget, const Containers::IConstNamedAttributes& attributes,
                     const Core::C2DSize& size, bool autoWidth, bool autoHeight, bool applySize,
                     bool handOver = true);
    // The layout step of a native adapter around a light widget: its cell, its opening queued, and the item
    // {window, adapter, the light widget as host, OpenGL flag} pushed. The adapter is not handed over here.
    bool PlaceLightWidgetAdapter(GUI::CLightWidgetAdapter* adapter, GUI::ILightWidget* widget,
                                 const Containers::IConstNamedAttributes& attributes, const Core::C2DSize& size,
                                 bool autoWidth, bool autoHeight, bool applySize);
    // "cursor": "system::" and a standard cursor's name, or a cursor file relative to the skin file. Owned
    // by the caller; null without the attribute or when the cursor cannot be made (with a warning).
    GUI::ICursor* CreateCursor(const Containers::IConstNamedAttributes& attributes);
    // An opacity text: a fraction, or a percentage when it holds "%" (an unreadable number is full),
    // clamped to [0, 1]; -1 when absent, empty or NaN.
    static double ReadOpacityText(const char* text);
    // The standard cursor kind of a name that follows "system::"; -1 for an unknown name.
    static int32_t GetSystemCursorKind(const char* name);
    // The image of the attribute named by the parts joined (or the file of the first part's attribute with
    // the other parts inserted before its extension) composed with its "_mask" file, and its mouse mask
    // ("_mouse_mask" file, else the "_mask" file, else the image's alpha), each honouring "ignore_mask_files",
    // "ignore_mask_file" and "ignore_mouse_mask_file". Answers whether the image carries transparency
    // (false without an image): give such an image to its drawer with constant alpha 255.
    // Decodes an image file the skin names (or takes it from the cache), its pixels charged to the skin's
    // budget by check with the decoder's own size before the picture is allocated. A file a bound refuses is
    // named in the log as an error with the reason, and path is emptied (false); a file its decoder cannot read
    // is named as a warning and shows nothing, as a missing file shows nothing.
    bool LoadImageFile(std::unique_ptr<char[]>& path, Graphics::IImageSizeCheck& check);
    bool ReadImageAndMasks(const Containers::IConstNamedAttributes& attributes,
                           std::initializer_list<const char*> names, std::unique_ptr<Graphics::ISharedBitmap>& image,
                           std::unique_ptr<Graphics::ISharedBitmap>& mouseMask);

    // The layout containers.
    bool OpenColumnElement(const Containers::IConstNamedAttributes& attributes);
    bool OpenRowElement(const Containers::IConstNamedAttributes& attributes);
    bool OpenCellElement(const Containers::IConstNamedAttributes& attributes);
    bool OpenLayerStackElement(const Containers::IConstNamedAttributes& attributes);
    bool OpenGroupContainer(const Containers::IConstNamedAttributes& attributes, int32_t layoutType);
    bool CloseGroupContainer();
    bool OpenTableElement(const Containers::IConstNamedAttributes& attributes);
    bool CloseTableElement();
    bool OpenTableRowElement(const Containers::IConstNamedAttributes& attributes);
    bool CloseTableRowElement();
    // IMAGE_GROUP_BOX: a nine-part image frame holding its nested elements; closed by CloseElement.
    bool OpenImageGroupBoxElement(const Containers::IConstNamedAttributes& attributes);

    // Text style: the font, escapement and colour of the element, derived from its parent's and its own
    // "font_*", "text_color" and "font_escapement" attributes. The element's close pops them.
    // Windows start from the default font (reset).
    bool PushTextStyle(const Containers::IConstNamedAttributes& attributes, bool resetFont = false);
    // Changes the entry in place: face, size (absolute, relative, or a percentage of the entry's), size
    // mode, weight, underline, italic and quality.
    void ReadFontAttributes(const Containers::IConstNamedAttributes& attributes, CFontEntry& entry);
    const CFontEntry& GetCurrentFont() const;
    double GetCurrentFontEscapement() const;
    uint32_t GetCurrentTextColor() const;
    int32_t GetTextStyleDepth() const { return int32_t(m_fontStack.size()); }
    // The font every tooltip of the skin starts from (the default description), made on first use.
    Graphics::CFont& GetTooltipFont();

    // Binding by identifier: a link command queued with the model builder and a release command handed to
    // the skin data that connects the target back to the model's placeholder when the skin is unloaded.
    void BindParamById(Core::TIConnect<DataModel::ICaptureParam>* target,
                       const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindConstParamById(Core::TIConnect<DataModel::IConstCaptureParam>* target,
                            const Containers::IConstNamedAttributes& attributes);
    void BindString(Core::TIConnect<DataModel::ICaptureString>* target,
                    const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindConstString(Core::TIConnect<DataModel::IConstCaptureString>* target,
                         const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindCurve(Core::TIConnect<DataModel::IConstCaptureCurve>* target,
                   const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindSurface(Core::TIConnect<DataModel::IConstCaptureSurface>* target,
                     const Containers::IConstNamedAttributes& attributes);
    void BindParamInfo(DataModel::Controls::CParamViewerConfig* target,
                       const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    // "action", else "action_id".
    void BindAction(Core::TIConnect<DataModel::Objects::IConstAction>* target,
                    const Containers::IConstNamedAttributes& attributes);

    CSkinModelFactory& GetModelBuilder() { return m_modelBuilder; }
    CSkinParser* GetParser() const { return m_parser; }
    Core::IMessageLog* GetMessageLog() const { return m_log; }
    ISkinUI* GetSkinData() const { return m_skinData; }
    ISkinUI* GetEnclosingSkinData() const { return m_enclosingSkinData; }
    ISkinResources* GetResources() const { return m_resources; }
    // True during the pass that only records referenced identifiers.
    bool IsPreParsing() const { return m_preParsing; }
    void SetPreParsing(bool preParsing) { m_preParsing = preParsing; }

private:
    struct COpenEntry
    {
        const void* key;
        std::unique_ptr<Core::ICommand> command;
    };

    template <class TKind>
    void Bind(Core::TIConnect<TKind>* target, const char* identifier, TKind* placeholder);
    // The parent of a widget or child about to be opened: the open command for it, or null.
    template <class TMake>
    Core::ICommand* MakeOpenCommand(TMake make) const;
    void RegisterPreParse(const char* element, std::vector<std::string> attributes);
    bool OnRequiresPreParse(const Containers::IConstNamedAttributes& attributes);
    bool OnView3DPreParse(const Containers::IConstNamedAttributes& attributes);
    // Cursor, "visible" and "auto_focus"; then "enabled", "opacity" and the exposures.
    void ReadSharedWidgetAttributes(GUI::IWidgetBase& widget, const Containers::IConstNamedAttributes& attributes);
    bool ReadWidgetStateAttributes(GUI::IWidgetBase& widget, const Containers::IConstNamedAttributes& attributes);
    void Log(int32_t kind, const std::string& text) const;
    void ReleaseCollectionFactories();

    CSkinParser* m_parser;
    std::vector<Layout::IGroupLayoutCell*> m_layoutStack;
    std::vector<Layout::CTableLayoutCell*> m_tableStack;
    std::vector<void*> m_3DStack;
    std::vector<CWidgetItem> m_widgetStack;
    std::vector<CFontEntry> m_fontStack;
    std::vector<double> m_escapementStack;
    std::vector<uint32_t> m_textColorStack;
    CWidgetItem m_lastClosedItem;
    void* m_currentPopupMenu = nullptr;
    std::vector<void*> m_menuStack;
    std::vector<IWidgetOpenCommandList*> m_openListStack;
    std::list<COpenEntry> m_openList;
    Core::IMessageLog* m_log;
    ISkinResources* m_resources;
    CSkinModelFactory m_modelBuilder;
    ISkinUI* m_skinData;
    ISkinUI* m_enclosingSkinData;
    bool m_topLevel = true;
    CHandlerState m_state;
    std::unique_ptr<Graphics::CFont> m_tooltipFont;
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> m_postOpenCommands;
    std::vector<Layout::ILayoutCell*> m_rootLevelCells;
    std::vector<CSkinUICollectionItemFactory*> m_collectionFactories;
    bool m_preParsing = false;
    // Adapters made while building without skin data: nobody else would release them.
    std::vector<std::unique_ptr<GUI::IWidget>> m_orphanWidgets;
    mutable CFontEntry m_stateFontEntry;  // the state's font as an entry, for readers of an empty stack
    std::vector<std::unique_ptr<ICustomWidgetRecord>> m_customWidgets;
};

}  // namespace Tarsk::AppEngine

// The preset file editor ("プリセットファイルの編集"): two sets of one preset type side by side, each
// with its file's path, a menu, a list and a preview of its selected item. Items are dragged
// between the panes, duplicated and deleted; each pane's set is opened, appended to, reverted and
// saved. The editor works on ten sets of its own (a left and a right one per type): the sets the
// tools use are not touched. Closing asks about every changed set before it is lost.
#pragma once

#include "ui/forms/base_forms.h"
#include "ui/lists/list_types.h"
#include "windows/presets/preset_files.h"

#include <array>
#include <cstdint>
#include <memory>

class CGradMngr;
class CPenMethodMngr;
class CPenShapeMngr;
class CToneMngr;
class QAction;
class QListWidget;
class QMenu;
class TDropDownMenu;
class TPaintBox;
class TPathLabel;
class TPresetPreview;
class TSwatchMngr;
class TqZListView;

// The page list's order; the item index is the type.
enum TPresetType : uint8_t
{
    ptPenMtd,
    ptPenNib,
    ptSwatch,
    ptGrad,
    ptTone,
};
inline constexpr int kPresetTypeCount = 5;

// The display type a pane asks for, as a list of the type can show it: nibs show small icons as
// a list, swatches show small and middle icons as a large list.
TListViewType presetPaneListType(TPresetType type, TListViewType asked);

class TFormPresetFile : public TDialogBaseForm
{
  public:
    explicit TFormPresetFile(QWidget *owner = nullptr);
    ~TFormPresetFile() override;

    static constexpr int kClientWidth = 576;
    static constexpr int kClientHeight = 448;

    // Shows the panes of another type (nothing for the type shown).
    void setPresetType(TPresetType type);
    TPresetType presetType() const { return TPresetType(FType); }
    // Fills the pane menu's states for the pane whose menu button is down.
    void PopupPopup();
    void MenuClick(QAction *item);
    // The set of a type and side (0 left, 1 right).
    TPresetSetRef manager(TPresetType type, int side) const;

    QListWidget *LstPage = nullptr;
    TPathLabel *LblPathL = nullptr, *LblPathR = nullptr;
    TDropDownMenu *MenuL = nullptr, *MenuR = nullptr;
    TPaintBox *BoxListViewL = nullptr, *BoxListViewR = nullptr;
    TPaintBox *BoxPreviewL = nullptr, *BoxPreviewR = nullptr;
    QMenu *Popup = nullptr;
    QAction *MenuItemDuplicate = nullptr, *MenuItemDelete = nullptr;
    // Text, small icons, icons, large icons, small list, list, large list.
    QAction *MenuDispText = nullptr, *MenuDispIconS = nullptr, *MenuDispIconM = nullptr,
            *MenuDispIconL = nullptr, *MenuDispListS = nullptr, *MenuDispListM = nullptr,
            *MenuDispListL = nullptr;
    QAction *MenuSetRevert = nullptr, *MenuSetAppend = nullptr, *MenuSetSave = nullptr,
            *MenuSetOpen = nullptr;

    // The current type's lists and previews (owned by the form).
    TqZListView *ListViewL = nullptr, *ListViewR = nullptr;
    TPresetPreview *PreviewL = nullptr, *PreviewR = nullptr;
    TqZListView *FLastMenu = nullptr;
    std::array<TListViewType, 2> FLastListTypes{lvListS, lvListS};

    // Closing goes through here: a changed set is saved, dropped or keeps the editor open.
    void done(int r) override;

  protected:
    void wheelEvent(QWheelEvent *ev) override;
    bool eventFilter(QObject *watched, QEvent *ev) override;
    void resizeEvent(QResizeEvent *ev) override;

  private:
    // The wheel at a point of the form: true when a list took it.
    bool FormMouseWheel(QWheelEvent &ev);
    void buildMenu();
    void BrushSetChange();
    void NibSetChange();
    void SwatchSetChange();
    void GradSetChange();
    void ToneSetChange();
    // Both previews and both path labels from their lists.
    void refreshPanes();
    void refreshPreview(TqZListView *list, TPresetPreview *preview);
    TqZListView *makeList(TPresetType type, int side);
    TPresetPreview *makePreview(TPresetType type, int side);
    void releaseLists();
    void releasePreviews();
    // Asks about each changed set; false when the editor stays open.
    bool confirmClose();
    QAction *dispItem(TListViewType type) const;

    std::unique_ptr<CPenMethodMngr> PenMtdMngrL, PenMtdMngrR;
    std::unique_ptr<CPenShapeMngr> PenNibMngrL, PenNibMngrR;
    std::unique_ptr<TSwatchMngr> SwatchMngrL, SwatchMngrR;
    std::unique_ptr<CGradMngr> GradMngrL, GradMngrR;
    std::unique_ptr<CToneMngr> ToneMngrL, ToneMngrR;
    uint8_t FType = 255;
    bool FClosing = false;
};

// Shows the editor modally; true when it could be made.
bool showPresetFileEditor();

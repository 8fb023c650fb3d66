/*
 * Turns a flat table of depth-marked lines into the main window's menu bar. buildMenus first
 * creates the actions, then fillMainMenu walks the table once, keeping a stack of the menus still
 * open, and resolves each plain line to an action through findAction. Two hidden items stay behind
 * in m_fileMenu and m_windowListAnchor to hold the places of lists whose content changes. A second
 * pass hooks the menus' aboutToShow, so the actions shown in a menu are updated just before it
 * appears. The help captions are set by a separate call, which has an effect only once the actions
 * exist.
 */
#include "app/mainform/main_menu.h"

#include "app/actions/action_list.h"
#include "app/mainform/main_form.h"
#include "platform/system/environment.h"

#include <QMenu>
#include <QMenuBar>

#include <vector>

namespace main_menu_tree {

// Order is what nests the lines, since a line has no parent field: moving a "+caption" line
// without the depth 2 lines after it leaves them under the wrong menu or under none. An action
// line is looked up by its text, so renaming an action means changing its line here too. In the
// captions, the letter after & is the keyboard mnemonic.
constexpr SMainMenuLine kTree[] = {
    {0, "ファイル(&F)"},
    {1, "ActFileNew"},
    {1, "ActFileNewFromCB"},
    {1, "ActFileOpen"},
    {1, "ActEventOpen"},
    {1, "-"},
    {1, "@recent"},
    {1, "ActFileClose"},
    {1, "ActFileSave"},
    {1, "ActFileSaveAs"},
    {1, "ActEventSaveAs"},
    {1, "ActFileRevert"},
    {1, "-"},
    {1, "ActFileNewFromTwain32"},
    {1, "-"},
    {1, "ActLyrSaveAs"},
    {1, "ActFileSaveAuto"},
    {1, "-"},
    {1, "ActFilePrinterSetup"},
    {1, "ActFilePrintPreview"},
    {1, "ActFilePrint"},
    {1, "-"},
    {1, "ActFileExit"},

    {0, "編集(&E)"},
    {1, "ActEditUndo"},
    {1, "ActEditRedo"},
    {1, "-"},
    {1, "ActEditCut"},
    {1, "ActEditCopyLayer"},
    {1, "ActEditCopyImage"},
    {1, "ActEditPasteNew"},
    {1, "-"},
    {1, "ActEditFill"},
    {1, "ActEditDelete"},
    {1, "ActEditDens2A"},
    {1, "-"},
    {1, "ActEditUndoClear"},
    {1, "ActEventRecStop"},
    {1, "-"},
    {1, "ActEditShortCutOpt"},
    {1, "ActEditPresetFile"},
    {1, "ActEditOpt"},

    {0, "画像(&I)"},
    {1, "ActImgSize"},
    {1, "ActImgTrim"},
    {1, "-"},
    {1, "ActImgReso"},
    {1, "ActImgCanvasCol"},
    {1, "-"},
    {1, "ActImgFlipH"},
    {1, "ActImgFlipV"},
    {1, "-"},
    {1, "ActImgRot90"},
    {1, "ActImgRot270"},
    {1, "ActImgRot180"},
    {1, "-"},
    {1, "ActImgInvert"},

    {0, "レイヤ(&L)"},
    {1, "ActLyrNew"},
    {1, "ActLyrDup"},
    {1, "ActLyrDel"},
    {1, "-"},
    {1, "ActLyrSelDup"},
    {1, "ActLyrSelNew"},
    {1, "-"},
    {1, "ActLyrClipUnder"},
    {1, "ActLyrReleaseClipGroup"},
    {1, "ActLyrMergeClipGroup"},
    {1, "-"},
    {1, "+透明部分(&A)"},
    {2, "ActLyrClearA"},
    {2, "ActLyrFillA"},
    {2, "ActLyrInvertA"},
    {2, "ActLyrSel2A"},
    {2, "-"},
    {2, "ActLyrProtectA"},
    {1, "-"},
    {1, "ActLyrMergeD"},
    {1, "ActLyrMergeV2"},
    {1, "ActLyrMergeV"},
    {1, "-"},
    {1, "+変形(&T)"},
    {2, "actLyrFlipLR"},
    {2, "actLyrFlipTB"},
    {2, "-"},
    {2, "ActLyrRot90"},
    {2, "ActLyrRot270"},
    {2, "actLyrRot180"},
    {2, "ActLyrRot"},
    {2, "-"},
    {2, "ActLyrScale"},
    {2, "-"},
    {2, "ActLyrTrans"},
    {1, "+表示(&V)"},
    {2, "ActViewCurLyr"},
    {2, "ActViewAllLyr"},
    {2, "ActViewNoLyr"},
    {2, "ActViewFlipLyr"},
    {1, "ActLyrTrimOut"},
    {1, "ActLyrOpt"},

    {0, "選択範囲(&S)"},
    {1, "ActSelAll"},
    {1, "ActSelCancel"},
    {1, "ActSelInvert"},
    {1, "-"},
    {1, "ActSelColorRange"},
    {1, "-"},
    {1, "ActSelExp1"},
    {1, "ActSelCol1"},
    {1, "-"},
    {1, "ActSelExp"},
    {1, "ActSelCol2"},
    {1, "ActSelTrans"},
    {1, "-"},
    {1, "ActMaskNew"},
    {1, "ActMaskNewFromLyrD"},
    {1, "ActMaskNewFromLyrA"},
    {1, "ActMaskDup"},
    {1, "ActMaskDel"},
    {1, "-"},
    {1, "ActSelEnable"},
    {1, "ActMaskTrimOut"},
    {1, "ActMaskOption"},

    {0, "フィルタ(&T)"},
    {1, "ActFilterRepeat"},
    {1, "-"},
    {1, "+色調補正(&A)"},
    {2, "actFilterLevels4"},
    {2, "actFilterGamma4"},
    {2, "actFilterContrast4"},
    {2, "actFilterHLS4"},
    {2, "actFilterMono"},
    {2, "-"},
    {2, "actFilterNega"},
    {2, "actFilterSolarization"},
    {2, "-"},
    {2, "actFilterMonotone"},
    {2, "actFilterPoster4"},
    {2, "-"},
    {2, "actFilterGradateMap"},
    {1, "+ぼかし・シャープ(&B)"},
    {2, "actFilterBlur"},
    {2, "actFilterBlurStrong"},
    {2, "actFilterBlurMove4"},
    {2, "actFilterBlurZoom"},
    {2, "actFilterGauss"},
    {2, "-"},
    {2, "actFilterSharp4"},
    {2, "actFilterSharpStrong4"},
    {2, "actFilterSharpCustom4"},
    {1, "+描画(&R)"},
    {2, "actFilterCloud"},
    {2, "actFilterCloud2"},
    {2, "actFilterRock"},
    {2, "actFilterPlasma"},
    {2, "-"},
    {2, "actFilterTile"},
    {2, "-"},
    {2, "actFilterFloor"},
    {2, "actFilterLighting"},
    {1, "+変形(&T)"},
    {2, "actFilterTwist"},
    {2, "actFilterWave"},
    {2, "actFilterPolar"},
    {2, "-"},
    {2, "actFilterFlipLR"},
    {2, "actFilterFlipTB"},
    {2, "-"},
    {2, "actFilterRot180"},
    {2, "actFilterRotate4"},
    {2, "-"},
    {2, "actFilterZoom4"},
    {1, "-"},
    {1, "actFilterNoise4"},
    {1, "actFilterDifuse"},
    {1, "actFilterMosaic4"},
    {1, "actFilterMedian4"},
    {1, "actFilterEmboss4"},
    {1, "actFilterFindEdge"},
    {1, "actFilterHalftone"},
    {1, "-"},
    {1, "actFilterCustom55"},

    {0, "表示(&V)"},
    {1, "ActViewZoomI"},
    {1, "ActViewZoomO"},
    {1, "ActViewZoomCancel"},
    {1, "ActViewAtcualPixel"},
    {1, "ActViewSizeFit"},
    {1, "-"},
    {1, "ActViewRot0"},
    {1, "ActViewRot90"},
    {1, "ActViewRot270"},
    {1, "ActViewRot180"},
    {1, "-"},
    {1, "ActViewFlipHor"},
    {1, "-"},
    {1, "ActViewCanvasCol"},
    {1, "ActViewBGPat"},
    {1, "ActViewSel"},
    {1, "ActViewGrid"},
    {1, "ActViewAA"},
    {1, "-"},
    {1, "ActViewSnap"},
    {1, "+スナップ先"},
    {2, "ActViewSnapGrid"},
    {1, "-"},
    {1, "ActEventPause"},
    {1, "ActEventStep"},
    {1, "+再生速度(&D)"},
    {2, "ActEventWait0"},
    {2, "ActEventWait1"},
    {2, "ActEventWait2"},
    {2, "ActEventWait3"},
    {2, "ActEventWait4"},
    {2, "ActEventWait5"},
    {2, "ActEventWait6"},
    {2, "ActEventWait7"},
    {2, "ActEventWait8"},
    {2, "ActEventWait9"},
    {1, "ActEventStop"},

    {0, "ウインドウ(&W)"},
    {1, "+ドキュメント(&D)"},
    {2, "actWindowCascade"},
    {2, "actWindowTileVertical"},
    {2, "actWindowTileHorizontal"},
    {2, "actWindowArrange"},
    {2, "actWindowMinimizeAll"},
    {2, "-"},
    {2, "@windows"},
    {1, "-"},
    {1, "actShowToolBox"},
    {1, "actShowCtrlWindow"},
    {1, "-"},
    {1, "actShowPreviewWindow"},
    {1, "ActShowInfomationView"},
    {1, "ActShowEventView"},
    {1, "-"},
    {1, "actShowColorWindow"},
    {1, "actShowPalWindow"},
    {1, "actShowPenMtdList"},
    {1, "-"},
    {1, "actShowLayerWindow"},
    {1, "actShowSelectWindow"},
    {1, "-"},
    {1, "ActShowLoupeWindow"},
    {1, "actShowQZ5CtrlWindow"},
    {1, "actShowPenNibList"},
    {1, "-"},
    {1, "actWindowInitAllPos"},
    {1, "-"},

    {0, "ヘルプ(&H)"},
    {1, "actWebHelp"},
    {1, "-"},
    {1, "actAboutBox"},
};

} // namespace main_menu_tree

// The span points at a constant array with static storage, so callers may keep it, and the item
// pointers in it, for the whole run.
std::span<const SMainMenuLine> mainMenuTree()
{
    return main_menu_tree::kTree;
}

// ---- the menu bar

void TMainForm::buildMenus()
{
    // The actions must exist before the menus are filled: fillMainMenu finds them by name and
    // leaves out a line whose name gives null.
    createActions();
    fillMainMenu();
    // This action has no line in the tree, so it is reached through this field or by name and not
    // through the menu bar.
    actHelp = findAction(QStringLiteral("actOpenHtmlHelp"));
    actWebHelp = findAction(QStringLiteral("actWebHelp"));
    actAboutBox = findAction(QStringLiteral("actAboutBox"));
}

// Builds the bar in one pass over the tree and then connects the update handlers. It appends to
// the menu bar and to m_menus without clearing them, so a second call would add the whole set of
// menus again.
void TMainForm::fillMainMenu()
{
    // open[d] is the menu that receives the lines of depth d + 1, so the last element is the one
    // being filled.
    std::vector<QMenu *> open; // the menu of each depth
    for (const SMainMenuLine &line : mainMenuTree()) {
        const QString item = QString::fromUtf8(line.item);
        if (line.depth == 0) {
            QMenu *menu = menuBar()->addMenu(item);
            m_menus.push_back(menu);
            // A new top menu closes whatever was open before it, sub-menus included, and leaves a
            // stack of one.
            open.assign(1, menu);
            continue;
        }
        // Cutting the stack to the line's depth closes the deeper sub-menus. After "+透明部分(&A)" the
        // stack holds the layer menu and that sub-menu; its depth 2 lines keep both, and the "-"
        // at depth 1 cuts it to one, so the separator lands in the layer menu. A line may be at
        // most one level deeper than the last opened menu: resize would otherwise append null
        // pointers and back() would return one.
        open.resize(line.depth);
        QMenu *menu = open.back();
        if (item == QLatin1String("-")) {
            menu->addSeparator();
        } else if (item.startsWith(QLatin1Char('+'))) {
            // mid(1) drops the "+" marker. The new menu goes on the stack, so the depth 2 lines
            // that follow land in it.
            open.push_back(menu->addMenu(item.mid(1)));
        } else if (item == QLatin1String("@recent")) {
            // The recent-files list puts its sub-menu before this hidden item.
            m_fileMenu = new QMenu(QStringLiteral("最近使用したファイルを開く(&R)"), this);
            // The main window is the parent of this menu, and addAction takes no ownership of the
            // menu's action. The menu is therefore not a child of the top menu either, and the
            // findChildren call below does not reach it.
            menu->addAction(m_fileMenu->menuAction());
            m_fileMenu->menuAction()->setVisible(false);
        } else if (item == QLatin1String("@windows")) {
            // An action without text serves purely as a position: entries inserted before it stay
            // at the end of the document sub-menu, after the separator.
            m_windowListAnchor = menu->addAction(QString());
            m_windowListAnchor->setVisible(false);
        } else if (TMainAction *a = findAction(item)) {
            // The menu gets the shared action object itself and not a copy, so a change to its
            // caption or state shows here at once.
            menu->addAction(a);
        }
    }
    // Each menu shows its actions' state as it opens (and the tool window's menus show the same
    // actions, updated by their own menus).
    for (QMenu *top : m_menus) {
        // findChildren searches recursively, so nested sub-menus are found too, but it does not
        // return the menu it is called on; that is why top is added by hand.
        QList<QMenu *> menus = top->findChildren<QMenu *>();
        menus.prepend(top);
        for (QMenu *m : menus)
            QObject::connect(m, &QMenu::aboutToShow, this, [this, m] {
                // The list is read at each opening, so entries added after this pass are updated
                // as well. The cast skips separators, sub-menu entries and the hidden anchor,
                // which are plain QAction objects.
                for (QAction *a : m->actions())
                    if (auto *ma = dynamic_cast<TMainAction *>(a))
                        ma->Update(*this);
            });
    }
}

// Sets the captions of the three help actions, the last one built from gAppTitle, so the title
// must be set before this runs. A name that finds no action is passed over, which means a call
// before createActions changes nothing.
void TMainForm::setHelpMenuCaptions()
{
    auto set = [this](const char *name, const QString &caption) {
        if (TMainAction *a = findAction(QString::fromLatin1(name)))
            a->setCaption(caption);
    };
    set("actOpenHtmlHelp", QStringLiteral("ヘルプ(&H)..."));
    set("actWebHelp", QStringLiteral("Webヘルプ(&W)..."));
    set("actAboutBox", QStringLiteral("%1 について(&A)...").arg(gAppTitle));
}

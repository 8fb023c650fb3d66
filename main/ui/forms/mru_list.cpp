/*
 * Keeps a short list of file paths, mirrors it as menu entries and stores it in the registry-style
 * key store. FMenuItems is the data; FItems and FSubmenus only track what UpdateMenu() built from
 * it. A change to the paths or to a display setting ends in UpdateMenu(), which takes the old
 * entries out and builds new ones. A click finds its path through the entry's number, so menu and
 * list have to be rebuilt together. Load() and Save() use values numbered in list order.
 */
#include "ui/forms/mru_list.h"

#include "platform/system/registry.h"

#include <QFontMetrics>
#include <QMenu>
#include <QRegularExpression>

#include <algorithm>
#include <map>

// May stay null: UpdateMenu() then measures captions in the default font. The list does not delete
// it.
TMRUMenuCanvas *gMRUMenuCanvas = nullptr;

// With "C:\a\b\c.png" the candidates are "C:\...\a\b\c.png", "C:\...\b\c.png" and "C:\...\c.png",
// and the first that fits is returned. The result can still be wider than maxWidth when even the
// last one is too wide.
QString MinimizeName(const QString &path, const QFont &font, int maxWidth)
{
    const QFontMetrics fm(font);
    const int full = fm.horizontalAdvance(path);
    if (full <= maxWidth)
        return path;
    // A backslash separates folders only in a path without any slash; otherwise it is taken as
    // part of a name.
    const QChar sep = path.contains(u'\\') && !path.contains(u'/') ? u'\\' : u'/';
    QStringList parts = path.split(sep);
    if (parts.size() < 3)
        return path;                        // a root and a name: nothing to leave out
    const QString root = parts.takeFirst(); // "" for "/x", "C:" for "C:\x"
    const QString name = parts.takeLast();
    // Leading folders go first; the name stays whole even when it alone is too wide.
    while (true) {
        const QString s = root + sep + QStringLiteral("...") + sep +
                          (parts.isEmpty() ? name : parts.join(sep) + sep + name);
        const int width = fm.horizontalAdvance(s);
        if (width <= maxWidth)
            return s;
        if (parts.isEmpty()) // as short as it gets; never longer than the path itself
            return width < full ? s : path;
        parts.removeFirst();
    }
}

TMRUFileList::TMRUFileList(QObject *owner) : QObject(owner) {}

TMRUFileList::~TMRUFileList()
{
    if (FAutoSave)
        Save();
    // No click is running now: the entries, then their submenus, can go at once.
    for (const QPointer<TMRUMenuItem> &item : FItems)
        delete item.data();
    FItems.clear();
    // The submenus are created without a parent, so nothing else would delete them.
    for (const QPointer<QMenu> &menu : FSubmenus)
        delete menu.data();
    FSubmenus.clear();
}

int TMRUFileList::indexOf(const QString &aFile) const
{
    for (int i = 0; i < FMenuItems.size(); ++i)
        // Letter case tells two files apart on this system's disks: "Sketch.png" and
        // "sketch.png" are two entries, each opening its own file.
        if (FMenuItems[i] == aFile)
            return i;
    return -1;
}

void TMRUFileList::trim()
{
    while (FMenuItems.size() > FMaximum)
        FMenuItems.removeLast();
}

// FInhibitUpdate lets AddStringList() make many changes for one rebuild.
void TMRUFileList::rebuild()
{
    if (!FInhibitUpdate)
        UpdateMenu();
}

void TMRUFileList::setMaximum(uint8_t v)
{
    if (v < FMenuItems.size()) {
        // Set before trim(), which cuts the list to FMaximum. The uint8_t range also keeps each
        // position within what ItemNumber can hold.
        FMaximum = v;
        trim();
        UpdateMenu();
    }
    FMaximum = v;
}

void TMRUFileList::setUseSubmenu(bool v)
{
    if (v != FUseSubmenu) {
        FUseSubmenu = v;
        UpdateMenu();
    }
}

void TMRUFileList::setInsertSeparator(bool v)
{
    if (v != FInsertSeparator) {
        FInsertSeparator = v;
        UpdateMenu();
    }
}

void TMRUFileList::setSubmenuName(const QString &v)
{
    if (v != FSubmenuName) {
        FSubmenuName = v;
        // Without a submenu the name is not visible; it is stored for the next rebuild that uses
        // one.
        if (FUseSubmenu)
            UpdateMenu();
    }
}

void TMRUFileList::setMaxCaptionWidth(int32_t v)
{
    if (v != FMaxCaptionWidth) {
        FMaxCaptionWidth = v;
        UpdateMenu();
    }
}

void TMRUFileList::setFileMenu(QAction *menu)
{
    // Needed here because UpdateMenu() returns at once for a null menu and would leave the entries
    // in the old one.
    RemoveAllItems();
    FFileMenu = menu;
    UpdateMenu();
}

// A path already listed moves to the front whatever Index says. For a new one Index is clamped: -3
// inserts at the front, 99 at the end. If that makes the list too long, the last path drops out.
void TMRUFileList::InsertItem(int Index, const QString &aFile)
{
    const int at = indexOf(aFile);
    if (at >= 0) {
        FMenuItems.move(at, 0);
    } else {
        FMenuItems.insert(std::clamp<qsizetype>(Index, 0, FMenuItems.size()), aFile);
        trim();
    }
    rebuild();
}

// A new path goes to the end, so in a full list it is the one trim() drops; InsertItem() at 0
// pushes out the oldest instead. A known path moves to the front: adding a and then b to the list
// a, b leaves b, a.
void TMRUFileList::AddItem(const QString &aFile)
{
    const int at = indexOf(aFile);
    if (at >= 0) {
        FMenuItems.move(at, 0);
    } else {
        FMenuItems.append(aFile);
        trim();
    }
    rebuild();
}

// The new path takes over the old one's position and does not move to the front.
void TMRUFileList::ReplaceItem(const QString &OldItem, const QString &NewItem)
{
    const int at = indexOf(OldItem);
    if (at < 0)
        return;
    FMenuItems[at] = NewItem;
    rebuild();
}

void TMRUFileList::RemoveItem(const QString &aFile)
{
    const int at = indexOf(aFile);
    if (at < 0)
        return;
    FMenuItems.removeAt(at);
    UpdateMenu();
}

void TMRUFileList::AddStringList(const QStringList &Files)
{
    FInhibitUpdate = true;
    for (const QString &f : Files)
        AddItem(f);
    FInhibitUpdate = false;
    UpdateMenu();
}

void TMRUFileList::RemoveAllItems()
{
    // An entry may be the one whose click is being handled: it leaves its menus now and is
    // deleted once the click is over.
    for (const QPointer<TMRUMenuItem> &item : FItems)
        if (item) {
            // associatedObjects() returns its own copy of the list, so removing the action inside
            // the loop does not disturb it.
            for (QObject *o : item->associatedObjects())
                if (auto *menu = qobject_cast<QMenu *>(o))
                    menu->removeAction(item);
            item->deleteLater();
        }
    FItems.clear();
    for (const QPointer<QMenu> &menu : FSubmenus)
        if (menu)
            menu->deleteLater();
    FSubmenus.clear();
}

std::vector<TMRUMenuItem *> TMRUFileList::menuItems() const
{
    std::vector<TMRUMenuItem *> out;
    for (const QPointer<TMRUMenuItem> &item : FItems)
        if (item)
            out.push_back(item);
    return out;
}

void TMRUFileList::UpdateMenu()
{
    if (!FFileMenu)
        return;
    // Comes before the test for an empty list, so that removing the last path also clears the
    // menu, and before the target is chosen, so that the list's own entries do not count as the
    // submenu's content.
    RemoveAllItems();
    if (FMenuItems.isEmpty())
        return;
    // The target menu and the action the entries go before (null: at the end).
    QMenu *target = FFileMenu->menu();
    QAction *before = nullptr;
    // A file menu action whose submenu has entries gets the paths at the end of that submenu.
    // Otherwise they go into the first menu that holds the action, right before it.
    if (!target || target->actions().isEmpty()) {
        target = nullptr;
        for (QObject *o : FFileMenu->associatedObjects())
            if ((target = qobject_cast<QMenu *>(o)))
                break;
        before = FFileMenu;
        if (!target)
            return;
    }
    auto insert = [&](TMRUMenuItem *item) {
        target->insertAction(before, item);
        FItems.emplace_back(item);
    };
    if (FInsertSeparator) {
        auto *sep = new TMRUMenuItem(this);
        sep->setText(QStringLiteral("-"));
        sep->setSeparator(true);
        insert(sep);
    }
    // From here on the numbered entries go to the end of the new submenu, while the separator and
    // the submenu's own entry stay in the outer menu.
    if (FUseSubmenu) {
        auto *sub = new TMRUMenuItem(this);
        sub->setText(FSubmenuName);
        auto *menu = new QMenu();
        FSubmenus.emplace_back(menu);
        sub->setMenu(menu);
        insert(sub);
        target = menu;
        before = nullptr;
    }
    const QFont font = gMRUMenuCanvas ? gMRUMenuCanvas->Font : QFont();
    for (int i = 0; i < FMenuItems.size(); ++i) {
        auto *item = new TMRUMenuItem(this);
        // The ampersand makes the first digit the entry's access key. The prefix is not part of
        // the measured width: FMaxCaptionWidth limits the path alone, and 0 turns shortening off.
        const QString prefix = QStringLiteral("&%1 ").arg(i + 1);
        item->FullCaption = prefix + FMenuItems[i];
        item->setText(FMaxCaptionWidth != 0
                          ? prefix + MinimizeName(FMenuItems[i], font, FMaxCaptionWidth)
                          : item->FullCaption);
        item->ItemNumber = uint8_t(i + 1);
        connect(item, &QAction::triggered, this, [this, item] { MenuItemClick(item); });
        insert(item);
    }
}

// The separator and the submenu entry keep ItemNumber 0, which gives index -1 and is turned away
// by the range check.
void TMRUFileList::MenuItemClick(TMRUMenuItem *item)
{
    const int index = item->ItemNumber - 1;
    if (index < 0 || index >= FMenuItems.size())
        return;
    // Copied, because the removal below takes the string out of the list. The item itself stays
    // valid for the callback even after UpdateMenu(), which deletes old entries only once control
    // is back in the event loop.
    const QString path = FMenuItems[index];
    if (FRemoveOnClick) {
        FMenuItems.removeAt(index);
        UpdateMenu();
    }
    if (OnMRUItemClick)
        OnMRUItemClick(item, path);
}

void TMRUFileList::Loaded()
{
    if (FAutoSave)
        Load();
}

// The default names give "Software\My Application\MRU Items": leading backslashes are dropped from
// the first part.
QString TMRUFileList::sectionPath() const
{
    QString name = FAutoSaveName;
    while (name.startsWith(u'\\'))
        name.remove(0, 1);
    return name + u'\\' + FAutoSaveKey;
}

bool TMRUFileList::Load()
{
    if (FAutoSaveName.isEmpty() || FAutoSaveKey.isEmpty())
        return false;
    CRegistry store;
    const std::optional<CRegKey> key = store.openKey(sectionPath(), false);
    if (!key)
        return false;
    // The values are outside input: only "path<n>", in number order, each path once.
    static const QRegularExpression pathName(QStringLiteral("^path(\\d{1,9})$"));
    // Ordered by number, so path10 comes after path2, which sorting by name would reverse. When
    // two names carry the same number, such as path1 and path01, the first one read stays.
    std::map<int, QString> byNumber;
    for (const QString &name : key->valueNames()) {
        // At most nine digits match, so toInt() cannot overflow: 999999999 still fits an int.
        const QRegularExpressionMatch m = pathName.match(name);
        if (!m.hasMatch())
            continue;
        if (const std::optional<QString> v = key->readString(name); v && !v->isEmpty())
            byNumber.emplace(m.captured(1).toInt(), *v);
    }
    // Cleared only once the key is open: a failed load leaves the current list as it was.
    FMenuItems.clear();
    for (const auto &[n, path] : byNumber) {
        if (FMenuItems.size() >= FMaximum)
            break;
        if (indexOf(path) < 0)
            FMenuItems.append(path);
    }
    UpdateMenu();
    return true;
}

bool TMRUFileList::Save()
{
    if (FAutoSaveName.isEmpty() || FAutoSaveKey.isEmpty())
        return false;
    CRegistry store;
    std::optional<CRegKey> key = store.openKey(sectionPath(), true);
    if (!key)
        return false;
    // Old values go first, or a list shrunk from five paths to three would leave path3 and path4
    // to be loaded again. Every value of the key is deleted, so nothing else may be kept in this
    // section.
    for (const QString &name : key->valueNames())
        key->deleteValue(name);
    bool ok = true;
    // The write stands before "&& ok", so the remaining paths are still written after one has
    // failed.
    for (int i = 0; i < FMenuItems.size(); ++i)
        ok = key->writeString(QStringLiteral("path%1").arg(i), FMenuItems[i]) && ok;
    // flush() comes first for the same reason: it runs even when a write has failed.
    return store.flush() && ok;
}

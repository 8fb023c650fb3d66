// The name of a command in the words that name it, from its menu item's caption.
#pragma once

#include <QString>

// The caption as the command's name: the key text after a tab, the accelerator "(&M)" with all
// that follows it (the ellipsis of an item that opens a dialog) and a closing ellipsis left out,
// a lone "&" dropped and a doubled one read as the "&" the item shows. "下のレイヤと結合(&M)" names
// 下のレイヤと結合, "画像サイズ(&S)...\tCtrl+Alt+I" names 画像サイズ.
QString commandName(const QString &caption);

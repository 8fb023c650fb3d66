/*
 * Reduces a menu caption to plain text, cutting its tail before the ampersands are resolved.
 */
#include "ui/base/menu_caption.h"

QString commandName(const QString &caption)
{
    QString name = caption.section(QLatin1Char('\t'), 0, 0);
    const qsizetype accelerator = name.indexOf(QLatin1String("(&"));
    if (accelerator >= 0)
        name.truncate(accelerator);
    if (name.endsWith(QLatin1String("...")))
        name.chop(3);
    QString out;
    out.reserve(name.size());
    // "A && &B" gives "A & B": the extra ++i steps over the second half of a pair.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != QLatin1Char('&'))
            out += name[i];
        else if (i + 1 < name.size() && name[i + 1] == QLatin1Char('&'))
            out += name[++i];
    }
    return out;
}

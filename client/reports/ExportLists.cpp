/*
 * Parses and checks the comma lists that drive parted exports. SplitCommaList turns script text
 * into items, each FirstInvalid check returns the index of the first bad item, and the other
 * helpers build page ranges, default folders and target names from lists that have already been
 * checked. Paths and names are only inspected as text.
 */
#include "reports/ExportLists.h"

namespace harkel {

QStringList SplitCommaList(const QString &text)
{
    QStringList items;
    if (text.isEmpty())
        return items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        QString item;
        if (i < n && text[i] == u'"') {
            // Quoted: to the closing quote, a doubled quote standing for one;
            // whatever follows up to the next comma belongs to the item too.
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        }
        // After a quoted part, i points past the closing quote, so "a,b"c,d gives the items a,bc
        // and d.
        const qsizetype comma = text.indexOf(u',', i);
        item += text.mid(i, comma < 0 ? -1 : comma - i);
        items << item;
        if (comma < 0)
            break;
        i = comma + 1;
    }
    // For ",1,5" the split gives "", "1" and "5", and the empty first item is dropped; a blank
    // item anywhere else is kept.
    if (!items.isEmpty() && items.first().trimmed().isEmpty())
        items.removeFirst();
    return items;
}

bool ReadFirstPage(const QString &item, int &page)
{
    qsizetype i = 0;
    while (i < item.size() && item[i] == u' ')
        ++i;
    qsizetype start = i;
    if (i < item.size() && (item[i] == u'+' || item[i] == u'-'))
        ++i;
    const qsizetype digits = i;
    while (i < item.size() && item[i] >= u'0' && item[i] <= u'9')
        ++i;
    // Fails when there are no digits ("+", "") or when something follows them ("3a", "3 "); toInt
    // can still fail on overflow.
    if (i == digits || i != item.size())
        return false;
    bool ok = false;
    page = item.mid(start).toInt(&ok);
    return ok;
}

int FirstInvalidFirstPage(const QStringList &pages, int pageCount)
{
    int previous = 0;
    for (int i = 0; i < pages.size(); ++i) {
        int page = 0;
        // Pages must rise strictly: with pageCount 20, "1,5,5" fails at index 2 and "1,25" fails
        // at index 1.
        if (!ReadFirstPage(pages[i], page) || page < 1 || page > pageCount || (i > 0 && page <= previous))
            return i;
        previous = page;
    }
    return -1;
}

namespace {

bool HasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
}

} // namespace

int FirstInvalidPath(const QStringList &paths)
{
    static const QString notAllowed = QStringLiteral(":*?\"<>|");
    for (int i = 0; i < paths.size(); ++i) {
        const QString item = paths[i].trimmed();
        const bool badCharacter =
            HasControl(item) || std::any_of(item.begin(), item.end(), [](QChar c) { return notAllowed.contains(c); });
        const QString folder = QString(item).replace(u'\\', u'/');
        const bool fromRoot = folder.startsWith(u'/');
        const bool upward = folder.split(u'/').contains(QStringLiteral(".."));
        if (badCharacter || fromRoot || upward)
            return i;
    }
    return -1;
}

bool IsValidFileName(const QString &name)
{
    static const QString notAllowed = QStringLiteral("\\/:*?\"<>|");
    const QString trimmed = name.trimmed();
    // Control characters are checked on the untrimmed name and the dots on the trimmed one, so "
    // .. " is refused.
    if (trimmed.isEmpty() || trimmed == u"." || trimmed == u".." || HasControl(name))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return notAllowed.contains(c); });
}

int FirstInvalidFileName(const QStringList &names)
{
    for (int i = 0; i < names.size(); ++i)
        if (!IsValidFileName(names[i]))
            return i;
    return -1;
}

QString PartPageRange(const QStringList &pages, int i)
{
    // With first pages "1", "5" and "9" this gives "1-4", "5-8" and "9-"; the result of
    // ReadFirstPage is ignored because the list must already be valid.
    if (i + 1 >= pages.size())
        return pages[i].trimmed() + u'-';
    int next = 0;
    ReadFirstPage(pages[i + 1], next);
    return pages[i].trimmed() + u'-' + QString::number(next - 1);
}

QString DefaultPartsPath(const QString &pageList)
{
    const QString trimmed = pageList.trimmed();
    qsizetype commas = trimmed.count(u',');
    if (trimmed.startsWith(u','))
        --commas;
    // "1,5,9" gives ".,,", which splits into "." and two blanks; a blank folder keeps the previous
    // one, so all three parts go into ".".
    return u'.' + QString(qMax<qsizetype>(0, commas), u',');
}

QString WithExtension(const QString &name, const QString &extension)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot > 0 keeps a leading dot as part of the name: ".cfg" becomes ".cfg.pdf", while "a.b"
    // becomes "a.pdf".
    return (dot > 0 ? name.left(dot) : name) + u'.' + extension;
}

QString FolderOf(const QString &item)
{
    QString folder = item.trimmed().replace(u'\\', u'/');
    // size() > 1 stops a lone "/" from being chopped to empty.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace harkel

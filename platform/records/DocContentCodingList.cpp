// The coding list and its Persian sort order.

#include "records/DocContent.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace harkel {
namespace {

// The key of one UTF-16 code unit (see FarsiSortKey).
constexpr char16_t FarsiKeyUnit(char16_t c)
{
    switch (c) {
    case u'\u067E': // peh, after beh
        return u'\u0629';
    case u'\u0686': // tcheh, after jeem
        return u'\u062E';
    case u'\u0698': // jeh, after zain
        return u'\u0635';
    case u'\u06AF': // gaf, after kaf
        return u'\u0647';
    case u'\u0647': // heh and waw trade places
        c = u'\u0648';
        break;
    case u'\u0648':
        c = u'\u0647';
        break;
    case u'\u06A9': // keheh is kaf
        c = u'\u0643';
        break;
    case u'\u06CC': // the Persian yeh is the Arabic yeh
        c = u'\u064A';
        break;
    default:
        break;
    }
    // Open a gap after beh, jeem, zain and kaf for the four letters above.
    if (c > u'\u0628')
        ++c;
    if (c > u'\u062D')
        ++c;
    if (c > u'\u0634')
        ++c;
    if (c > u'\u0646')
        ++c;
    return c;
}

// Below U+0629 every unit is its own key and above U+06FF every unit moves up
// by four (wrapping within 16 bits), so only the block between needs a table.
constexpr char16_t kKeyTableFirst = u'\u0629';
constexpr char16_t kKeyTableLast = u'\u06FF';

constexpr auto kKeyTable = [] {
    std::array<char16_t, kKeyTableLast - kKeyTableFirst + 1> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = FarsiKeyUnit(char16_t(kKeyTableFirst + i));
    return table;
}();

static_assert(FarsiKeyUnit(u'\u0628') == u'\u0628' && FarsiKeyUnit(u'\u0700') == u'\u0704');

void WriteFarsiSortKey(QStringView text, char16_t *dst)
{
    const char16_t *src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i];
        if (c < kKeyTableFirst)
            dst[i] = c;
        else if (c <= kKeyTableLast)
            dst[i] = kKeyTable[c - kKeyTableFirst];
        else
            dst[i] = char16_t(c + 4);
    }
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

int CompareOrdinal(QStringView a, QStringView b)
{
    return Sign(a.compare(b, Qt::CaseSensitive));
}

// The ordering as steps: each field in priority order with its direction.
struct OrderStep {
    TCodingItemField field;
    bool descending;
};
using OrderPlan = std::array<OrderStep, 4>;

OrderPlan MakePlan(const QList<TCodingItemField> &orderBy, const QList<TCodingItemField> &desc)
{
    OrderPlan plan{};
    for (std::size_t i = 0; i < plan.size(); ++i)
        plan[i] = {orderBy.at(qsizetype(i)), desc.contains(orderBy.at(qsizetype(i)))};
    return plan;
}

// The item comparison with the title and description compared by
// compareText(field), so that a sort can use keys it computed once.
template <typename CompareText>
int CompareByPlan(const OrderPlan &plan, const TCodingItem &l, const TCodingItem &r, CompareText compareText)
{
    for (const OrderStep &step : plan) {
        int c = 0;
        switch (step.field) {
        case TCodingItemField::cifNum:
            c = CompareOrdinal(l.Num, r.Num);
            break;
        case TCodingItemField::cifTitle:
        case TCodingItemField::cifDescription:
            c = compareText(step.field);
            break;
        case TCodingItemField::cifActive:
            c = int(l.Active) - int(r.Active);
            break;
        }
        if (c != 0)
            return step.descending ? -c : c;
    }
    return 0;
}

// The sort keys of one text field of every item, in one block of memory.
class KeyBlock {
public:
    KeyBlock(const QList<TCodingItem> &items, QString TCodingItem::*field)
    {
        qsizetype total = 0;
        for (const TCodingItem &item : items)
            total += (item.*field).size();
        m_units.resize(std::size_t(total));
        m_starts.reserve(std::size_t(items.size()) + 1);
        qsizetype at = 0;
        for (const TCodingItem &item : items) {
            m_starts.push_back(at);
            WriteFarsiSortKey(item.*field, m_units.data() + at);
            at += (item.*field).size();
        }
        m_starts.push_back(at);
    }
    QStringView operator[](qsizetype i) const
    {
        const auto s = m_starts[std::size_t(i)];
        return QStringView(m_units.data() + s, m_starts[std::size_t(i) + 1] - s);
    }

private:
    std::vector<char16_t> m_units;
    std::vector<qsizetype> m_starts;
};

// The first four units of a text packed so that comparing two prefixes as
// integers orders them as the texts' beginnings (a shorter text is padded
// with zeros, which sort first).
quint64 Prefix(QStringView text)
{
    quint64 prefix = 0;
    for (qsizetype i = 0; i < 4; ++i)
        prefix = (prefix << 16) | (i < text.size() ? text[i].unicode() : 0u);
    return prefix;
}

} // namespace

QString FarsiSortKey(const QString &S)
{
    if (S.isEmpty())
        return {};
    QString key(S.size(), Qt::Uninitialized);
    WriteFarsiSortKey(S, reinterpret_cast<char16_t *>(key.data()));
    return key;
}

int CompareFarsiText(const QString &a, const QString &b)
{
    return CompareOrdinal(FarsiSortKey(a), FarsiSortKey(b));
}

void TCodingList::SetDESC(TCodingItemField Field, bool Value)
{
    if (Value && !FDESC.contains(Field))
        FDESC.append(Field);
    else if (!Value)
        FDESC.removeAll(Field);
}

TOrderIndex TCodingList::GetOrderBy(TCodingItemField Field) const
{
    return TOrderIndex(FOrderBy.indexOf(Field) + 1);
}

void TCodingList::SetOrderBy(TCodingItemField Field, TOrderIndex Value)
{
    const qsizetype i = FOrderBy.indexOf(Field);
    if (Value < 1 || Value > FOrderBy.size() || Value == i + 1)
        return;
    FOrderBy.removeAt(i);
    FOrderBy.insert(Value - 1, Field);
}

QString TCodingList::GetOrderByString() const
{
    QStringList parts;
    for (TCodingItemField f : FOrderBy)
        parts.append(GetDESC(f) ? EnumName(f) + QStringLiteral(" DESC") : EnumName(f));
    return parts.join(QLatin1Char(','));
}

int TCodingList::CompareItems(const TCodingItem &Left, const TCodingItem &Right) const
{
    return CompareByPlan(MakePlan(FOrderBy, FDESC), Left, Right, [&](TCodingItemField f) {
        return f == TCodingItemField::cifTitle ? CompareFarsiText(Left.Title, Right.Title)
                                               : CompareFarsiText(Left.Description, Right.Description);
    });
}

void TCodingList::Order()
{
    const QList<TCodingItem> &items = *this;
    const OrderPlan plan = MakePlan(FOrderBy, FDESC);
    const KeyBlock titles(items, &TCodingItem::Title);
    const KeyBlock descriptions(items, &TCodingItem::Description);

    // Each entry carries the beginning of its first field's key, which
    // settles most comparisons without touching the items.
    struct Entry {
        quint64 prefix;
        qsizetype position;
    };
    const OrderStep first = plan.front();
    const auto prefixOf = [&](qsizetype i) -> quint64 {
        switch (first.field) {
        case TCodingItemField::cifNum:
            return Prefix(items.at(i).Num);
        case TCodingItemField::cifTitle:
            return Prefix(titles[i]);
        case TCodingItemField::cifDescription:
            return Prefix(descriptions[i]);
        case TCodingItemField::cifActive:
            break;
        }
        return items.at(i).Active ? 1 : 0;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        entries.push_back({prefixOf(i), i});

    // The same comparison as CompareItems.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &l, const Entry &r) {
        if (l.prefix != r.prefix)
            return first.descending ? l.prefix > r.prefix : l.prefix < r.prefix;
        return CompareByPlan(plan, items.at(l.position), items.at(r.position), [&](TCodingItemField f) {
                   const KeyBlock &keys = f == TCodingItemField::cifTitle ? titles : descriptions;
                   return CompareOrdinal(keys[l.position], keys[r.position]);
               }) < 0;
    });

    QList<TCodingItem> sorted;
    sorted.reserve(items.size());
    TCodingItem *source = data(); // detaches, so the items can be moved out
    for (const Entry &e : entries)
        sorted.append(std::move(source[e.position]));
    QList<TCodingItem>::operator=(std::move(sorted));
}

} // namespace harkel

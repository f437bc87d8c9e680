#include "records/Permission.h"

#include "text/FarsiText.h"

#include <utility>

namespace harkel {

void TRole_UserList::FreeItems()
{
    for (auto &entry : *this)
        entry.reset();
}

qint32 TRole_UserList::SortByParent()
{
    qint32 result = 0;
    const auto count = std::ptrdiff_t(size());
    // The first position in [from, to) holding the entry with this id (ids
    // compare with A-Z folded), or -1.
    const auto find = [this](const QString &id, std::ptrdiff_t from, std::ptrdiff_t to) -> std::ptrdiff_t {
        for (std::ptrdiff_t j = from; j < to; ++j) {
            const TRole_User *e = (*this)[std::size_t(j)].get();
            if (e && SameText(e->ID, id))
                return j;
        }
        return -1;
    };

    std::ptrdiff_t i = 0;
    std::ptrdiff_t swaps = 0;
    while (i < count) {
        TRole_User *x = (*this)[std::size_t(i)].get();
        if (!x || x->Parent.isEmpty() || find(x->Parent, 0, i) >= 0) {
            ++i;
            swaps = 0;
            continue;
        }
        const std::ptrdiff_t p = find(x->Parent, i, count);
        if (p < 0) {
            x->Parent.clear(); // the parent is not in the list
            result = 1;
        } else if (swaps > count - i - 1) {
            x->Parent.clear(); // more swaps than entries left: a cycle of parents
            result = 2;
        } else {
            std::swap((*this)[std::size_t(i)], (*this)[std::size_t(p)]);
            ++swaps;
        }
    }
    return result;
}

} // namespace harkel

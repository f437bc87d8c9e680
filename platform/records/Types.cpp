/*
 * Converts TNTTParamKind to and from its wire name through one table indexed by the enum's
 * position, so the table must keep the enum's order; reading matches without case and gives
 * nullopt for an unknown name.
 */
#include "records/Types.h"

#include "text/FarsiText.h"

#include <iterator>

namespace harkel {
namespace {
constexpr const char16_t *kNTTParamKindNames[] = {u"pkInteger", u"pkString", u"pkReal", u"pkDateTime"};
}

QString EnumName(TNTTParamKind value)
{
    return QString::fromUtf16(kNTTParamKindNames[std::size_t(value)]);
}

std::optional<TNTTParamKind> NTTParamKindFromName(const QString &name)
{
    for (std::size_t i = 0; i < std::size(kNTTParamKindNames); ++i) {
        if (SameText(name, QString::fromUtf16(kNTTParamKindNames[i])))
            return TNTTParamKind(i);
    }
    return std::nullopt;
}

} // namespace harkel

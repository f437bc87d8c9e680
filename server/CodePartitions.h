#pragma once

// The levels into which the digits of a code type's codes are divided. Every
// code has the full length; a code stands at the level where its last
// non-zero digit falls, and its ancestor at a level is its own prefix up to
// that level's end, padded with '0' to the full length.

#include <QList>
#include <QString>

#include <optional>

namespace harkel::server {

class CodePartitions {
public:
    CodePartitions() = default;
    // From the lengths of the levels as a comma list ("1,1,2"); nothing for a
    // list that is empty or holds anything but positive numbers.
    static std::optional<CodePartitions> fromLens(const QString &lens);

    int levelCount() const { return static_cast<int>(m_lens.size()); }
    // The full code length: the sum of the levels' lengths.
    int codeLength() const;
    // 1-based position of the last digit of a level (1..levelCount()); 0 for level 0.
    int levelEnd(int level) const;
    int levelLength(int level) const { return m_lens.at(level - 1); }

    // "1,2,3" and "1,1,2" for levels of lengths 1, 1 and 2.
    QString firstIndexesText() const;
    QString lensText() const;

    // A code of the full length made of digits only.
    bool isWellFormed(const QString &code) const;
    // The level of a well-formed code, 0 for a code of zeros only.
    int levelOf(const QString &code) const;
    // The ancestor of a code at a level below its own.
    QString ancestorAt(const QString &code, int level) const;
    // Whether `code` lies under `ancestor` (a code of a lower level).
    bool isDescendant(const QString &code, const QString &ancestor) const;

private:
    QList<int> m_lens;
};

} // namespace harkel::server

#pragma once

#include <QString>

namespace harkel::xlsx {

// A file written under a temporary name beside its target and put in the
// target's place only on commit, so a failed write never leaves half a file
// under the user's name. Without a commit the temporary file is removed.
class ReplaceOnCommit {
public:
    // Reserves the temporary name; throws XlsxError when the folder takes no
    // new file.
    explicit ReplaceOnCommit(const QString &target);
    ~ReplaceOnCommit();
    ReplaceOnCommit(const ReplaceOnCommit &) = delete;
    ReplaceOnCommit &operator=(const ReplaceOnCommit &) = delete;

    const QString &temporaryPath() const { return m_temporary; }
    // Moves the temporary file over the target in one step; throws XlsxError.
    void commit();

private:
    QString m_target;
    QString m_temporary;
    bool m_committed = false;
};

} // namespace harkel::xlsx

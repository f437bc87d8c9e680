#pragma once

// The find dialog of the report preview: a modeless, stay-on-top window that
// raises its search event with the text, whether to start from the top of
// the report and whether the text is new. It stays open after a search and
// turns translucent while another window has the focus.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace harkel {

namespace RepSearchText {
inline const QString Caption = QStringLiteral("جستجو");
inline const QString Prompt = QStringLiteral("عبارت مورد جستجو:");
inline const QString FromStart = QStringLiteral("انجام جستجو از آغاز گزارش");
inline const QString Search = QStringLiteral("جستجو");
inline const QString Cancel = QStringLiteral("انصراف");
} // namespace RepSearchText

using TOnSearchClickEvent =
    std::function<void(QObject *Sender, const QString &SearchText, bool FromStart, bool IsNewSearch)>;

class TfrmRepSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRepSearch(QWidget *AOwner = nullptr);

    QString TextToSearch() const;
    bool FromStart() const { return FFromStart; }
    bool IsNewSearch() const { return FIsNewSearch; }
    TOnSearchClickEvent OnSearchClick;

    QLineEdit *edSearchText;
    QCheckBox *chbFromStart;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // The search button.
    void btnOKClick();

protected:
    void changeEvent(QEvent *event) override;

private:
    QString FLast_SearchText;
    bool FFromStart = true;
    bool FIsNewSearch = true;
};

} // namespace harkel

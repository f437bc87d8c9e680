#pragma once

// The tool page of the event log: a filter (dates, user, address, failures
// and the kinds of event), the matching rows of the server's log in a grid
// with the comment of the current row, and their print.

#include "shell/ToolFrameU.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QToolButton;

namespace harkel {

class Report;
class TAFAdvEdit;
class TAFIntlDatePicker;
class TAFLUComboBox;
class TAFSuggestComboBox;
class TClientSetting;
class TdmMain;

namespace dataset {
class ClientDataSet;
class DataSetColumnsModel;
} // namespace dataset

namespace LogViewText {
inline const QString FilterPanel = QStringLiteral("فیلتر");
inline const QString SubjectsPanel = QStringLiteral("موضوعات");
inline const QString From = QStringLiteral("از تاریخ:");
inline const QString To = QStringLiteral("تا تاریخ:");
inline const QString User = QStringLiteral("کاربر:");
inline const QString IP = QStringLiteral("IP:");
inline const QString Error = QStringLiteral("نمایش موارد ناموفق");
inline const QString Login = QStringLiteral("ورود به نرم افزار");
inline const QString Docs = QStringLiteral("کار با اسناد");
inline const QString DocType = QStringLiteral("کد سند:");
inline const QString SerialID = QStringLiteral("شماره ثبت ماشینی:");
inline const QString TempSaveDoc = QStringLiteral("ذخیره موقت");
inline const QString SaveDoc = QStringLiteral("ذخیره دائم");
inline const QString DelDoc = QStringLiteral("حذف");
inline const QString RevokeDoc = QStringLiteral("ابطال");
inline const QString Config = QStringLiteral("تغییر تنظیمات");
inline const QString Coding = QStringLiteral("تغییر شماره بندی");
inline const QString CodeType = QStringLiteral("نوع کد:");
inline const QString Num = QStringLiteral("شماره:");
inline const QString RefreshHint = QStringLiteral("نمایش فهرست رویدادها");
inline const QString PrintHint = QStringLiteral("چاپ رویدادها");
} // namespace LogViewText

// What the page needs of the main data module.
class ILogViewGateway {
public:
    virtual ~ILogViewGateway() = default;
    // The log's client dataset with its 18 parameters; it outlives the page.
    virtual dataset::ClientDataSet &LogDataSet() = 0;
    virtual bool GetUserList(QStringList &UserIDList, QStringList &UserNameList, QString &ErrorMessage) = 0;
    virtual const TClientSetting &ClientSettings() = 0;
};

// The gateway answered by a data module: the one given, or else the
// program's dmMain at the time of each call (an error when there is none).
class TdmMainLogViewGateway final : public ILogViewGateway {
public:
    explicit TdmMainLogViewGateway(TdmMain *Dm = nullptr) : FDm(Dm) {}
    dataset::ClientDataSet &LogDataSet() override;
    bool GetUserList(QStringList &UserIDList, QStringList &UserNameList, QString &ErrorMessage) override;
    const TClientSetting &ClientSettings() override;

private:
    TdmMain *FDm;
};

// The address typed in the IP field as the server's filter takes it: four
// dot-separated whole numbers in decimal, missing ones 0, blanks and leading
// zeros dropped, Persian digits read. "" gives 0.0.0.0 and "010.1" gives
// 10.1.0.0. Throws harkel::Error for an item that is no whole number.
QString NormalizeIPText(const QString &Text);

// The text the grid shows in the "Date" column: a day count (days since
// 1899-12-30) as its zero-padded Jalali date; any other text, nothing.
QString LogDateText(const QString &Text);

class TfrmLogView : public TfrmTool {
    Q_OBJECT
public:
    // Reads through the gateway given, or through the program's data module.
    // Throws harkel::Error when there is no data module.
    explicit TfrmLogView(QWidget *Owner = nullptr, ILogViewGateway *Gateway = nullptr);
    ~TfrmLogView() override;

    // Places the page, then fills the code types and, under the wait
    // cursor, the users; a failed user list leaves its empty item alone.
    void ShowOn(QWidget *AWinControl) override;
    // Agrees as the base does and closes the log.
    void Close(bool &Allow) override;

    // Closes the log, fills its parameters from the filter and opens it.
    // An error is shown once the buttons and the cursor are back.
    void btnRefreshClick();
    // Prints the rows with the log's report, the grid and the comment
    // detached meanwhile; the current row comes back afterwards.
    void btnPrintClick();
    void chbDocsClick();
    void chbCodingClick();

    // Filter.
    TAFIntlDatePicker *afdpFrom;
    TAFIntlDatePicker *afdpTo;
    TAFSuggestComboBox *afscbUser;
    QLineEdit *edtIP;
    QCheckBox *chbError;
    QCheckBox *chbLogin;
    QCheckBox *chbDocs;
    QGroupBox *grpDocs;
    TAFAdvEdit *afedtDocType;
    TAFAdvEdit *afedtSerialID;
    QCheckBox *chbTempSaveDoc;
    QCheckBox *chbSaveDoc;
    QCheckBox *chbDelDoc;
    QCheckBox *chbRevokeDoc;
    QCheckBox *chbConfig;
    QCheckBox *chbCoding;
    QGroupBox *grpCoding;
    TAFLUComboBox *afcbCodeType;
    TAFAdvEdit *afedtNum;
    // List.
    QTableView *dbgLog;
    QPlainTextEdit *dbmemComment;
    QToolButton *btnRefresh;
    QToolButton *btnPrint;
    // The print and the grid's model.
    Report *frxReport;
    dataset::DataSetColumnsModel *DataSource1;

private:
    class TButtonsOff;
    class TDetached;

    QWidget *MakeFilterPanel();
    QWidget *MakeListPanel();
    void FillParams();
    // The grid, the comment and the log's cursor follow each other while
    // the grid is bound.
    void Bind();
    void Unbind();
    void ShowCurrentRecord();
    void CurrentRowChanged(int Row);
    void UpdateButtons();

    ILogViewGateway *FGateway;
    QPointer<dataset::ClientDataSet> FLog;
    QString FMemoField;
    bool FBusy = false;
    bool FFollowing = false;
};

} // namespace harkel

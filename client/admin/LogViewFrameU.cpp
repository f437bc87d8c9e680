/*
 * Builds the log-viewing page: a scrolling filter panel on one side, and on the other a read-only
 * grid of log records with a comment box and Refresh and Print buttons. Refresh closes the log
 * dataset, copies every filter control into its query parameters and opens it again. The grid
 * reads the dataset through a column model, the comment box shows the current record's Comment
 * field, and the grid's current row and the dataset's current record follow each other, with
 * FFollowing stopping the echo. Print detaches the grid for the run and restores the record and
 * the binding afterwards. Records and users come from a gateway, the program's own unless one is
 * passed in.
 */
#include "admin/LogViewFrameU.h"

#include "OrvelAFStandardLookup.h"
#include "OrvelAFStandardSuggest.h"
#include "admin/AdminGateways.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "core/OrvelUtils.h"
#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "dataset/DataSetColumnsModel.h"
#include "report/ClientReportDataset.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "widgets/WaitCursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace harkel {

// The user-list warnings below go to this category; messages of info level and above are on by
// default.
Q_LOGGING_CATEGORY(lcLogView, "harkel.admin.logview", QtInfoMsg)

namespace {

const QString kDateField = QStringLiteral("Date");
const QString kCommentField = QStringLiteral("Comment");
const QString kReportDataset = QStringLiteral("frxdbLog");
// The leading ":" loads the template from the Qt resource system.
const QString kReportTemplate = QStringLiteral(":/admin/reports/LogView.xml");

// The code types of the code-type box, by their codes.
const std::pair<const char *, const char *> kCodeTypes[] = {
    {"حساب", "1"}, {"موضوع", "2"}, {"واحد", "3"}, {"منشاء", "4"}};

// Typed Persian and Arabic-Indic digits reach the field it filters as
// Latin ones.
class LatinDigitKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // Only key presses are rewritten; every other event passes through.
        if (Event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(Event);
        const QString latin = LatinDigits(key->text());
        // A key whose text has no digit to convert passes through unchanged.
        if (latin == key->text())
            return false;
        // A copy carrying the converted text goes to the same widget and passes through the
        // filters again. Returning true drops the original keystroke.
        QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(), latin, key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(Watched, &replaced);
        return true;
    }
};

QLabel *Caption(const QString &Text, QWidget *Buddy)
{
    // The label is made on the buddy's parent, so it lives beside its field, and the buddy link
    // lets the label's shortcut focus that field.
    auto *label = new QLabel(Text, Buddy->parentWidget());
    label->setBuddy(Buddy);
    return label;
}

} // namespace

// --- TdmMainLogViewGateway ---

dataset::ClientDataSet &TdmMainLogViewGateway::LogDataSet()
{
    // Each gateway call forwards to the data module that GatewayDataModule returns for FDm.
    return GatewayDataModule(FDm).cdsLog;
}

bool TdmMainLogViewGateway::GetUserList(QStringList &UserIDList, QStringList &UserNameList, QString &ErrorMessage)
{
    return GatewayDataModule(FDm).GetUserList(UserIDList, UserNameList, ErrorMessage);
}

const TClientSetting &TdmMainLogViewGateway::ClientSettings()
{
    // The settings pointer is dereferenced, so the data module must hold settings before this is
    // called.
    return *GatewayDataModule(FDm).ClientSettings;
}

// --- the helpers of the filter and the grid ---

QString NormalizeIPText(const QString &Text)
{
    QStringList items = Text.split(QLatin1Char('.'));
    while (items.size() < 4)
        items << QStringLiteral("0");
    QStringList numbers;
    for (const QString &item : items) {
        const QString plain = LatinDigits(item).trimmed();
        // A blank part stands for 0; any other part must read as a whole number.
        bool ok = plain.isEmpty();
        const qint64 number = ok ? 0 : plain.toLongLong(&ok);
        // A part that is not a number throws Error with the whole text in its message, before the
        // log is opened.
        if (!ok)
            throw Error(QStringLiteral("نشانی IP «%1» خوانده نشد.").arg(Text));
        // Re-printing the number drops leading zeros: "010" becomes "10".
        numbers << QString::number(number);
    }
    return numbers.join(QLatin1Char('.'));
}

QString LogDateText(const QString &Text)
{
    bool ok = false;
    const qint64 day = Text.toLongLong(&ok);
    // Date cells hold a day number as text. Anything that does not read as a whole number, such as
    // "1.5", or that lies outside qint32 shows as blank.
    if (!ok || day < std::numeric_limits<qint32>::min() || day > std::numeric_limits<qint32>::max())
        return {};
    return DayToJalaliText(qint32(day), true);
}

// --- TfrmLogView ---

// The buttons are off while a refresh or a print runs, and back when it
// ends, also by an error: Print only while the log is open.
class TfrmLogView::TButtonsOff {
public:
    explicit TButtonsOff(TfrmLogView &Page) : FPage(Page)
    {
        // FBusy is set before UpdateButtons, so both buttons go off at once.
        FPage.FBusy = true;
        FPage.UpdateButtons();
    }
    ~TButtonsOff()
    {
        // Buttons are worked out again on the way out, so Print comes back only if the log is then
        // open.
        FPage.FBusy = false;
        FPage.UpdateButtons();
    }
    TButtonsOff(const TButtonsOff &) = delete;
    TButtonsOff &operator=(const TButtonsOff &) = delete;

private:
    TfrmLogView &FPage;
};

// A print under way: the grid and the comment are detached from the log and
// both buttons are off; afterwards the log's current record is put back,
// everything bound again and the buttons on, also after an error.
class TfrmLogView::TDetached {
public:
    // FButtonsOff is built before the body unbinds and destroyed after the destructor body binds
    // again, so the buttons stay off for the whole detached span.
    explicit TDetached(TfrmLogView &Page) : FPage(Page), FButtonsOff(Page)
    {
        FPage.Unbind();
        // The record number is read after unbinding; 0 means there is nothing to restore.
        FRecNo = FPage.FLog && FPage.FLog->Active() ? FPage.FLog->RecNo() : 0;
    }
    ~TDetached()
    {
        // Only a number still within the log's records is restored.
        if (FPage.FLog && FPage.FLog->Active() && FRecNo > 0 && FRecNo <= FPage.FLog->RecordCount())
            FPage.FLog->SetRecNo(FRecNo);
        // Binding resets the column model, and its modelReset handler then shows the restored
        // record in the grid and the comment box.
        FPage.Bind();
    }
    TDetached(const TDetached &) = delete;
    TDetached &operator=(const TDetached &) = delete;

private:
    TfrmLogView &FPage;
    TButtonsOff FButtonsOff;
    int FRecNo = 0;
};

TfrmLogView::TfrmLogView(QWidget *Owner, ILogViewGateway *Gateway) : TfrmTool(Owner)
{
    // This function-local static is created on first use and shared by every page built without a
    // gateway of its own.
    static TdmMainLogViewGateway programGateway;
    FGateway = Gateway ? Gateway : &programGateway;
    // The page keeps a pointer to the gateway's log dataset, and later code tests it before each
    // use.
    FLog = &FGateway->LogDataSet();
    setObjectName(QStringLiteral("frmLogView"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(MakeFilterPanel());
    layout->addWidget(MakeListPanel(), 1);

    frxReport = new Report(this);
    frxReport->setObjectName(QStringLiteral("frxReport"));
    frxReport->loadFromFile(kReportTemplate);
    // The report reads the same log records as the grid. Each alias maps a field to its own name,
    // so the template refers to fields as they are named.
    auto data = std::make_unique<ClientReportDataset>(kReportDataset, FLog.data());
    for (const char *alias : {"LogTitle", "TargetID", "DATE", "TIME", "UserName", "IP", "ID"})
        data->setFieldAlias(QString::fromLatin1(alias), QString::fromLatin1(alias));
    frxReport->addDataset(std::move(data));

    // The grid's rows are new once its model is reset: when the log opens
    // or closes, and when the grid is bound again.
    connect(DataSource1, &QAbstractItemModel::modelReset, this, [this] { ShowCurrentRecord(); });
    // Any move in the dataset, from code or from the grid, refreshes the comment box and the
    // grid's current row.
    connect(FLog, &dataset::ClientDataSet::recordChanged, this, [this] { ShowCurrentRecord(); });
    // Print follows whether the log is open.
    connect(FLog, &dataset::ClientDataSet::activeChanged, this, [this] { UpdateButtons(); });
    // Bind names the comment field before any record is shown. UpdateButtons then gives the
    // buttons their first state.
    Bind();
    UpdateButtons();
}

TfrmLogView::~TfrmLogView()
{
    // The log dataset belongs to the gateway, so the page closes it when it goes.
    if (FLog)
        FLog->Close();
}

QWidget *TfrmLogView::MakeFilterPanel()
{
    auto *filter = new QGroupBox(LogViewText::FilterPanel, this);
    filter->setObjectName(QStringLiteral("grpFilter"));
    filter->setFixedWidth(290);

    afdpFrom = new TAFIntlDatePicker(filter);
    afdpFrom->setObjectName(QStringLiteral("afdpFrom"));
    afdpTo = new TAFIntlDatePicker(filter);
    afdpTo->setObjectName(QStringLiteral("afdpTo"));
    for (TAFIntlDatePicker *picker : {afdpFrom, afdpTo}) {
        picker->SetShowCheckBox(true);
        // Both dates start unticked. Their ticks travel to the query as DoFromDate and DoToDate.
        picker->SetChecked(false);
    }
    afscbUser = new TAFSuggestComboBox(filter);
    afscbUser->setObjectName(QStringLiteral("afscbUser"));
    edtIP = new QLineEdit(filter);
    edtIP->setObjectName(QStringLiteral("edtIP"));
    // The mask allows four groups of up to three digits with "_" as the blank. text() keeps the
    // dots and drops the blanks, and NormalizeIPText completes the result.
    edtIP->setInputMask(QStringLiteral("000.000.000.000;_"));
    // Left to right, so the dotted address reads in order on a right-to-left page.
    edtIP->setLayoutDirection(Qt::LeftToRight);
    // The key filter is parented to the field and is deleted with it. It converts typed Persian
    // and Arabic-Indic digits before the field sees them.
    edtIP->installEventFilter(new LatinDigitKeys(edtIP));
    chbError = new QCheckBox(LogViewText::Error, filter);
    chbError->setObjectName(QStringLiteral("chbError"));

    auto *form = new QFormLayout(filter);
    form->addRow(Caption(LogViewText::From, afdpFrom), afdpFrom);
    form->addRow(Caption(LogViewText::To, afdpTo), afdpTo);
    form->addRow(Caption(LogViewText::User, afscbUser), afscbUser);
    form->addRow(Caption(LogViewText::IP, edtIP), edtIP);
    form->addRow(chbError);

    auto *subjects = new QGroupBox(LogViewText::SubjectsPanel, filter);
    subjects->setObjectName(QStringLiteral("grpSubjects"));
    auto *subjectsLayout = new QVBoxLayout(subjects);
    const auto checkBox = [&](QWidget *Parent, const char *Name, const QString &Text, bool Checked) {
        auto *box = new QCheckBox(Text, Parent);
        box->setObjectName(QString::fromLatin1(Name));
        box->setChecked(Checked);
        return box;
    };
    chbLogin = checkBox(subjects, "chbLogin", LogViewText::Login, false);
    // Documents and all four document kinds start ticked; Login, Config and Coding start unticked.
    chbDocs = checkBox(subjects, "chbDocs", LogViewText::Docs, true);
    grpDocs = new QGroupBox(subjects);
    grpDocs->setObjectName(QStringLiteral("grpDocs"));
    afedtDocType = new TAFAdvEdit(grpDocs);
    afedtDocType->setObjectName(QStringLiteral("afedtDocType"));
    afedtSerialID = new TAFAdvEdit(grpDocs);
    afedtSerialID->setObjectName(QStringLiteral("afedtSerialID"));
    chbTempSaveDoc = checkBox(grpDocs, "chbTempSaveDoc", LogViewText::TempSaveDoc, true);
    chbSaveDoc = checkBox(grpDocs, "chbSaveDoc", LogViewText::SaveDoc, true);
    chbDelDoc = checkBox(grpDocs, "chbDelDoc", LogViewText::DelDoc, true);
    chbRevokeDoc = checkBox(grpDocs, "chbRevokeDoc", LogViewText::RevokeDoc, true);
    auto *docs = new QFormLayout(grpDocs);
    docs->addRow(Caption(LogViewText::DocType, afedtDocType), afedtDocType);
    docs->addRow(Caption(LogViewText::SerialID, afedtSerialID), afedtSerialID);
    auto *kinds = new QGridLayout;
    kinds->addWidget(chbTempSaveDoc, 0, 0);
    kinds->addWidget(chbSaveDoc, 0, 1);
    kinds->addWidget(chbDelDoc, 1, 0);
    kinds->addWidget(chbRevokeDoc, 1, 1);
    docs->addRow(kinds);
    chbConfig = checkBox(subjects, "chbConfig", LogViewText::Config, false);
    chbCoding = checkBox(subjects, "chbCoding", LogViewText::Coding, false);
    grpCoding = new QGroupBox(subjects);
    grpCoding->setObjectName(QStringLiteral("grpCoding"));
    afcbCodeType = new TAFLUComboBox(grpCoding);
    afcbCodeType->setObjectName(QStringLiteral("afcbCodeType"));
    afedtNum = new TAFAdvEdit(grpCoding);
    afedtNum->setObjectName(QStringLiteral("afedtNum"));
    auto *coding = new QFormLayout(grpCoding);
    coding->addRow(Caption(LogViewText::CodeType, afcbCodeType), afcbCodeType);
    coding->addRow(Caption(LogViewText::Num, afedtNum), afedtNum);
    // A text field: a document type or an empty number is sent as typed,
    // never read as an amount.
    for (TAFAdvEdit *edit : {afedtDocType, afedtSerialID, afedtNum})
        edit->SetEditType(TAdvEditType::etString);

    for (QWidget *row :
         {static_cast<QWidget *>(chbLogin), static_cast<QWidget *>(chbDocs), static_cast<QWidget *>(grpDocs),
          static_cast<QWidget *>(chbConfig), static_cast<QWidget *>(chbCoding), static_cast<QWidget *>(grpCoding)})
        subjectsLayout->addWidget(row);
    form->addRow(subjects);

    connect(chbDocs, &QCheckBox::toggled, this, [this] { chbDocsClick(); });
    connect(chbCoding, &QCheckBox::toggled, this, [this] { chbCodingClick(); });
    // Both handlers run once after connecting, so each group's enabled state matches its box's
    // starting check: documents on, coding off.
    chbDocsClick();
    chbCodingClick();

    // The panel scrolls when the page is lower than the filter.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbFilter"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(filter);
    // The width is the filter plus a scroll bar and a margin, so a vertical bar never covers the
    // fields.
    scroll->setFixedWidth(filter->width() + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    return scroll;
}

QWidget *TfrmLogView::MakeListPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlList"));
    const auto button = [&](const char *Name, const QString &Hint, QStyle::StandardPixmap Icon,
                            void (TfrmLogView::*Click)()) {
        auto *target = new QToolButton(panel);
        target->setObjectName(QString::fromLatin1(Name));
        target->setToolTip(Hint);
        target->setIcon(style()->standardIcon(Icon));
        target->setIconSize(QSize(24, 24));
        target->setAutoRaise(true);
        // Click is a member-function pointer, called on this page when its button is clicked.
        connect(target, &QToolButton::clicked, this, [this, Click] { (this->*Click)(); });
        return target;
    };
    btnRefresh =
        button("btnRefresh", LogViewText::RefreshHint, QStyle::SP_BrowserReload, &TfrmLogView::btnRefreshClick);
    btnPrint = button("btnPrint", LogViewText::PrintHint, QStyle::SP_DialogSaveButton, &TfrmLogView::btnPrintClick);

    dbgLog = new QTableView(panel);
    dbgLog->setObjectName(QStringLiteral("dbgLog"));
    dbgLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgLog->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid never edits; it only shows records and moves the current one.
    dbgLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgLog->setAlternatingRowColors(true);
    dbgLog->verticalHeader()->hide();
    dbgLog->horizontalHeader()->setStretchLastSection(true);
    // The model shows six log fields, in this order, under the given captions. Bind and Unbind
    // attach it to the dataset and detach it.
    DataSource1 = new dataset::DataSetColumnsModel(FLog,
                                                   {{QStringLiteral("LogTitle"), QStringLiteral("موضوع")},
                                                    {QStringLiteral("TargetID"), QStringLiteral("شناسه")},
                                                    {kDateField, QStringLiteral("تاریخ")},
                                                    {QStringLiteral("Time"), QStringLiteral("ساعت")},
                                                    {QStringLiteral("UserName"), QStringLiteral("کاربر")},
                                                    {QStringLiteral("IP"), QStringLiteral("IP")}},
                                                   this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    // Each cell shows as text, and null or empty shows blank. The Date column is turned from its
    // day number into a date text by LogDateText.
    DataSource1->SetDisplayText([](const QString &Field, const Variant &Value) {
        const QString text = Value.isEmptyOrNull() ? QString() : Value.toString();
        return Field.compare(kDateField, Qt::CaseInsensitive) == 0 ? LogDateText(text) : text;
    });
    dbgLog->setModel(DataSource1);
    // Widths cover the first five columns; the last one stretches to fill the rest.
    const int widths[] = {150, 70, 80, 70, 110};
    for (int column = 0; column < int(std::size(widths)); ++column)
        dbgLog->setColumnWidth(column, widths[column]);
    // A row the user picks goes back to the dataset through CurrentRowChanged.
    connect(dbgLog->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &Current) { CurrentRowChanged(Current.row()); });

    dbmemComment = new QPlainTextEdit(panel);
    dbmemComment->setObjectName(QStringLiteral("dbmemComment"));
    dbmemComment->setReadOnly(true);
    SetRightToLeftLayout(dbmemComment);
    dbmemComment->setFixedHeight(90);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(btnRefresh);
    bar->addWidget(btnPrint);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(dbgLog, 1);
    layout->addWidget(dbmemComment);
    return panel;
}

void TfrmLogView::ShowOn(QWidget *AWinControl)
{
    TfrmTool::ShowOn(AWinControl);
    // When RunPendingMessages returns false, neither box is filled.
    if (!RunPendingMessages())
        return;
    // Both boxes are cleared first, so showing the page again does not add items twice. The empty
    // first item lets a filter be left blank, and index -1 leaves nothing selected.
    afcbCodeType->Clear();
    afcbCodeType->Add(QString(), QString());
    for (const auto &[title, code] : kCodeTypes)
        afcbCodeType->Add(QString::fromUtf8(title), QString::fromLatin1(code));
    afcbCodeType->setCurrentIndex(-1);

    const WaitCursor wait;
    afscbUser->Clear();
    afscbUser->Add(QString(), QString());
    QStringList ids;
    QStringList names;
    QString message;
    try {
        // A failed or throwing user query is only logged; the box keeps just its empty item and
        // the page stays usable.
        if (!FGateway->GetUserList(ids, names, message)) {
            qCWarning(lcLogView) << "users not read:" << message;
            return;
        }
    } catch (const std::exception &e) {
        qCWarning(lcLogView) << "users not read:" << e.what();
        return;
    }
    // Only as many users as both lists hold are added, each shown by name with its ID as its
    // value.
    for (qsizetype i = 0; i < qMin(ids.size(), names.size()); ++i)
        afscbUser->Add(names[i], ids[i]);
}

void TfrmLogView::Close(bool &Allow)
{
    // The base class decides Allow, and the log is closed either way.
    TfrmTool::Close(Allow);
    if (FLog)
        FLog->Close();
}

void TfrmLogView::FillParams()
{
    const auto set = [this](const char *Name, const Variant &Value) {
        FLog->ParamByName(QString::fromLatin1(Name)).SetValue(Value);
    };
    const auto text = [](IAFComponent *Control) { return Control->GetAFValue().toString(); };
    QString userID = text(afscbUser);
    // Braces are stripped from the user ID: "{A1}" becomes "A1".
    userID.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const bool docs = chbDocs->isChecked();
    // The server compares these as stored, in Latin digits; the fields take
    // Persian and Arabic-Indic ones too.
    set("DocType", LatinDigits(text(afedtDocType)));
    set("SerialID", LatinDigits(text(afedtSerialID)));
    set("CodeTypeID", text(afcbCodeType));
    set("Num", LatinDigits(text(afedtNum)).trimmed());
    set("IP", NormalizeIPText(edtIP->text()));
    set("UserID", userID);
    set("FromDate", afdpFrom->GetAFValue().toDouble());
    set("ToDate", afdpTo->GetAFValue().toDouble());
    set("UserLogin", chbLogin->isChecked());
    set("TempSaveDoc", docs && chbTempSaveDoc->isChecked());
    set("SaveDoc", docs && chbSaveDoc->isChecked());
    set("DelDoc", docs && chbDelDoc->isChecked());
    set("RevokeDoc", docs && chbRevokeDoc->isChecked());
    set("Config", chbConfig->isChecked());
    set("Coding", chbCoding->isChecked());
    set("Error", chbError->isChecked());
    set("DoFromDate", afdpFrom->Checked());
    set("DoToDate", afdpTo->Checked());
}

void TfrmLogView::btnRefreshClick()
{
    RunGuarded([this] {
        if (!FLog)
            throw Error(dmMainText::NoConnection);
        // Close comes before FillParams, so the parameters are set on a closed query. The buttons
        // go off only for Open and come back when it ends or throws.
        FLog->Close();
        FillParams();
        const TButtonsOff off(*this);
        const WaitCursor wait;
        FLog->Open();
    });
}

void TfrmLogView::btnPrintClick()
{
    RunGuarded([this] {
        // The grid is unbound for the whole print, so the report's pass over the records does not
        // move the grid or the comment box.
        const TDetached detached(*this);
        const TClientSetting &settings = FGateway->ClientSettings();
        // The logo picture is optional in the template; when it is present, it gets the
        // organization's image.
        if (auto *logo = frxReport->findObjectAs<PictureObject>(QStringLiteral("logo")))
            logo->image = QImage::fromData(settings.OrganizationLogo());
        frxReport->setVariable(QStringLiteral("OrganizationTitle"), TextExpression(settings.OrganizationTitle()));
        {
            const WaitCursor wait;
            // A report that does not prepare returns without printing; TDetached still restores
            // the page.
            if (!frxReport->prepare())
                return;
        }
        PrintReport(*frxReport);
    });
}

void TfrmLogView::chbDocsClick()
{
    // Each group of details is usable only while its subject box is ticked.
    grpDocs->setEnabled(chbDocs->isChecked());
}

void TfrmLogView::chbCodingClick()
{
    grpCoding->setEnabled(chbCoding->isChecked());
}

void TfrmLogView::Bind()
{
    // The comment field is named only while the page is bound.
    FMemoField = kCommentField;
    DataSource1->SetDataSet(FLog);
}

void TfrmLogView::Unbind()
{
    // Clearing the model's dataset resets it, and its modelReset handler then returns early
    // because no dataset is bound.
    DataSource1->SetDataSet(nullptr);
    FMemoField.clear();
    dbmemComment->clear();
}

void TfrmLogView::ShowCurrentRecord()
{
    // FFollowing stops the echo while this method moves the grid itself. Nothing is shown while
    // unbound.
    if (FFollowing || !DataSource1->DataSet())
        return;
    // The comment box is blanked when the log is closed or empty, or has no such field.
    const bool rows = FLog && FLog->Active() && !FLog->IsEmpty();
    const dataset::TField *comment = rows ? FLog->FindField(FMemoField) : nullptr;
    dbmemComment->setPlainText(comment ? comment->AsString() : QString());
    if (!rows)
        return;
    // RecNo counts from 1 and grid rows from 0, so record 3 is row 2.
    const int row = FLog->RecNo() - 1;
    if (dbgLog->currentIndex().row() != row) {
        FFollowing = true;
        // The grid's current column is kept, or column 0 when there is none (-1).
        dbgLog->setCurrentIndex(DataSource1->index(row, qMax(0, dbgLog->currentIndex().column())));
        FFollowing = false;
    }
}

void TfrmLogView::CurrentRowChanged(int Row)
{
    // Echoes are ignored, and so is any row outside the open log, such as the -1 of a cleared
    // selection.
    if (FFollowing || !DataSource1->DataSet() || !FLog || !FLog->Active() || Row < 0 || Row >= FLog->RecordCount())
        return;
    // Row 2 becomes record 3. The grid is already on that row, so ShowCurrentRecord leaves it
    // where it is.
    RunGuarded([&] { FLog->SetRecNo(Row + 1); });
}

void TfrmLogView::UpdateButtons()
{
    btnRefresh->setEnabled(!FBusy);
    // Print needs an open log, and both buttons wait while FBusy is set.
    btnPrint->setEnabled(!FBusy && FLog && FLog->Active());
}

} // namespace harkel

#pragma once

// The base of every document form. A document plug-in delivers its form as
// a descendant of TfrmDoc, and the program only ever talks to TfrmDoc: the
// binding of the form's auto-form controls to document fields (AutoForm1),
// the document type and the plug-in's identity, the hooks around showing,
// loading and saving, a filter copy of the form, the organisation's logo and
// title, and the printing of the form through its own report frxReport1, with
// the datasets "Doc" (the document's fields as one record) and "ListsFields"
// (the code-list fields).
//
// The contract a descendant meets:
// - it sets DocType (and the plug-in's identity for its own use);
// - each control that carries a document field implements the auto-form
//   interface, and its objectName is the field name;
// - the fields of fudDoc are named after the form's fields;
// - its report keeps "Page2" and "PicStamp"; memos that show document fields
//   carry "[DOC." or "<DOC." in their text, and a memo whose tag is 1 never
//   gets frame lines;
// - every report object whose name holds "Logo" is a picture, a component
//   named "imOrganizationLogo" is a QLabel, and every component whose name
//   holds "OrganizationTitle" is a QLabel;
// - it declares Q_OBJECT and a Q_INVOKABLE constructor taking the owner, so
//   that a copy of it can be made (CreateClone).
// Components are found by objectName without regard to case.
//
// The form belongs to the plug-in that made it. Whoever parents it holds it
// through a QPointer and gives it back (unparents it) when it lets go of it.

#include "dataset/ClientDataSet.h"
#include "records/DocContent.h"
#include "report/Report.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QIODevice;

namespace harkel {

class TAutoForm;

namespace DocFrameText {
inline const QString NoCloneConstructor =
    QStringLiteral("از فرم سند «%1» نسخه دیگری ساخته نمی شود: سازنده ای که مالک را بگیرد (Q_INVOKABLE) ندارد.");
inline const QString CloneOfAnotherClass =
    QStringLiteral("از فرم سند «%1» نسخه دیگری ساخته نمی شود: کلاس آن Q_OBJECT ندارد و نسخه از کلاس پایه ساخته می شد.");
inline const QString LogoNotPicture = QStringLiteral("شیء «%1» گزارش فرم سند تصویر نیست.");
inline const QString LogoNotImage = QStringLiteral("جزء «%1» فرم سند برچسب تصویر (QLabel) نیست.");
inline const QString TitleNotLabel = QStringLiteral("جزء «%1» فرم سند برچسب (QLabel) نیست.");
inline const QString NoStamp = QStringLiteral("گزارش فرم سند شیء «PicStamp» ندارد.");
inline const QString CloneLost = QStringLiteral("نسخه فیلتر فرم سند پیش از آماده شدن بسته شد.");
} // namespace DocFrameText

// The kind of a print: the empty form, the field names, or the values.
enum class TFieldPrintKind { tfpkEmpty, tfpkFieldName, tfpkNormal };

// A report dataset whose records and values come from callbacks and whose
// fields are a list the form sets (a descendant names the fields of "Doc").
class TfrxUserDataSet : public UserDataset {
public:
    TfrxUserDataSet(const QString &name, const QStringList &fields) : UserDataset(name, fields), Fields(fields) {}
    QStringList fieldNames() const override { return Fields; }

    QStringList Fields;
};

class TfrmDoc : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmDoc(QWidget *AOwner = nullptr);
    ~TfrmDoc() override;

    // The virtual operations added by the base form, in the order of their
    // slots.

    // A new form of AClass, or of this form's own class when AClass is null,
    // made through its Q_INVOKABLE constructor with AOwner as owner; the
    // item lists that this form's controls were given at run time are
    // copied into the copy's controls of the same names. Throws
    // harkel::Error when the class has no such constructor.
    virtual TfrmDoc *CreateClone(QWidget *AOwner, const QMetaObject *AClass);
    // Hooks, empty in the base: ShowOn calls InitOnShow, then AfterShow;
    // Load and Save call theirs around the binder, the after-hook also when
    // the binder fails. Load calls BeforeLoad only once every value has
    // passed the binder's checks: a value the form refuses runs neither
    // hook and changes nothing.
    virtual void InitOnShow() {}
    virtual void AfterShow() {}
    virtual void BeforeLoad() {}
    virtual void AfterLoad() {}
    virtual void BeforeSave() {}
    virtual void AfterSave() {}

    // The controls from the fields (a control without its field is cleared).
    // Throws, with the form as it was, for a value that a control refuses.
    void Load(TDocFields &Fields);
    // The controls' values into Fields, which is emptied first.
    void Save(TDocFields &Fields);
    void Clear();
    // The name and value of every control that is not empty.
    void GetFilter(TDocFields &Fields);
    // Lines "name=type" of the saved fields, appended to the list.
    void GetFieldsNameAndType4Load(QStringList &NameAndType);
    void GetFieldsNameAndType4Save(QStringList &NameAndType);
    // The captions of the fields GetFieldsNameAndType4Save lists, by name;
    // a field without one is left out.
    void GetFieldCaptions(QHash<QString, QString> &Captions);
    // Shows the form inside the container, lets pending messages run once,
    // then runs InitOnShow and AfterShow.
    void ShowOn(QWidget *Container);
    // A cleared copy of the form in filter mode, placed in the container
    // (which owns it), with this form's logo and title.
    TfrmDoc *Clone4Filter(QWidget *Container);
    // Prepares the report as the kind says and prints it through the print
    // dialog. With DrawFrame the document-field memos get frame lines; the
    // stamp shows only when Revoked. Whatever the print changes of the report
    // is put back afterwards, also when it fails.
    void Print(TFieldPrintKind FieldPrintKind, bool DrawFrame, bool Revoked);
    // The field-name print with both pages, frame lines and no stamp: its
    // pages written to the stream in the prepared-report format (rewound to
    // its start), or shown in a preview window without a stream.
    void MakeDocumentation(QIODevice *AStream);

    const QString &DocType() const { return FDocType; }
    void SetDocType(const QString &Value) { FDocType = Value; }
    const QString &PlugInName() const { return FPlugInName; }
    void SetPlugInName(const QString &Value) { FPlugInName = Value; }
    const QString &PlugInCaption() const { return FPlugInCaption; }
    void SetPlugInCaption(const QString &Value) { FPlugInCaption = Value; }
    const QString &PlugInVersion() const { return FPlugInVersion; }
    void SetPlugInVersion(const QString &Value) { FPlugInVersion = Value; }
    const QString &PlugInPublishDate() const { return FPlugInPublishDate; }
    void SetPlugInPublishDate(const QString &Value) { FPlugInPublishDate = Value; }
    // A dataset for the descendant's own use; not owned.
    dataset::ClientDataSet *ClientDataSet() const { return FClientDataSet; }
    void SetClientDataSet(dataset::ClientDataSet *Value) { FClientDataSet = Value; }
    // The organisation's logo; every change places it on the form and in
    // the report.
    const QImage &OrganizationLogo() const { return FOrganizationLogo; }
    void SetOrganizationLogo(const QImage &Value);
    const QString &OrganizationTitle() const { return FOrganizationTitle; }
    void SetOrganizationTitle(const QString &Value);

    // The kind of the last print; the report's value events read it while a
    // print runs.
    TFieldPrintKind FieldPrintKind() const { return FFieldPrintKind; }

    // The first component of the form whose objectName is Name, without
    // regard to case; null when there is none.
    QObject *FindComponent(const QString &Name) const;

    // The designed components.
    TAutoForm *AutoForm1;
    Report *frxReport1;
    std::unique_ptr<TfrxUserDataSet> fudDoc;
    std::unique_ptr<TfrxUserDataSet> fudListsFields;

protected:
    // The report's value event for names the datasets do not know, and the
    // value event of both user datasets.
    bool frxReport1GetValue(const QString &VarName, QVariant &Value);
    QVariant fudGetValue(const QString &FieldName);

private:
    void BuildReport();
    void PlaceLogo();
    // The steps shared by Print and MakeDocumentation; Output runs once the
    // report is prepared.
    void RunPrint(TFieldPrintKind Kind, bool ShowPage2, bool DrawFrame, bool Revoked,
                  const std::function<void()> &Output);

    QString FDocType;
    QString FPlugInName;
    QString FPlugInCaption;
    QString FPlugInVersion;
    QString FPlugInPublishDate;
    QPointer<dataset::ClientDataSet> FClientDataSet;
    QImage FOrganizationLogo;
    QString FOrganizationTitle;
    TFieldPrintKind FFieldPrintKind = TFieldPrintKind::tfpkNormal;
};

// The revoked stamp (a PNG with alpha), shared by the report's picStamp and
// the content frame's stamp.
QImage RevokedStampImage();

// The logo as it is placed into a picture of the size given: scaled by the
// smaller of the two ratios of size to logo, or copied unscaled when the
// logo has no width or height.
QImage ScaledLogo(const QImage &Logo, const QSizeF &Size);

} // namespace harkel

#pragma once

// The tool page of the relations (named kinds of link between codes) and the
// code relations (rules that link codes of one type to codes of another by
// masks, under a relation). The code-relations grid shows the rules of the
// relation selected in the relations grid, which an arrow marks. Every
// insert, update and delete goes to the server at once; its answers become
// offers to the user.

#include "admin/AdminGateways.h"
#include "shell/ToolFrameU.h"

#include <QStringList>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace harkel {

class TGridListFrame;

namespace CodesRelationsText {
inline const QString RelationsPage = QStringLiteral("روابط");
inline const QString CodeRelationsPage = QStringLiteral("ارتباط کدها");
inline const QString AppendHint = QStringLiteral("افزودن یک سطر");
inline const QString DeleteHint = QStringLiteral("حذف سطر جاری");
inline const QString UndoHint = QStringLiteral("بازنشانی مقادیر اولیه سطر جاری");
inline const QString Relation = QStringLiteral("رابطه");
inline const QString Description = QStringLiteral("شرح");
inline const QString RelCodeMask = QStringLiteral("الگوی کد پیرو");
inline const QString RelCodeType = QStringLiteral("نوع کد پیرو");
inline const QString KeyCodeMask = QStringLiteral("الگوی کد کلید");
inline const QString KeyCodeType = QStringLiteral("نوع کد کلید");
inline const QString ValidChars = QStringLiteral("0123456789_%");
inline const QString RelationsGuideTitle = QStringLiteral("راهنمای ویرایش روابط");
inline const QStringList RelationsGuide = {
    QStringLiteral("- Enter: ویرایش سلول بعدی"),
    QStringLiteral("- در شباهت سنجی عنوان رابطه، فاصله (Space) حذف شده و حروف مشابه نیز یکسان فرض می شوند."),
    QStringLiteral("- برای حذف یک نوع \"رابطه\" نخست باید \"ارتباط کدها\"یی که از نوع آن رابطه تعریف شدهاند، حذف "
                   "شده باشد."),
};
inline const QString CodeRelationsGuideTitle = QStringLiteral("راهنمای ویرایش ارتباط کدها");
inline const QStringList CodeRelationsGuide = {
    QStringLiteral("- Enter: ویرایش سلول بعدی"),
    QStringLiteral("- برای ویرایش یا افزودن یک قاعده ارتباطی بین کدها، نخست نوع رابطه بین آنها را از جدول \"روابط\" "
                   "(جدول سمت راست) انتخاب نمایید."),
    QStringLiteral("- در تعریف الگوی کدها میتوان از _ و % استفاده نمود. _ یعنی یک و فقط یک رقم، هرچه باشد و % یعنی "
                   "چند رقم هرچه باشد."),
    QStringLiteral("- اگر در قسمت \"الگوی کلید\" از _ یا % استفاده شده باشد، تمامی کدهای کلید با تمامی کدهای پیرو "
                   "ارتباط داده می شوند. (ضرب دکارتی)"),
};
inline const QString ShowNewer = QStringLiteral("آیا می خواهید مقادیر تغییر داده شده را اکنون ببینید؟");
inline const QString RemoveGone = QStringLiteral("آیا می خواهید این سطر اکنون در رابط کاربری هم حذف شود؟");
inline const QString YesLoses =
    QStringLiteral("اگر بله را انتخاب کنید ، مقادیری که خود شما تنظیم کرده اید از دست می رود.");
inline const QString AskDelete = QStringLiteral("آیا سطر جاری راحذف می کنید؟");
inline const QString StaleDelete = QStringLiteral("مقادیر موجود در بانک اطلاعاتی بارگذاری می شود. در صورت لزوم می "
                                                  "توانید مجددا نسبت به حذف این سطر اقدام کنید.");
inline const QString AskDrop =
    QStringLiteral("در صورت ادامه تغییرات سطر جاری ندیده گرفته شده و از دست می رود، آیا ادامه می دهید؟");
} // namespace CodesRelationsText

class TfrmCodesRelations : public TfrmTool {
    Q_OBJECT
public:
    // Reads and writes through the gateway given, or through the program's
    // data module; reads the code types for the drop-down lists.
    explicit TfrmCodesRelations(QWidget *Owner = nullptr, IRelationGateway *Gateway = nullptr);
    ~TfrmCodesRelations() override;

    // Reads the relations, then the code relations. A read that fails shows
    // its text once; the grids stay empty.
    void Load();
    // Refused while a server call runs, and asks before a row that cannot be
    // saved is dropped.
    void Close(bool &Allow) override;

    // Places the arrow beside the row of the relations grid.
    void PlaceArrow(int Row);
    void FormResize();
    bool InUse() const { return FInUse; }
    const QStringList &CodeTypes() const { return FCodeTypes; }

    TGridListFrame *glfRelations;
    TGridListFrame *glfCodeRelations;
    QTabWidget *pcRelations;
    QTabWidget *pcCodeRelations;
    QToolBar *tbRelations;
    QToolBar *tbCodeRelations;
    QToolButton *tbAppendR;
    QToolButton *tbDelR;
    QToolButton *tbUndoR;
    QToolButton *tbAppendCR;
    QToolButton *tbDelCR;
    QToolButton *tbUndoCR;
    QWidget *pnlArrow;
    QLabel *imgArrow;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    class InUseScope;
    friend class InUseScope;

    // Reads one list into the grid, each record under the value of IDName;
    // false, with the error shown, when the read fails.
    bool LoadGrid(TGridListFrame *Grid, void (IRelationGateway::*Read)(TStringsArray &, QString &),
                  const QString &IDName);
    void DefineRelationColumns();
    void DefineCodeRelationColumns();
    void BindGrid(TGridListFrame *Grid, IRelationGateway::TRowOperation Insert, IRelationGateway::TRowOperation Update,
                  IRelationGateway::TRowOperation Delete, qint32 StaleUpdate);
    // The error text and code of a row operation.
    struct TServerAnswer {
        QString ErrorMessage;
        qint32 ErrorCode = 0;
    };
    // One row operation on the server, under the wait cursor.
    TServerAnswer CallServer(IRelationGateway::TRowOperation Operation, QString &ID, QString &Fields, bool &Allow);
    void InsertRow(IRelationGateway::TRowOperation Operation, QString &ID, QString &Fields, bool &Allow);
    void UpdateRow(TGridListFrame *Grid, IRelationGateway::TRowOperation Operation, qint32 StaleUpdate, QString &ID,
                   QString &Fields, bool &Allow);
    void DeleteRow(TGridListFrame *Grid, IRelationGateway::TRowOperation Operation, QString &ID, QString &Fields,
                   bool &Allow);
    void SetToolsEnabled(bool Enabled);
    QWidget *MakeSheet(TGridListFrame *Grid, QToolBar *Bar, const QString &GuideTitle, const QStringList &Guide);

    IRelationGateway *FGateway;
    QStringList FCodeTypes;
    bool FInUse = false;
    QWidget *pnlRight;
    QWidget *pnlLeft;
    QWidget *pnlRelations;
    QWidget *pnlCodeRelations;
};

} // namespace harkel

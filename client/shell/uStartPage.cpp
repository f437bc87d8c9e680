/*
 * Builds the frameless start dialog, which shows four stacked panels one at a time: the startup
 * log, the connection parameters, the login and the choice of destination. The dialog is the view
 * of a TStartPageFlow. Button clicks and Enter in the key edits call into the flow, and the flow
 * drives the page back through the view methods defined here. The flow's Start runs once, after
 * the first paint of the exposed window or after a two-second timer, whichever comes first. The
 * first page built is where AddSplashMessage writes until that page is destroyed.
 */
#include "uStartPage.h"

#include "core/dmMain.h"
#include "widgets/BgrColor.h"
#include "widgets/PendingMessages.h"
#include "widgets/ProgramLook.h"

#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace harkel {

namespace {

// Holds the registered page; being a QPointer, it reads null once that page is deleted.
QPointer<TfrmStartPage> g_startPage;

// The page's fixed size, which is also the size of its background picture and therefore of its
// mask.
constexpr int kWidth = 600;
constexpr int kHeight = 500;
// How long the steps wait for the page's first drawing, at most (a window
// the desktop never shows is never drawn).
constexpr int kFirstPaintWait = 2000;
// The colours of the page: one for the log and the edits, one for the labels.
const QColor kFieldBack = BgrColor(0x00BC7100);
const QColor kLabel = BgrColor(0x00E6E6E6);

QLabel *Caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("startPageLabel", true);
    return label;
}

QPushButton *Button(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false); // Enter in an edit is the page's own business
    button->setMinimumWidth(96);
    return button;
}

QFrame *Panel(const char *name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::NoFrame);
    // Panels start hidden; ShowPanel decides which one is visible.
    panel->hide();
    return panel;
}

QHBoxLayout *ButtonRow(QPushButton *ok, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    // Stretches on both sides centre the two buttons in the row.
    row->addStretch();
    return row;
}

} // namespace

QPixmap StartPageBackground()
{
    QPixmap picture(kWidth, kHeight);
    // The corners outside the rounded rectangle stay transparent, and FormShow turns that into the
    // window's mask.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel offset and the one-pixel shrink keep the antialiased outline inside the
    // picture's edges.
    shape.addRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 28, 28);
    QLinearGradient back(0, 0, 0, kHeight);
    back.setColorAt(0, QColor(0x0B, 0x3C, 0x6E));
    back.setColorAt(1, QColor(0x05, 0x5A, 0x9C));
    p.fillPath(shape, back);
    p.setPen(QPen(QColor(0x7F, 0xB8, 0xE6), 2));
    p.drawPath(shape);
    // The title and a rule under it.
    QFont title = ProgramFont();
    title.setPixelSize(56);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0xF2, 0xF2, 0xF2));
    p.drawText(QRect(0, 24, kWidth, 84), Qt::AlignCenter, QStringLiteral("فنوا"));
    p.setPen(QPen(QColor(0x7F, 0xB8, 0xE6), 1));
    // The rule leaves 120 pixels at each side, running from x 120 to x 480 on a width of 600.
    p.drawLine(120, 124, kWidth - 120, 124);
    return picture;
}

TfrmStartPage::TfrmStartPage(TdmMain *Dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmStartPage"));
    setWindowTitle(QStringLiteral("فنوا"));
    setLayoutDirection(Qt::RightToLeft);
    // A window of its own (with its own task-bar entry) without a frame.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QFont base = ProgramFont();
    base.setPointSize(10);
    setFont(base);
    setFixedSize(kWidth, kHeight);
    // Labels carry the property that Caption sets, so only they take the label colour; %1 and %2
    // receive the names of the two colours.
    setStyleSheet(QStringLiteral("QLabel[startPageLabel=\"true\"] { color: %1; background: transparent; }"
                                 "QLineEdit, QSpinBox, QComboBox, QPlainTextEdit { background: %2; color: white;"
                                 " border: 1px solid #7FB8E6; border-radius: 3px; padding: 2px; }"
                                 "QPlainTextEdit { border: none; }"
                                 // Typed passwords show as "*".
                                 "QLineEdit { lineedit-password-character: 42; }"
                                 "QComboBox QAbstractItemView { background: %2; color: white; }")
                      .arg(kLabel.name(), kFieldBack.name()));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(StartPageBackground());
    Image1->setGeometry(0, 0, kWidth, kHeight);

    BuildPanels();
    // Only the first live page becomes the one AddSplashMessage writes to; a second page built
    // while the first lives is not registered.
    if (!g_startPage)
        g_startPage = this;

    // A null Dm falls back to the global data module. With neither, the constructor throws before
    // the flow exists, so the button connections below are never made.
    TdmMain *dm = Dm ? Dm : dmMain;
    if (!dm)
        throw Error(QStringLiteral("صفحه شروع بدون ماژول داده اصلی ساخته نمی شود."));
    FFlow = std::make_unique<TStartPageFlow>(static_cast<IStartPageView &>(*this), *dm);

    connect(btnContinue, &QPushButton::clicked, this, [this] { FFlow->ContinueClick(); });
    connect(btnConnectionParamChange, &QPushButton::clicked, this, [this] { FFlow->ApplyConnectionParams(); });
    connect(btnLogin, &QPushButton::clicked, this, [this] { FFlow->DoLogin(); });
    // The cancel buttons of all three panels share one handler.
    for (QPushButton *cancel : {btnCancel, btnCancel1, btnCancel2})
        connect(cancel, &QPushButton::clicked, this, [this] { FFlow->CancelClick(); });
}

TfrmStartPage::~TfrmStartPage()
{
    FFlow.reset();
    if (g_startPage == this)
        g_startPage = nullptr;
}

void TfrmStartPage::BuildPanels()
{
    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    // The panel area sits below the title rule at y 124, with 60 pixels left at each side: 480 by
    // 310 pixels, starting at y 150.
    pnlMain->setGeometry(60, 150, kWidth - 120, 310);
    auto *stack = new QVBoxLayout(pnlMain);
    stack->setContentsMargins(0, 0, 0, 0);

    // The log.
    pnlSplash = Panel("pnlSplash", pnlMain);
    mmoMess = new QPlainTextEdit(pnlSplash);
    mmoMess->setObjectName(QStringLiteral("mmoMess"));
    mmoMess->setReadOnly(true);
    mmoMess->setFrameShape(QFrame::NoFrame);
    // Lines are laid out at the memo's width, so they align to the right,
    // and are never wrapped.
    mmoMess->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QTextOption lines(Qt::AlignRight);
    lines.setTextDirection(Qt::RightToLeft);
    lines.setWrapMode(QTextOption::NoWrap);
    mmoMess->document()->setDefaultTextOption(lines);
    mmoMess->setCursorWidth(0);
    mmoMess->setTextInteractionFlags(Qt::NoTextInteraction);
    mmoMess->setFocusPolicy(Qt::NoFocus);
    QFont log = ProgramFont();
    log.setPointSize(9);
    mmoMess->setFont(log);
    auto *splashLayout = new QVBoxLayout(pnlSplash);
    splashLayout->setContentsMargins(0, 0, 0, 0);
    splashLayout->addWidget(mmoMess);

    // The connection parameters.
    pnlConnectionParam = Panel("pnlConnectionParam", pnlMain);
    edtSysName = new QLineEdit(pnlConnectionParam);
    edtSysName->setObjectName(QStringLiteral("edtSysName"));
    edtHostName = new QLineEdit(pnlConnectionParam);
    edtHostName->setObjectName(QStringLiteral("edtHostName"));
    edtHostPort = new QSpinBox(pnlConnectionParam);
    edtHostPort->setObjectName(QStringLiteral("edtHostPort"));
    // Accepts the full 16-bit port range; without buttons, the port can only be typed.
    edtHostPort->setRange(0, 65535);
    edtHostPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtHostUserName = new QLineEdit(pnlConnectionParam);
    edtHostUserName->setObjectName(QStringLiteral("edtHostUserName"));
    edtHostPassword = new QLineEdit(pnlConnectionParam);
    edtHostPassword->setObjectName(QStringLiteral("edtHostPassword"));
    edtHostPassword->setEchoMode(QLineEdit::Password);
    // Host names, ports and credentials are Latin text, so these fields read left to right inside
    // the right-to-left page.
    for (QWidget *edit :
         std::initializer_list<QWidget *>{edtSysName, edtHostName, edtHostPort, edtHostUserName, edtHostPassword})
        edit->setLayoutDirection(Qt::LeftToRight);
    btnConnectionParamChange = Button("btnConnectionParamChange", QStringLiteral("ثبت و اتصال"), pnlConnectionParam);
    btnCancel1 = Button("btnCancel1", QStringLiteral("انصراف"), pnlConnectionParam);
    auto *params = new QFormLayout;
    params->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    params->addRow(Caption(QStringLiteral("عنوان سیستم مالی:"), pnlConnectionParam), edtSysName);
    params->addRow(Caption(QStringLiteral("نام یا IP سرور:"), pnlConnectionParam), edtHostName);
    params->addRow(Caption(QStringLiteral("درگاه:"), pnlConnectionParam), edtHostPort);
    params->addRow(Caption(QStringLiteral("نام کاربری:"), pnlConnectionParam), edtHostUserName);
    params->addRow(Caption(QStringLiteral("رمز عبور:"), pnlConnectionParam), edtHostPassword);
    auto *paramsLayout = new QVBoxLayout(pnlConnectionParam);
    paramsLayout->setContentsMargins(40, 8, 40, 8);
    paramsLayout->addLayout(params);
    paramsLayout->addStretch();
    paramsLayout->addLayout(ButtonRow(btnConnectionParamChange, btnCancel1));

    // The login.
    pnlLogin = Panel("pnlLogin", pnlMain);
    edtUserName = new QLineEdit(pnlLogin);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtPassword = new QLineEdit(pnlLogin);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    // Both at the right, also a user name in Latin letters and the password's "*".
    for (QLineEdit *edit : {edtUserName, edtPassword})
        edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    btnLogin = Button("btnLogin", QStringLiteral("ورود"), pnlLogin);
    btnCancel = Button("btnCancel", QStringLiteral("انصراف"), pnlLogin);
    auto *login = new QFormLayout;
    login->addRow(Caption(QStringLiteral("نام کاربری:"), pnlLogin), edtUserName);
    login->addRow(Caption(QStringLiteral("رمز عبور:"), pnlLogin), edtPassword);
    auto *loginLayout = new QVBoxLayout(pnlLogin);
    loginLayout->setContentsMargins(70, 40, 70, 8);
    loginLayout->addLayout(login);
    loginLayout->addStretch();
    loginLayout->addLayout(ButtonRow(btnLogin, btnCancel));

    // The choice of destination.
    pnlSysName = Panel("pnlSysName", pnlMain);
    cbSections = new QComboBox(pnlSysName);
    cbSections->setObjectName(QStringLiteral("cbSections"));
    // Editable with NoInsert: a newly typed destination stays as edit text for SectionText to read
    // and is never added to the list.
    cbSections->setEditable(true);
    cbSections->setInsertPolicy(QComboBox::NoInsert);
    btnContinue = Button("btnContinue", QStringLiteral("ادامه"), pnlSysName);
    btnCancel2 = Button("btnCancel2", QStringLiteral("انصراف"), pnlSysName);
    auto *hint1 = Caption(QStringLiteral("امکان اتصال به مقاصد مختلفی وجود دارد. لطفا  مقصد مورد نظر را تعیین نمایید."),
                          pnlSysName);
    auto *hint2 = Caption(QStringLiteral("چنانچه مقصد جدیـــدی مورد نظر است - برای اضافه شدن - نام آن را تایپ نمایید."),
                          pnlSysName);
    hint1->setWordWrap(true);
    hint2->setWordWrap(true);
    auto *choice = new QFormLayout;
    choice->addRow(Caption(QStringLiteral("مقصد:"), pnlSysName), cbSections);
    auto *sysLayout = new QVBoxLayout(pnlSysName);
    sysLayout->setContentsMargins(40, 16, 40, 8);
    sysLayout->addWidget(hint1);
    sysLayout->addSpacing(12);
    sysLayout->addLayout(choice);
    sysLayout->addSpacing(12);
    sysLayout->addWidget(hint2);
    sysLayout->addStretch();
    sysLayout->addLayout(ButtonRow(btnContinue, btnCancel2));

    // All four panels share one vertical layout; only one is shown at a time, so it takes the
    // whole area.
    for (QFrame *panel : {pnlSplash, pnlConnectionParam, pnlLogin, pnlSysName})
        stack->addWidget(panel);

    // The filter routes Enter in these edits: in the two password edits it submits, and in the
    // others it moves focus to the next field.
    for (QObject *edit : std::initializer_list<QObject *>{edtSysName, edtHostName, edtHostPort, edtHostUserName,
                                                          edtUserName, edtHostPassword, edtPassword})
        edit->installEventFilter(this);
    // Sets the tab order inside the connection panel and inside the login panel; the two chains
    // are not joined.
    setTabOrder(edtSysName, edtHostName);
    setTabOrder(edtHostName, edtHostPort);
    setTabOrder(edtHostPort, edtHostUserName);
    setTabOrder(edtHostUserName, edtHostPassword);
    setTabOrder(edtUserName, edtPassword);
}

void TfrmStartPage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; FStarted limits FormShow to the first one.
    if (!FStarted) {
        FStarted = true;
        FormShow();
    }
}

void TfrmStartPage::FormShow()
{
    mmoMess->clear();
    ShowPanel(TStartPanel::None);
    // The mask clips the frameless window to the rounded shape of the picture.
    setMask(Image1->pixmap().mask());
    // A top-level page is centred on the primary screen's available area; a page with a parent
    // keeps its position.
    if (!parentWidget()) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // The steps start once the page has been drawn: under a window manager
    // the window is shown some time after this, and a server call made
    // before would leave it undrawn until the call ends.
    FStartPending = true;
    // Starts the flow anyway if no exposed paint arrives within two seconds; StartOnce ignores
    // whichever of the two calls comes second.
    QTimer::singleShot(kFirstPaintWait, this, [this] { StartOnce(); });
}

void TfrmStartPage::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Posted, so the drawing reaches the screen first. A window not shown on
    // the screen may be drawn too: that drawing does not count.
    if (FStartPending && windowHandle() && windowHandle()->isExposed())
        QMetaObject::invokeMethod(
            this, [this] { StartOnce(); }, Qt::QueuedConnection);
}

void TfrmStartPage::StartOnce()
{
    if (!FStartPending)
        return;
    // Cleared before Start, so a paint or the timer arriving while Start lets messages run cannot
    // start the flow a second time.
    FStartPending = false;
    FFlow->Start();
}

void TfrmStartPage::keyPressEvent(QKeyEvent *event)
{
    // The page closes only through its buttons.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key keeps QDialog from rejecting the dialog on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmStartPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both the main Return key and the keypad Enter count.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == edtHostPassword)
                FFlow->ApplyConnectionParams();
            else if (watched == edtPassword)
                FFlow->DoLogin();
            else
                focusNextChild();
            // The key is consumed in every case, so neither the edit nor the dialog sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmStartPage::AddMessToSplash(const QString &Mess)
{
    mmoMess->appendPlainText(Mess);
}

void TfrmStartPage::ShowPanel(TStartPanel Panel)
{
    const std::pair<TStartPanel, QFrame *> panels[] = {{TStartPanel::Splash, pnlSplash},
                                                       {TStartPanel::ConnectionParam, pnlConnectionParam},
                                                       {TStartPanel::Login, pnlLogin},
                                                       {TStartPanel::SysName, pnlSysName}};
    // Every other panel is hidden before the chosen one is shown, so two are never visible
    // together; None hides all four.
    for (const auto &[kind, frame] : panels) {
        if (kind != Panel)
            frame->hide();
    }
    for (const auto &[kind, frame] : panels) {
        if (kind == Panel)
            frame->show();
    }
    // The two panels that have a first field to type in take focus there; the others leave focus
    // where it was.
    if (Panel == TStartPanel::Login)
        edtUserName->setFocus();
    else if (Panel == TStartPanel::SysName)
        cbSections->setFocus();
}

TStartPanel TfrmStartPage::ShownPanel() const
{
    // isVisibleTo checks visibility relative to pnlMain, so the answer holds even while the dialog
    // itself is hidden.
    if (pnlSplash->isVisibleTo(pnlMain))
        return TStartPanel::Splash;
    if (pnlConnectionParam->isVisibleTo(pnlMain))
        return TStartPanel::ConnectionParam;
    if (pnlLogin->isVisibleTo(pnlMain))
        return TStartPanel::Login;
    if (pnlSysName->isVisibleTo(pnlMain))
        return TStartPanel::SysName;
    return TStartPanel::None;
}

void TfrmStartPage::ClearLog()
{
    mmoMess->clear();
}

QString TfrmStartPage::LastLogLine() const
{
    // The last block is the last line of the log; an empty log gives the empty text.
    return mmoMess->document()->lastBlock().text();
}

void TfrmStartPage::ReplaceLastLogLine(const QString &Line)
{
    // Selects the whole last block and types over it, so the log keeps its line count; on an empty
    // log, Line fills the single empty block.
    QTextCursor cursor(mmoMess->document()->lastBlock());
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(Line);
}

void TfrmStartPage::SetSections(const QStringList &Names)
{
    // The list is replaced, not merged with the old one.
    cbSections->clear();
    cbSections->addItems(Names);
}

QString TfrmStartPage::SectionText() const
{
    return cbSections->currentText();
}

void TfrmStartPage::SetSectionText(const QString &Text)
{
    cbSections->setEditText(Text);
}

TConnectionFields TfrmStartPage::ConnectionFields() const
{
    // The port comes from the spin box, so it always lies between 0 and 65535.
    return {edtSysName->text(), edtHostName->text(), edtHostPort->value(), edtHostUserName->text(),
            edtHostPassword->text()};
}

void TfrmStartPage::SetConnectionFields(const TConnectionFields &Fields)
{
    edtSysName->setText(Fields.SysName);
    edtHostName->setText(Fields.HostName);
    edtHostPort->setValue(Fields.HostPort);
    edtHostUserName->setText(Fields.HostUserName);
    edtHostPassword->setText(Fields.HostPassword);
}

void TfrmStartPage::FocusSysName()
{
    edtSysName->setFocus();
}

QString TfrmStartPage::UserName() const
{
    return edtUserName->text();
}

QString TfrmStartPage::Password() const
{
    return edtPassword->text();
}

void TfrmStartPage::ProcessMessages()
{
    LetPendingMessagesRun();
}

void TfrmStartPage::Finish(bool Ok)
{
    // Ends the exec in ExecuteStartPage, with Accepted for true and Rejected for false.
    done(Ok ? QDialog::Accepted : QDialog::Rejected);
}

TfrmStartPage *StartPage()
{
    return g_startPage.data();
}

void AddSplashMessage(const QString &Line)
{
    // With no registered page, the line is dropped.
    if (TfrmStartPage *page = StartPage())
        page->AddMessToSplash(Line);
}

bool ExecuteStartPage()
{
    // The page is created and destroyed around the modal loop, so AddSplashMessage reaches it only
    // for the life of this call.
    auto page = std::make_unique<TfrmStartPage>();
    // Only Finish(true) gives true, because Escape cannot reject the page.
    return page->exec() == QDialog::Accepted;
}

} // namespace harkel

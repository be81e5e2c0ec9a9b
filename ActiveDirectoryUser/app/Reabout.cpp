/*
 * Builds the about box with every control at a fixed position. The constructor lays out the
 * controls in buildControls. FormCreate then fills them with the program folder, the memory
 * figures, the notice, the version and the system text, and may make the box taller. The lower
 * controls sit below the normal height and only show when the system description asks for the tall
 * size. An event filter on the box and most of its controls turns the web address's underline on
 * or off as the pointer moves. showEvent centres the box on its screen each time it opens.
 */
#include "Reabout.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>

#include "ProgramFolder.h"
#include "SystemInfo.h"
#include "UserImages.h"

// Q_INIT_RESOURCE is kept in a plain function outside any namespace, as Qt requires for this
// macro; banner calls it before each load of the embedded SVG.
static void initAppResources() {
    Q_INIT_RESOURCE(app);
}

namespace {

// Client sizes in pixels. 278 ends just below FreeRes (260 + 16 = 276), so Label8, Label9 and
// BitBtn1 (from y 284 on) lie outside the box. 358 takes in BitBtn1's bottom at 322 + 28 = 350.
constexpr int kClientWidth = 355;
constexpr int kClientHeight = 278;
constexpr int kTallClientHeight = 358;

// Creates a label owned by parent, with an object name and an absolute geometry; no layout is
// used, so every position stays as given.
QLabel* makeLabel(const QString& text, const char* name, QWidget* parent, const QRect& geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    return l;
}

// Renders the SVG into a transparent 241 x 113 image, the same size as Image1, so the picture
// fills the label without scaling; the painter is ended before the image is converted.
QPixmap banner() {
    initAppResources();
    QImage image(241, 113, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/qmad/app/images/about-banner.svg"));
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Om Quillmor Active Directory useradministration"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // buildControls must run first: FormCreate writes into the labels it creates and may enlarge
    // the fixed size it sets.
    buildControls();
    FormCreate();
}

void TAboutBox::buildControls() {
    setFixedSize(kClientWidth, kClientHeight);

    ProgramIcon = makeLabel({}, "ProgramIcon", this, {8, 8, 32, 32});
    ProgramIcon->setPixmap(qmad::app::programIcon().pixmap(32, 32));

    Label1 = makeLabel(QStringLiteral("Active Directory"), "Label1", this, {48, 4, 214, 26});
    QFont big = Label1->font();
    // The enlarged bold font is shared by Label1 and Label7, but only Label1 gets the green text
    // colour.
    big.setPointSizeF(big.pointSizeF() * 1.35);
    big.setBold(true);
    Label1->setFont(big);
    QPalette green = Label1->palette();
    green.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    Label1->setPalette(green);
    Label7 = makeLabel(QStringLiteral("för Quillmor program"), "Label7", this, {48, 28, 214, 24});
    Label7->setFont(big);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(272, 8, 75, 25);
    OKButton->setDefault(true);  // Enter; Esc closes the dialog as well
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    Image1 = makeLabel({}, "Image1", this, {57, 56, 241, 113});
    Image1->setPixmap(banner());

    Label6 = makeLabel({}, "Label6", this, {8, 172, 339, 16});
    Label6->setAlignment(Qt::AlignCenter);
    Label2 = makeLabel({}, "Label2", this, {8, 188, 339, 16});
    Label2->setAlignment(Qt::AlignCenter);
    Label5 = makeLabel({}, "Label5", this, {8, 204, 339, 16});
    Label5->setAlignment(Qt::AlignCenter);
    QPalette navy = Label5->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    Label5->setPalette(navy);
    Label5->setCursor(Qt::BusyCursor);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 222, 339, 2);

    OS = makeLabel({}, "OS", this, {8, 228, 339, 16});
    Label3 = makeLabel(QStringLiteral("Fysiskt minne tillgängligt för Windows:"), "Label3", this,
                       {8, 244, 230, 16});
    PhysMem = makeLabel({}, "PhysMem", this, {238, 244, 109, 16});
    PhysMem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4 = makeLabel(QStringLiteral("Fysiskt minne tillgängligt för program:"), "Label4", this,
                       {8, 260, 230, 16});
    FreeRes = makeLabel({}, "FreeRes", this, {238, 260, 109, 16});
    FreeRes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Below the first height: shown only when the box is made tall.
    Label8 = makeLabel(QStringLiteral("Arbetskatalog:"), "Label8", this, {8, 284, 339, 16});
    Label9 = makeLabel({}, "Label9", this, {8, 300, 339, 16});
    Label9->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BitBtn1 = new QPushButton(QStringLiteral("System information"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    BitBtn1->setGeometry(8, 322, 150, 28);
    // Without auto-default, focusing this button does not make it the default, so Enter keeps
    // going to OK.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);

    // Underlining the web address follows the pointer: on it, or on the box and the
    // listed controls around it.
    setMouseTracking(true);
    // Only the listed widgets report moves through the filter; moves over the others, such as
    // PhysMem or Label9, leave the underline as it was.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ProgramIcon),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
                       static_cast<QWidget*>(Image1), static_cast<QWidget*>(OS),
                       static_cast<QWidget*>(Label7), static_cast<QWidget*>(Label8),
                       static_cast<QWidget*>(OKButton), static_cast<QWidget*>(Label5)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

// Fills in the run-time values; the memory figures come from readMemoryStatus, so on a build
// without Linux both read as 0 KB.
void TAboutBox::FormCreate() {
    Label9->setText(ProgramFolder());
    Label9->setToolTip(ProgramFolder());

    const qmad::app::MemoryStatus memory = qmad::app::readMemoryStatus();
    PhysMem->setText(qmad::app::formatKilobytes(memory.totalPhysical));
    FreeRes->setText(qmad::app::formatKilobytes(memory.availablePhysical));

    Label2->setText(QStringLiteral("Copyright © Quillmor. Alla rättigheter förbehållna."));
    Label6->setText(QStringLiteral("Ver: 1.70"));
    Label5->setText(QStringLiteral("www.quillmor.se"));

    const qmad::app::OsDescription os = qmad::app::describeRunningSystem();
    OS->setText(os.text);
    // describeKernel always sets tall, so on this path the box grows to 358 pixels and shows the
    // folder and the button; describeWindowsVersion sets it only for the NT family.
    if (os.tall)
        setFixedSize(kClientWidth, kTallClientHeight);
}

// Changes only the underline of Label5's current font, keeping its family and size.
void TAboutBox::setLabel5Underlined(bool underlined) {
    QFont f = Label5->font();
    f.setUnderline(underlined);
    Label5->setFont(f);
}

void TAboutBox::Label5MouseMove() {
    setLabel5Underlined(true);
}

void TAboutBox::FormMouseMove() {
    setLabel5Underlined(false);
}

// Starts the first system-information program found, with no arguments, detached and with the
// program folder as its working folder; when none is found the click does nothing.
void TAboutBox::BitBtn1Click() {
    const QString tool = qmad::app::findSystemInformationTool();
    if (!tool.isEmpty())
        QProcess::startDetached(tool, {}, ProgramFolder());
}

// Never consumes an event: after setting the underline it hands on to QDialog, so the watched
// controls still get their moves.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // Over the web address the underline turns on; over any other watched control it turns
        // off.
        if (watched == Label5) {
            Label5MouseMove();
        } else if (watched != this) {
            FormMouseMove();
        } else {
            // A move over a child reaches the box too: only the bare box counts here.
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (!childAt(pos))
                FormMouseMove();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Centres the box on the available area of its screen after each show; at the normal 355 x 278
// size the top-left corner lands 177 pixels left of and 139 pixels above the centre.
void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

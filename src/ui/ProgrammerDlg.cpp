// SPDX-License-Identifier: MIT
#include "ui/ProgrammerDlg.h"

#include "bus/PortSession.h"
#include "files/FileMessages.h"
#include "files/ImageFile.h"
#include "port/ExitSignals.h"
#include "ui/AboutDlg.h"
#include "ui/ChipChoice.h"
#include "ui/DialogFont.h"
#include "ui/FileDialogs.h"
#include "ui/ImageWindow.h"
#include "ui/MenuAccessible.h"
#include "ui/MessageBox.h"
#include "ui/PortChooserDlg.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/StopOnlyInput.h"
#include "ui/WindowAdvice.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// What the caption says of the image: `edits` when it has edits the file
// Write writes does not hold.
QString Caption(const IPortSession& session, const SChipType& chip, const QString& edits) {
    return QStringLiteral("Kestrin EEPROM Programmer - %1%2 (%3)")
        .arg(QString::fromStdString(session.Description()),
             edits.isEmpty() ? QString() : QStringLiteral(" - ") + edits, ChipCaptionName(chip));
}

// How the window names the image the user edited, in the core's messages.
constexpr const char* kEditedImageName = "the edited image";

QString Link(const char* target, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(target), text.toHtmlEscaped());
}

QString Bytes(int n) {
    return QString::fromStdString(ByteCountText(n));
}

// The Organisation submenu, in order: the word bits each item chooses.
struct SOrganisationChoice {
    int nWordBits;
    const char* pszText;
};
constexpr SOrganisationChoice kOrganisations[] = {
    {8, "8-bit Words (ORG Low)"},
    {16, "16-bit Words (ORG High)"},
    {0, "As the Chip Shows"},
};

// File names go to the core in the file system's own encoding.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// While it lives the cursor says the window is busy.
class CBusyCursor {
public:
    CBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CBusyCursor() { QApplication::restoreOverrideCursor(); }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;
};

// A chip found, as the window names it: with the organisation it showed
// where one is chosen ("93C66 with 8-bit words").
QString FoundChipName(const SChipType& chip, const SWordChoice& words) {
    const QString name = QLatin1String(chip.pszName);
    return words.nWordBits == 0
               ? name
               : QStringLiteral("%1 with %2-bit words").arg(name).arg(words.nWordBits);
}

// What detection showed, a line for each chip found; or, with none, why not on each bus.
QString DetectionText(const SDetection& found) {
    QStringList lines;
    for (const SDetectedChip& chip : found.chips) {
        lines << QString::fromStdString(chip.strText);
    }
    if (found.chips.empty()) {
        lines << QStringLiteral("No chip answered.");
        for (const std::string& note : found.notes) {
            lines << QString::fromStdString(note);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

CProgrammerDlg::CProgrammerDlg(std::unique_ptr<IPortSession> session, const SChipType& chip,
                               int nAddressPins, const SPortOptions& port, SPortPlaces places)
    // A main window, not a transient dialog, so the task bar lists it.
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pSession(std::move(session)), m_port(OpenedPort(port, *m_pSession)), m_startPort(m_port),
      m_places(std::move(places)), m_base{}, m_runner(*m_pSession, m_port, *this),
      m_programmer(m_runner.Programmer()), m_icon(LoadResourceIcon(IDR_MAINFRAME)),
      m_nAddressPins(nAddressPins) {
    setObjectName(QStringLiteral("IDD_MAIN_DIALOG"));
    m_programmer.SelectChip(chip, nAddressPins);
    SetWordChoice(RememberedWordChoice(chip));
    m_runner.SetStopRequest([this] { return m_bStopRequested; });
    UpdateCaption();
    setFont(DialogFont());
    m_base = MeasureDialogBaseUnits(font());
    setFixedSize(DialogSizeToPixels({245, 135}, m_base));
    move(screen()->availableGeometry().center() - rect().center());
    CreateControls();
    OnInitDialog();
}

CProgrammerDlg::~CProgrammerDlg() {
    // The Image window goes with the dialog's children, when this window is
    // half gone: what it says on its way (its undo stack turning clean) must
    // not reach it.
    if (m_pImageWindow != nullptr) {
        m_pImageWindow->View().disconnect(this);
        m_pImageWindow->disconnect(this);
        // Before the core, whose image its view shows.
        delete m_pImageWindow;
        m_pImageWindow = nullptr;
    }
}

// The controls in the order of the dialog template, which is also the tab order.
void CProgrammerDlg::CreateControls() {
    m_pRead = AddButton("IDC_READ", "Read", {95, 44, 54, 14}, &CProgrammerDlg::OnRead);
    AddButton("IDC_OPEN_FILE", "Open File", {19, 20, 54, 14}, &CProgrammerDlg::OnOpenFile);
    AddButton("IDC_SAVE_FILE", "Save File", {95, 20, 54, 14}, &CProgrammerDlg::OnSaveFile);
    AddButton("IDC_WRITE", "Write", {19, 44, 54, 14}, &CProgrammerDlg::OnWrite);
    AddButton("IDC_VERIFY", "Verify", {171, 20, 54, 14}, &CProgrammerDlg::OnVerify);
    AddButton("IDC_ABOUT", "About", {171, 44, 54, 14}, &CProgrammerDlg::OnAbout);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("IDC_PROGRESS"));
    m_pProgress->setGeometry(DialogRectToPixels({7, 106, 231, 15}, m_base));
    m_pProgress->setTextVisible(false);

    // In the band the template leaves empty between the buttons and the bar.
    // Its links are for the mouse: the template's Tab order stays as it is.
    m_pStatusLine = new QLabel(this);
    m_pStatusLine->setObjectName(QStringLiteral("statusLine"));
    m_pStatusLine->setGeometry(DialogRectToPixels({7, 70, 231, 24}, m_base));
    m_pStatusLine->setWordWrap(true);
    m_pStatusLine->setTextFormat(Qt::RichText);
    m_pStatusLine->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_pStatusLine->setFocusPolicy(Qt::NoFocus);
    connect(m_pStatusLine, &QLabel::linkActivated, this, &CProgrammerDlg::OnStatusLink);

    m_pSystemMenu = new QMenu(this);
    m_pSystemMenu->setObjectName(QStringLiteral("systemMenu"));
}

QPushButton* CProgrammerDlg::AddButton(const char* name, const char* text, const QRect& units,
                                       void (CProgrammerDlg::*handler)()) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(DialogRectToPixels(units, m_base));
    // No button is the default, not even the focused one: Enter is handled in keyPressEvent.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void CProgrammerDlg::OnInitDialog() {
    AppendChipMenu();
    AppendPortMenu();
    QAction* image = m_pSystemMenu->addAction(QStringLiteral("&Image..."));
    image->setObjectName(QStringLiteral("imageItem"));
    connect(image, &QAction::triggered, this, [this] { ShowImageWindow(); });
    AppendBackupItem();
    AppendAboutToSystemMenu();
    setWindowIcon(m_icon);
    m_pProgress->setRange(0, kProgressSteps);
    m_pProgress->setValue(0);
    m_strCommand = QStringLiteral("Start");
    RunCommand([this] { m_programmer.Initialise(); });
    MarkImageClean();
    UpdateStatusLine();
    m_pRead->setFocus();
}

// The window manager owns the real window menu; this context menu stands in for it.
void CProgrammerDlg::AppendAboutToSystemMenu() {
    const QString text = LoadResourceString(IDS_ABOUTBOX);
    if (text.isEmpty()) {
        return;
    }
    m_pSystemMenu->addSeparator();
    m_pSystemMenu->addAction(text)->setData(IDM_ABOUTBOX);
}

void CProgrammerDlg::AppendChipMenu() {
    m_pChipMenu = m_pSystemMenu->addMenu(QStringLiteral("&Chip"));
    m_pChipMenu->setObjectName(QStringLiteral("chipMenu"));
    auto* group = new QActionGroup(m_pChipMenu);
    for (const SChipType& chip : ChipTypes()) {
        QAction* action = m_pChipMenu->addAction(QString::fromLatin1(chip.pszName));
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, &chip] { OnChooseChip(chip); });
    }
    m_pChipMenu->addSeparator();
    m_pOrganisationMenu = m_pChipMenu->addMenu(QStringLiteral("&Organisation"));
    m_pOrganisationMenu->setObjectName(QStringLiteral("organisationMenu"));
    auto* organisations = new QActionGroup(m_pOrganisationMenu);
    // The word bits go with each item's handler, not in its data: the window
    // menu takes an item's data for a system command.
    for (const SOrganisationChoice& choice : kOrganisations) {
        QAction* action = m_pOrganisationMenu->addAction(QLatin1String(choice.pszText));
        action->setCheckable(true);
        organisations->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, bits = choice.nWordBits] { OnChooseOrganisation(bits); });
        m_organisationItems.push_back(action);
    }
    m_pSwapItem = m_pChipMenu->addAction(QStringLiteral("Swap Bytes of 16-bit Words"));
    m_pSwapItem->setObjectName(QStringLiteral("swapBytesItem"));
    m_pSwapItem->setCheckable(true);
    connect(m_pSwapItem, &QAction::triggered, this, &CProgrammerDlg::OnSwapBytes);
    m_pChipMenu->addSeparator();
    QAction* detect = m_pChipMenu->addAction(QStringLiteral("&Detect..."));
    detect->setObjectName(QStringLiteral("detectItem"));
    SetMenuItemAccessibleName(*detect, QStringLiteral("Detect"));
    connect(detect, &QAction::triggered, this, &CProgrammerDlg::OnDetect);
    UpdateChipMenu();
}

void CProgrammerDlg::UpdateChipRow() {
    if (m_pImageWindow == nullptr) {
        return;
    }
    CChipChooser& row = m_pImageWindow->ChipRow();
    row.SetCarried([this](EChipBus eBus) { return Carries(*m_pSession, eBus); },
                   [](EChipBus eBus) {
                       return eBus == EChipBus::I2c
                                  ? QStringLiteral("this port has no I\u00B2C side: choose a "
                                                   "parallel port, an I\u00B2C bus or a CH341A")
                                  : QStringLiteral("this port has no SPI side: choose a CH341A "
                                                   "or the simulated chip");
                   });
    row.SetChip(m_programmer.Chip(), m_programmer.AddressPins(), WordChoice());
    row.SetPortText(PortMenuText(m_port, m_places).remove(QLatin1Char('&')));
}

void CProgrammerDlg::UpdateChipMenu() {
    const std::span<const SChipType> chips = ChipTypes();
    const QList<QAction*> actions = m_pChipMenu->actions();
    for (size_t i = 0; i < chips.size(); ++i) {
        QAction* action = actions[static_cast<qsizetype>(i)];
        action->setChecked(&chips[i] == &m_programmer.Chip());
        action->setEnabled(Carries(*m_pSession, chips[i].geometry.eBus));
    }
    const SChipType& chip = m_programmer.Chip();
    // A part of one organisation shows its own; a chip of bytes the item
    // that chooses none.
    const int shown = chip.geometry.eBus == EChipBus::Microwire
                          ? ChosenWordBits(chip, m_programmer.ChosenOrganisation())
                          : 0;
    for (size_t i = 0; i < m_organisationItems.size(); ++i) {
        m_organisationItems[i]->setChecked(kOrganisations[i].nWordBits == shown);
    }
    m_pOrganisationMenu->menuAction()->setEnabled(chip.bOrgPin);
    std::string error;
    m_pSwapItem->setEnabled(ChipTakesSwapBytes(chip, m_programmer.ChosenOrganisation(), error));
    m_pSwapItem->setChecked(m_programmer.SwapBytes());
    UpdateChipRow();
}

void CProgrammerDlg::OnChooseChip(const SChipType& chip) {
    // An organisation or byte order the new chip does not take falls back.
    ChooseChip(chip, WordChoiceFor(chip, WordChoice()));
}

void CProgrammerDlg::ChooseChip(const SChipType& chip, const SWordChoice& words,
                                std::optional<int> wired) {
    // What the port says of it is the choice's, in the log.
    m_strCommand = QStringLiteral("Choose Chip");
    // Pins the new chip uses for its block fall back to 0.
    const int wanted = wired.value_or(m_nAddressPins);
    const int pins = chip.geometry.TakesAddressPins(wanted) ? wanted : 0;
    const SPortFault fault = m_pSession->SelectChip(OrganisedGeometry(chip, words.nWordBits), pins);
    if (!fault) {
        m_programmer.SelectChip(chip, pins);
        SetWordChoice(words);
        RememberChip(chip);
        RememberWordChoice(words);
        // Edits past the old image's end count again, or no longer, with the new one.
        m_edits.UpdateDataLen();
        // What the last command did was done to the chip before.
        m_strSuccess.clear();
        UpdateCaption();
        UpdateStatusLine();
        RefreshImageView();
    } else {
        ShowMessage(WindowPortFaultText(fault));
    }
    UpdateChipMenu();
}

void CProgrammerDlg::SetWordChoice(const SWordChoice& choice) {
    m_programmer.SetOrganisation(choice.nWordBits);
    m_programmer.SetSwapBytes(choice.bSwapBytes);
}

void CProgrammerDlg::OnChooseOrganisation(int nWordBits) {
    const SChipType& chip = m_programmer.Chip();
    const SWordChoice words = WordChoiceFor(chip, {nWordBits, m_programmer.SwapBytes()});
    // The organisation in use again: an unkept simulated chip put in anew
    // would come back erased.
    if (words == WordChoice()) {
        UpdateChipMenu();
        return;
    }
    const SPortFault fault = m_pSession->SelectChip(OrganisedGeometry(chip, words.nWordBits),
                                                    m_programmer.AddressPins());
    if (!fault) {
        SetWordChoice(words);
        RememberWordChoice(words);
        // What the last command did was done to the chip organised before.
        m_strSuccess.clear();
        UpdateStatusLine();
    } else {
        ShowMessage(WindowPortFaultText(fault));
    }
    UpdateChipMenu();
}

void CProgrammerDlg::OnSwapBytes(bool bOn) {
    const SWordChoice words =
        WordChoiceFor(m_programmer.Chip(), {m_programmer.ChosenOrganisation(), bOn});
    SetWordChoice(words);
    RememberWordChoice(words);
    UpdateChipMenu();
}

void CProgrammerDlg::AppendPortMenu() {
    m_pPortMenu = m_pSystemMenu->addMenu(QStringLiteral("&Port"));
    m_pPortMenu->setObjectName(QStringLiteral("portMenu"));
    m_pPortGroup = new QActionGroup(m_pPortMenu);
    connect(m_pPortMenu, &QMenu::aboutToShow, this, &CProgrammerDlg::FillPortMenu);
}

void CProgrammerDlg::FillPortMenu() {
    m_pPortMenu->clear();
    std::vector<SPortItem> items = FindPorts(m_port, m_places);
    // A port given on the command line, or chosen before, that the scan did not find.
    for (const SPortOptions* known : {&m_startPort, &m_port}) {
        const bool bFound = std::any_of(items.begin(), items.end(), [&](const SPortItem& item) {
            return SamePort(item.options, *known);
        });
        if (!bFound) {
            items.insert(items.end() - 1, {*known, PortMenuText(*known, m_places)});
        }
    }
    for (const SPortItem& item : items) {
        QAction* action = m_pPortMenu->addAction(item.strText);
        action->setEnabled(item.bEnabled);
        action->setCheckable(true);
        action->setChecked(SamePort(item.options, m_port));
        m_pPortGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, port = item.options] { OnChoosePort(port); });
    }
    m_pPortMenu->addSeparator();
    QAction* choose = m_pPortMenu->addAction(QStringLiteral("&Choose Port..."));
    choose->setObjectName(QStringLiteral("choosePortItem"));
    SetMenuItemAccessibleName(*choose, QStringLiteral("Choose Port"));
    connect(choose, &QAction::triggered, this, &CProgrammerDlg::ChoosePortFromList);
}

void CProgrammerDlg::ChoosePortFromList() {
    if (const std::optional<SPortOptions> port =
            ChoosePort(BoxOwner(), m_port, m_places, m_programmer.Chip(), &m_port)) {
        OnChoosePort(*port);
    }
}

void CProgrammerDlg::OnChoosePort(const SPortOptions& port) {
    if (SamePort(port, m_port)) {
        return;
    }
    m_strCommand = QStringLiteral("Choose Port");
    SPortFault fault;
    std::unique_ptr<IPortSession> session =
        OpenPort(port, m_programmer.Chip(), m_programmer.AddressPins(), fault, m_places,
                 m_programmer.ChosenOrganisation());
    if (!session) {
        ShowMessage(WindowPortFaultText(fault));
        return;
    }
    // The core lets go of the old port before it is closed.
    m_runner.Connect(*session, port);
    m_pSession = std::move(session);
    m_port = port;
    UpdateChipMenu();
    RememberPort(port);
    m_strSuccess.clear();
    UpdateCaption();
    UpdateStatusLine();
}

void CProgrammerDlg::AppendBackupItem() {
    QAction* item = m_pSystemMenu->addAction(QStringLiteral("Back up the chip before each Write"));
    item->setObjectName(QStringLiteral("backupItem"));
    item->setCheckable(true);
    item->setChecked(RememberedBackupBeforeWrite());
    OnBackupBeforeWrite(item->isChecked());
    connect(item, &QAction::toggled, this, [this](bool bOn) {
        RememberBackupBeforeWrite(bOn);
        OnBackupBeforeWrite(bOn);
    });
}

void CProgrammerDlg::OnBackupBeforeWrite(bool bOn) {
    m_bBackupBeforeWrite = bOn;
    // Off, Write reads nothing before its first page, as it always has.
    if (bOn) {
        KeepBackups("\nThen write again, or, to write without a backup, turn off \"Back up the "
                    "chip before each Write\" in the window menu.");
    } else {
        m_runner.KeepNoBackups();
    }
}

void CProgrammerDlg::KeepBackups(const std::string& without) {
    m_runner.KeepBackups([without](const std::string& why) {
        return "The chip was not written: its old contents could not be kept as a backup.\n" + why +
               without;
    });
}

bool CProgrammerDlg::RunOnChip(EChipAccess access, const std::function<void()>& command,
                               const std::function<void(const SCommandOutcome&)>& ran,
                               bool bAnyChip) {
    for (;;) {
        if (const EBusRisk risk = bAnyChip ? m_runner.LackingOnPort() : m_runner.Lacking(access);
            risk != EBusRisk::None) {
            if (!AskYesNo(BoxOwner(),
                          QString::fromStdString(BusRiskQuestion(m_runner.Session(), risk)))) {
                return false;
            }
            m_runner.Grant(risk);
        }
        // A termination signal during a Write lets the page in progress
        // finish; once the Write has said what the chip holds (and a chip file
        // is saved), the program ends with the signal's status. The question
        // before it is not covered: a signal there ends the program at once.
        m_strWriteSummary.clear();
        m_bBoxesEndOnSignal = access == EChipAccess::Write;
        bool bQuiet = false;
        bool bProtected = false;
        const auto shown = [&](const SCommandOutcome& done) {
            // A read the adapter turns out to split stops before sending
            // anything: then the question comes, not what the core said;
            // so it does for a Write the chip's block protection refused.
            bProtected = access == EChipAccess::Write && !done.fault &&
                         m_programmer.RefusedForProtection() && !done.messages.empty();
            if (done.eLacking == EBusRisk::None && !bProtected) {
                if (ran) {
                    ran(done);
                }
                bQuiet = ShowOutcome(done);
            }
        };
        const SCommandOutcome outcome = bAnyChip ? m_runner.RunOnPort(command, shown)
                                                 : m_runner.RunOnChip(access, command, shown);
        m_bBoxesEndOnSignal = false;
        if (bProtected) {
            const bool bClear =
                AskYesNo(BoxOwner(),
                         QString::fromStdString(outcome.messages.back()) +
                             QStringLiteral("\nClear the block protection for this Write? Kestrin "
                                            "sets it back once the pages are written."));
            if (!bClear) {
                return false;
            }
            m_programmer.SetClearProtection(true);
            const bool bQuietAgain = RunOnChip(access, command, ran);
            m_programmer.SetClearProtection(false);
            return bQuietAgain;
        }
        if (outcome.eLacking == EBusRisk::None) {
            return bQuiet;
        }
    }
}

QString CProgrammerDlg::ProtectionSummary(bool bWrite) const {
    const SChipProtection& protection = m_programmer.Protection();
    const int size = m_programmer.Chip().geometry.nSize;
    if (bWrite) {
        return m_programmer.ClearedProtection()
                   ? QStringLiteral("; the block protection (%1) was cleared for the Write and "
                                    "set back")
                         .arg(QString::fromStdString(ProtectionText(protection, size)))
                   : QString();
    }
    return protection.Any(size) ? QStringLiteral("; %1").arg(
                                      QString::fromStdString(ProtectionText(protection, size)))
                                : QString();
}

QString CProgrammerDlg::WordsSummary() const {
    const SChipType& chip = m_programmer.Chip();
    const int bits = m_programmer.WordBits();
    if (chip.geometry.eBus != EChipBus::Microwire || bits == 0) {
        return {};
    }
    QString text = QStringLiteral("; %1, %2-bit words").arg(QLatin1String(chip.pszName)).arg(bits);
    if (bits == 16) {
        text += m_programmer.SwapBytes() ? QStringLiteral(", low byte first (swapped)")
                                         : QStringLiteral(", high byte first");
    }
    return text;
}

void CProgrammerDlg::UpdateCaption() {
    QString edits;
    if (ImageModified()) {
        const QString saved = QFileInfo(m_strEditsSavedTo).fileName();
        edits =
            m_strEditsSavedTo.isEmpty() ? QStringLiteral("image edited")
            : m_programmer.Path().empty()
                ? QStringLiteral("edits saved in %1").arg(saved)
                : QStringLiteral("edits saved in %1, Write writes %2").arg(saved, WriteFileName());
    }
    setWindowTitle(Caption(*m_pSession, m_programmer.Chip(), edits));
    if (m_pImageWindow != nullptr) {
        const QString file =
            m_bImageFromChip ? QStringLiteral("read from the chip") : WriteFileName();
        m_pImageWindow->setWindowTitle(
            QStringLiteral("Image - %1 on %2 - %3%4")
                .arg(ChipCaptionName(m_programmer.Chip()),
                     QString::fromStdString(m_pSession->Description()), file,
                     ImageModified() ? QStringLiteral(" (edited)") : QString()));
    }
}

QString CProgrammerDlg::WriteFileName() const {
    const std::string& path = m_programmer.Path();
    return path.empty() ? QStringLiteral("no file")
                        : QFileInfo(QFile::decodeName(path.c_str())).fileName();
}

void CProgrammerDlg::UpdateStatusLine() {
    if (m_pStatusLine == nullptr) {
        return;
    }
    const QString image = Link("image", QStringLiteral("Image"));
    if (!m_strSuccess.isEmpty()) {
        m_pStatusLine->setText(m_strSuccess.toHtmlEscaped() + QStringLiteral(" \u00B7 ") + image);
        return;
    }
    const QString file = m_bImageFromChip ? QStringLiteral("read from the chip") : WriteFileName();
    const SChipType& chip = m_programmer.Chip();
    QString size;
    if (const int n = m_programmer.DataLen(); n > 0) {
        size = QStringLiteral(", ") + Bytes(n);
        // Said at Open File, before a Write refuses it.
        if (n > chip.geometry.nSize) {
            size += QStringLiteral(", more than the %1 holds").arg(QLatin1String(chip.pszName));
        }
    }
    QString text = Link("chip", QString::fromLatin1(chip.pszName)) + QStringLiteral(" on ") +
                   Link("port", QString::fromStdString(m_pSession->Description())) +
                   QStringLiteral(" \u00B7 ") + file.toHtmlEscaped() + size +
                   QStringLiteral(" \u00B7 ") + image;
    if (ImageModified()) {
        text += m_strEditsSavedTo.isEmpty()
                    ? QStringLiteral(" (edited)")
                    : QStringLiteral(" (edits saved in %1)")
                          .arg(QFileInfo(m_strEditsSavedTo).fileName().toHtmlEscaped());
    }
    m_pStatusLine->setText(text);
}

void CProgrammerDlg::ShowSuccess(const QString& text) {
    Log(text);
    m_strSuccess = text;
    UpdateStatusLine();
}

void CProgrammerDlg::BeginCommand(const QString& name) {
    m_strCommand = name;
    // The line says what the last command did until the next one begins.
    m_strSuccess.clear();
    UpdateStatusLine();
}

void CProgrammerDlg::OnStatusLink(const QString& link) {
    const QPoint below = m_pStatusLine->mapToGlobal(QPoint(0, m_pStatusLine->height()));
    if (link == QLatin1String("chip")) {
        m_pChipMenu->exec(below);
    } else if (link == QLatin1String("port")) {
        m_pPortMenu->exec(below);
    } else if (link == QLatin1String("image")) {
        ShowImageWindow();
    }
}

CImageWindow& CProgrammerDlg::ShowImageWindow() {
    if (m_pImageWindow == nullptr) {
        m_pImageWindow = new CImageWindow(this);
        m_pImageWindow->setObjectName(QStringLiteral("imageWindow"));
        CHexView& view = m_pImageWindow->View();
        connect(&view, &CHexView::ByteEdited, this, &CProgrammerDlg::OnByteEdited);
        connect(m_pImageWindow, &CImageWindow::UndoRequested, this, [this] { OnUndo(false); });
        connect(m_pImageWindow, &CImageWindow::RedoRequested, this, [this] { OnUndo(true); });
        connect(m_pImageWindow, &CImageWindow::CompareRequested, this,
                &CProgrammerDlg::OnWorkbenchCompare);
        connect(m_pImageWindow, &CImageWindow::CommandRequested, this,
                &CProgrammerDlg::OnWorkbenchCommand);
        connect(m_pImageWindow, &CImageWindow::BytesRequested, this,
                &CProgrammerDlg::OnBytesRequested);
        connect(m_pImageWindow, &CImageWindow::StopRequested, this,
                [this] { m_bStopRequested = true; });
        for (const QString& entry : m_log) {
            m_pImageWindow->AppendLog(entry);
        }
        view.SetEditedTest(
            [this](int address, uint8_t byte) { return m_edits.Edited(address, byte); });
        CChipChooser& row = m_pImageWindow->ChipRow();
        // A choice of what is in use already changes nothing: choosing a
        // chip anew would set Read's length to the chip's size and put a
        // new simulated chip in.
        connect(&row, &CChipChooser::ChipChosen, this, [this](const SChipType* chip) {
            if (chip != &m_programmer.Chip()) {
                const QScopedValueRollback fromWorkbench(m_bFromWorkbench, true);
                OnChooseChip(*chip);
            }
        });
        connect(&row, &CChipChooser::AddressPinsChosen, this, [this](int nPins) {
            if (nPins != m_programmer.AddressPins()) {
                const QScopedValueRollback fromWorkbench(m_bFromWorkbench, true);
                ChooseChip(m_programmer.Chip(), WordChoice(), nPins);
                m_nAddressPins = m_programmer.AddressPins();
            }
        });
        connect(&row, &CChipChooser::WordChoiceChosen, this, [this](SWordChoice words) {
            if (words != WordChoice()) {
                const QScopedValueRollback fromWorkbench(m_bFromWorkbench, true);
                ChooseChip(m_programmer.Chip(), words);
            }
        });
        connect(&row, &CChipChooser::ChoosePortRequested, this, [this] {
            const QScopedValueRollback fromWorkbench(m_bFromWorkbench, true);
            ChoosePortFromList();
        });
        UpdateChipRow();
        RefreshImageView();
        GoToFirstDifference();
        UpdateCaption();
    }
    m_pImageWindow->show();
    m_pImageWindow->raise();
    m_pImageWindow->activateWindow();
    return *m_pImageWindow;
}

bool CProgrammerDlg::ImageModified() const {
    return m_edits.Modified();
}

void CProgrammerDlg::RefreshImageView() {
    if (m_pImageWindow == nullptr) {
        return;
    }
    ShowImageInWindow();
    m_pImageWindow->SetDifferences(m_differences);
    m_pImageWindow->SetUndoState(m_edits.UndoAddress(), m_edits.RedoAddress());
}

void CProgrammerDlg::ShowImageInWindow() {
    if (m_pImageWindow != nullptr) {
        m_pImageWindow->ShowImage(m_programmer.ImageBytes(), m_programmer.Chip().geometry.nSize,
                                  m_programmer.DataLen(), m_edits.Supplied());
    }
}

void CProgrammerDlg::GoToFirstDifference() {
    if (m_pImageWindow != nullptr && !m_differences.empty()) {
        m_pImageWindow->View().GoTo(m_differences.front().nAddress);
    }
}

void CProgrammerDlg::OnByteEdited(int address, uint8_t value, EEditJoin eJoin) {
    if (!m_edits.Change(address, std::span(&value, 1), eJoin)) {
        return;
    }
    EditsChanged();
}

void CProgrammerDlg::OnUndo(bool bRedo) {
    const int address = bRedo ? m_edits.Redo() : m_edits.Undo();
    if (address < 0) {
        return;
    }
    CHexView& view = m_pImageWindow->View();
    // The cursor shows where the change is; a byte typed halfway ends.
    view.EndTyping();
    if (view.Cursor() != address) {
        view.GoTo(address);
    }
    EditsChanged();
}

void CProgrammerDlg::EditsChanged() {
    // What the last command did no longer describes the image, and no file holds it.
    m_strSuccess.clear();
    m_strEditsSavedTo.clear();
    if (m_pImageWindow != nullptr) {
        ShowImageInWindow();
        m_pImageWindow->SetUndoState(m_edits.UndoAddress(), m_edits.RedoAddress());
    }
    UpdateCaption();
    UpdateStatusLine();
}

void CProgrammerDlg::OnCompareWithChip() {
    BeginCommand(QStringLiteral("Compare with Chip"));
    if (m_programmer.DataLen() == 0) {
        ShowMessage("The image holds no data to compare with the chip: open a file or read the "
                    "chip first.");
        return;
    }
    std::vector<SByteDifference> differences;
    bool bCompared = false;
    const bool bQuiet = RunOnChip(EChipAccess::Read, [&] {
        differences.clear();
        bCompared = m_programmer.CompareImage(differences);
    });
    if (!bCompared || !bQuiet) {
        return;
    }
    m_differences = std::move(differences);
    RefreshImageView();
    GoToFirstDifference();
    ShowSuccess(
        (m_differences.empty()
             ? QStringLiteral("The chip matches the image (%1)").arg(Bytes(m_programmer.DataLen()))
             : QStringLiteral("%1 of %2 differ from the chip")
                   .arg(QString::fromStdString(
                            GroupedNumber(static_cast<int>(m_differences.size()))),
                        Bytes(m_programmer.DataLen()))) +
        WordsSummary());
}

bool CProgrammerDlg::DiscardEditsFor(const QString& act) {
    // Edits kept in a file by Save File are not lost.
    return !ImageModified() || !m_strEditsSavedTo.isEmpty() ||
           AskToGoOn(BoxOwner(),
                     QStringLiteral("The image has edits that are not saved in a file. %1 "
                                    "replaces the image, and the edits are lost.")
                         .arg(act),
                     QStringLiteral("Discard Edits and %1").arg(act));
}

CProgrammerDlg::EEditedWrite CProgrammerDlg::AskHowToWriteEdits() {
    // Never a save over the file: after a Read the image is the chip's, and
    // saving it there would replace the user's file with the chip's bytes.
    const QString act = QStringLiteral(
        "Write the Edited Image programs the image as it is shown: the pages that differ from "
        "the chip, after a backup of what the chip holds.");
    if (m_programmer.Path().empty()) {
        return AskToGoOn(
                   BoxOwner(),
                   QStringLiteral("The image has edits, and no file was opened for Write.\n") + act,
                   QStringLiteral("Write the Edited Image"))
                   ? EEditedWrite::Edited
                   : EEditedWrite::Cancel;
    }
    const QString name = WriteFileName();
    const QString edits =
        m_strEditsSavedTo.isEmpty()
            ? QStringLiteral("The image has edits that are not saved in %1.").arg(name)
            : QStringLiteral("The image has edits that %1 does not hold (they are saved in %2).")
                  .arg(name, QFileInfo(m_strEditsSavedTo).fileName());
    switch (AskToChoose(BoxOwner(),
                        edits + QStringLiteral("\n") + act +
                            QStringLiteral("\nWrite %1 as Saved reloads %1 from disk and programs "
                                           "it, and the image's edits are discarded.")
                                .arg(name),
                        {QStringLiteral("Write the Edited Image"),
                         QStringLiteral("Write %1 as Saved").arg(name)})) {
    case 0:
        return EEditedWrite::Edited;
    case 1:
        return EEditedWrite::Saved;
    default:
        return EEditedWrite::Cancel;
    }
}

void CProgrammerDlg::WriteEditedImage(bool bPadded) {
    // It reads the chip first in any case, so, as kestrin-cli writes a file,
    // it keeps what the chip held and programs only the pages that differ.
    m_programmer.SetChangedPagesOnly(true);
    KeepBackups("\nSave the edits with Save File, or write again once the backups' folder is "
                "usable.");
    bool bWritten = false;
    RunOnChip(
        EChipAccess::Write,
        [&] {
            bPadded ? m_programmer.ProgramPaddedImage(kEditedImageName, m_edits.Supplied())
                    : m_programmer.ProgramEditedImage(kEditedImageName, m_edits.Supplied());
        },
        [&](const SCommandOutcome& outcome) {
            bWritten = outcome.Quiet();
            if (bWritten) {
                m_strWriteSummary =
                    (EditedWriteSummary() + ProtectionSummary(true) + WordsSummary()).toStdString();
            }
        });
    m_programmer.SetChangedPagesOnly(false);
    OnBackupBeforeWrite(m_bBackupBeforeWrite);
    // The write made the data the chip's size; the edits, in no file yet,
    // keep the length they gave the image.
    m_edits.UpdateDataLen();
    // The maker's protected bytes came from the chip.
    RefreshImageView();
    UpdateStatusLine();
    if (bWritten && !m_bPortFailed) {
        ShowSuccess(QString::fromStdString(m_strWriteSummary));
    }
}

QString CProgrammerDlg::EditedWriteSummary() const {
    const int written = m_programmer.PagesWritten();
    const int pages = m_programmer.PagesInWrite();
    const QString verified = Bytes(m_programmer.Chip().geometry.WritableBytes());
    // A Microwire chip is written a word at a time.
    const QString units = m_programmer.Chip().geometry.eBus == EChipBus::Microwire
                              ? QStringLiteral("words")
                              : QStringLiteral("pages");
    return written == pages
               ? QStringLiteral("Wrote and verified the edited image (%1)").arg(verified)
           : written == 0
               ? QStringLiteral("The chip held the edited image already: verified %1").arg(verified)
               : QStringLiteral("Wrote %1 of %2 %3 of the edited image and verified %4")
                     .arg(QString::fromStdString(GroupedNumber(written)),
                          QString::fromStdString(GroupedNumber(pages)), units, verified);
}

void CProgrammerDlg::MarkImageClean() {
    m_edits.MarkClean();
    m_strEditsSavedTo.clear();
    if (m_pImageWindow != nullptr) {
        m_pImageWindow->SetUndoState(m_edits.UndoAddress(), m_edits.RedoAddress());
    }
}

bool CProgrammerDlg::RunLoading(bool bRead, const std::function<bool()>& run) {
    // A load or read that failed leaves the old image, and its generation.
    const uint64_t before = m_programmer.ImageGeneration();
    const bool bQuiet = run();
    if (m_programmer.ImageGeneration() == before) {
        UpdateStatusLine();
        return false;
    }
    ImageReplaced(bRead ? std::vector<bool>(static_cast<size_t>(m_programmer.DataLen()), true)
                        : m_programmer.SuppliedBytes(),
                  bRead);
    return bQuiet;
}

void CProgrammerDlg::ImageReplaced(std::vector<bool> supplied, bool bFromChip) {
    m_bImageFromChip = bFromChip;
    m_strImageFile = bFromChip ? std::string() : m_programmer.Path();
    m_differences.clear();
    m_strSuccess.clear();
    if (m_pImageWindow != nullptr) {
        m_pImageWindow->View().EndTyping();
    }
    m_edits.Restart(std::move(supplied));
    m_strEditsSavedTo.clear();
    RefreshImageView();
    UpdateCaption();
    UpdateStatusLine();
}

void CProgrammerDlg::ShowSystemMenu(const QPoint& globalPos) {
    if (m_pSystemMenu->actions().isEmpty()) {
        return;
    }
    if (const QAction* chosen = m_pSystemMenu->exec(globalPos)) {
        OnSysCommand(chosen->data().toUInt());
    }
}

// Move, close and the rest belong to the window manager; only About is ours.
void CProgrammerDlg::OnSysCommand(unsigned nID) {
    if ((nID & kSysCommandMask) == IDM_ABOUTBOX) {
        OnAbout();
    }
}

void CProgrammerDlg::done(int result) {
    // Escape, the close box and OK end the program; edits no file holds
    // would end with it.
    if (ImageModified() && m_strEditsSavedTo.isEmpty() &&
        !AskToGoOn(this,
                   QStringLiteral("The image has edits that are not saved in a file, and they "
                                  "are lost when Kestrin ends. Save them with Save File first "
                                  "to keep them."),
                   QStringLiteral("Quit and Discard Edits"))) {
        return;
    }
    QDialog::done(result);
}

void CProgrammerDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowSystemMenu(event->globalPos());
}

void CProgrammerDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks the focused button; without one it is OK, which ends the program.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // The keyboard's ways to a context menu: the Menu key and Shift+F10.
        if (event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) {
            const QWidget* focus = focusWidget() ? focusWidget() : this;
            ShowSystemMenu(focus->mapToGlobal(focus->rect().center()));
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void CProgrammerDlg::ResetProgress() {
    m_pProgress->setValue(0);
    m_pProgress->repaint();
    if (m_bWorkbenchRunning) {
        m_workTime.start();
        ShowWorkProgress();
    }
}

// The command holds the thread, so the bar is painted now, not when the event loop returns.
void CProgrammerDlg::StepProgress() {
    m_pProgress->setValue(m_pProgress->value() + 1);
    m_pProgress->repaint();
    if (m_bWorkbenchRunning) {
        ShowWorkProgress();
    }
}

void CProgrammerDlg::ShowWorkProgress() {
    const int steps = m_pProgress->value();
    const auto done =
        static_cast<int>(static_cast<long long>(m_nWorkBytes) * steps / kProgressSteps);
    QString left;
    // A few steps first: the first pages include the command's start.
    if (steps >= 4 && steps < kProgressSteps) {
        const qint64 ms = m_workTime.elapsed() * (kProgressSteps - steps) / steps;
        const qint64 seconds = (ms + 999) / 1000;
        left = seconds >= 60
                   ? QStringLiteral("about %1 min %2 s left").arg(seconds / 60).arg(seconds % 60)
                   : QStringLiteral("about %1 s left").arg(seconds);
    }
    m_pImageWindow->ShowProgress(done, m_nWorkBytes, left);
    // Between pages the workbench takes its one click, Stop, and repaints.
    QCoreApplication::processEvents();
}

void CProgrammerDlg::ShowMessage(const std::string& text) {
    Log(QString::fromStdString(text));
    ShowMessageBox(BoxOwner(), QString::fromStdString(text));
}

void CProgrammerDlg::Log(const QString& text) {
    const QString entry = QStringLiteral("%1  %2 \u00B7 %3 \u00B7 %4: %5")
                              .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                                   m_strCommand, QLatin1String(m_programmer.Chip().pszName),
                                   QString::fromStdString(m_pSession->Description()), text);
    m_log.append(entry);
    if (m_pImageWindow != nullptr) {
        m_pImageWindow->AppendLog(entry);
    }
}

bool CProgrammerDlg::RunCommand(const std::function<void()>& command) {
    m_strWriteSummary.clear();
    return ShowOutcome(m_runner.Run(command));
}

bool CProgrammerDlg::ShowOutcome(const SCommandOutcome& outcome) {
    // A Read or a Write's reload puts the image in new memory: the Image
    // window must not paint the old while a message box waits.
    ShowImageInWindow();
    std::vector<std::string> messages = outcome.messages;
    m_bPortFailed = false;
    if (outcome.fault) {
        messages = {WindowPortFaultText(outcome.fault)};
        m_bPortFailed = true;
    } else if (!outcome.strBackupPath.empty()) {
        // After whatever the Write said, so it is the last box.
        std::string note = "Backup of the old contents: " + outcome.strBackupPath;
        for (const std::string& line : outcome.backupNotes) {
            note += "\n" + line;
        }
        messages.push_back(note);
    }
    // A termination signal stopped a Write: the program ends as soon as the
    // Write returns, so what it says goes where a box would not wait for it.
    if (ExitSignalKept()) {
        m_bPortFailed = true;
        SayOnStandardError(messages);
        return false;
    }
    for (const std::string& text : messages) {
        if (!m_bBoxesEndOnSignal) {
            ShowMessage(text);
            continue;
        }
        Log(QString::fromStdString(text));
        if (!ShowMessageBoxUntilSignal(BoxOwner(), QString::fromStdString(text))) {
            // After a Write's pages a kept signal need not wait for the user:
            // the program ends, saying what kestrin-cli would have said.
            SayOnStandardError(messages);
            m_bPortFailed = true;
            return false;
        }
    }
    return messages.empty();
}

void CProgrammerDlg::SayOnStandardError(const std::vector<std::string>& messages) const {
    // What kestrin-cli would say of the Write: its summary when it ended
    // well, then the rest, the boxes already answered too.
    if (!m_strWriteSummary.empty()) {
        std::fprintf(stderr, "%s\n", m_strWriteSummary.c_str());
    }
    for (const std::string& text : messages) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void CProgrammerDlg::OnRead() {
    BeginCommand(QStringLiteral("Read"));
    if (!DiscardEditsFor(QStringLiteral("Read"))) {
        return;
    }
    if (RunLoading(true, [this] {
            return RunOnChip(EChipAccess::Read, [this] { m_programmer.ReadChip(); });
        })) {
        ShowSuccess(QStringLiteral("Read %1").arg(Bytes(m_programmer.DataLen())) +
                    ProtectionSummary(false) + WordsSummary());
    }
}

void CProgrammerDlg::OnDetect() {
    BeginCommand(QStringLiteral("Detect"));
    SDetection found;
    // Detection reads, as Read does: the system bus's questions are the same.
    if (!RunOnChip(
            EChipAccess::Read,
            [&] {
                // It moves no progress bar, and sizing a chip can take minutes
                // on a slow port.
                const CBusyCursor busy;
                found = m_programmer.Detect();
            },
            {}, true)) {
        return;
    }
    QString text = DetectionText(found);
    QString summary = found.chips.empty() ? QStringLiteral("No chip answered")
                      : found.chips.size() == 1
                          ? QStringLiteral("Detected a chip; see the list")
                          : QStringLiteral("Detected %1 chips; see the list")
                                .arg(static_cast<qsizetype>(found.chips.size()));
    if (found.chips.size() == 1 && found.chips.front().Decided()) {
        const SDetectedChip& chip = found.chips.front();
        const SChipType& type = *chip.candidates.front();
        // The byte order chosen stays where the words may have two bytes.
        const SWordChoice words = WordChoiceFor(type, {chip.nWordBits, m_programmer.SwapBytes()});
        const QString name = FoundChipName(type, words);
        summary =
            QStringLiteral("Detected %1 %2")
                .arg(type.pszName[0] == 'A' ? QStringLiteral("an") : QStringLiteral("a"), name);
        // Put in again, an unkept simulated chip would come back erased.
        if (&type != &m_programmer.Chip() || words != WordChoice() ||
            chip.nAddressPins != m_programmer.AddressPins()) {
            if (AskYesNo(BoxOwner(), text + QStringLiteral("\nUse the %1?").arg(name))) {
                ChooseChip(type, words, chip.nAddressPins);
            }
            ShowSuccess(summary);
            return;
        }
        text += QStringLiteral("\nThe %1 is the chip in use.").arg(name);
    }
    ShowMessageBox(BoxOwner(), text);
    ShowSuccess(summary);
}

void CProgrammerDlg::OnOpenFile() {
    BeginCommand(QStringLiteral("Open File"));
    if (!DiscardEditsFor(QStringLiteral("Open"))) {
        return;
    }
    const QString path = AskOpenFilePath(BoxOwner());
    if (path.isEmpty()) {
        return;
    }
    const std::string local = LocalPath(path);
    RunLoading(false, [&] {
        return RunCommand([&] { m_programmer.OpenFile(local, ExtensionOf(local)); });
    });
}

void CProgrammerDlg::OnSaveFile() {
    BeginCommand(QStringLiteral("Save File"));
    const QString path = AskSaveFilePath(BoxOwner());
    if (path.isEmpty()) {
        return;
    }
    const std::string local = LocalPath(path);
    if (!RunCommand([&] { m_programmer.SaveFile(local, ExtensionOf(local)); })) {
        return;
    }
    // Saved to the file Write writes, the edits are that file's; saved
    // elsewhere, they are kept there, and Write still asks which to write.
    if (local == m_programmer.Path()) {
        MarkImageClean();
    } else if (ImageModified()) {
        m_strEditsSavedTo = path;
    }
    QString text = QStringLiteral("Saved %1 to %2")
                       .arg(Bytes(m_programmer.DataLen()), QFileInfo(path).fileName());
    if (m_programmer.Path().empty()) {
        text += QStringLiteral("; Write writes the file Open File chooses");
    } else if (local != m_programmer.Path()) {
        text += QStringLiteral("; Write writes %1").arg(WriteFileName());
    }
    UpdateCaption();
    ShowSuccess(text);
}

void CProgrammerDlg::OnWrite() {
    BeginCommand(QStringLiteral("Write"));
    if (ImageModified()) {
        switch (AskHowToWriteEdits()) {
        case EEditedWrite::Edited:
            WriteEditedImage(false);
            return;
        case EEditedWrite::Saved:
            break;
        case EEditedWrite::Cancel:
            return;
        }
    }
    bool bWritten = false;
    // Write reloads the file into the image.
    RunLoading(false, [&] {
        return RunOnChip(
            EChipAccess::Write, [&] { m_programmer.ProgramChip(); },
            [&](const SCommandOutcome& outcome) {
                bWritten = outcome.Quiet();
                if (bWritten) {
                    m_strWriteSummary = "Wrote and verified " +
                                        ByteCountText(m_programmer.DataLen()) +
                                        (ProtectionSummary(true) + WordsSummary()).toStdString();
                }
            });
    });
    if (bWritten && !m_bPortFailed) {
        ShowSuccess(QString::fromStdString(m_strWriteSummary));
    }
}

void CProgrammerDlg::OnVerify() {
    // The workbench's Verify Image is this Verify; the log names the one clicked.
    BeginCommand(m_bWorkbenchRunning ? QStringLiteral("Verify Image") : QStringLiteral("Verify"));
    // Verify reads as Read does, from a word address written first.
    bool bRan = false;
    const bool bQuiet = RunOnChip(EChipAccess::Read, [&] {
        m_programmer.VerifyChip();
        bRan = true;
    });
    if (!bRan) {
        return;
    }
    m_differences.clear();
    // Verify stops at the first difference: the Image window marks it and
    // goes there. A port that failed meanwhile gave no chip byte to trust.
    if (SByteDifference difference; !m_bPortFailed && m_programmer.VerifyDifference(difference)) {
        m_differences.push_back(difference);
    }
    RefreshImageView();
    GoToFirstDifference();
    if (bQuiet) {
        ShowSuccess(QStringLiteral("Verified %1").arg(Bytes(m_programmer.DataLen())) +
                    ProtectionSummary(false) + WordsSummary());
    }
}

void CProgrammerDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

QWidget* CProgrammerDlg::BoxOwner() {
    return m_bFromWorkbench && m_pImageWindow != nullptr && m_pImageWindow->isVisible()
               ? static_cast<QWidget*>(m_pImageWindow)
               : this;
}

void CProgrammerDlg::OnWorkbenchCommand(EWorkbenchCommand eCommand) {
    const QScopedValueRollback fromWorkbench(m_bFromWorkbench, true);
    switch (eCommand) {
    case EWorkbenchCommand::Open:
        OnOpenFile();
        return;
    case EWorkbenchCommand::Save:
        OnWorkbenchSave(false);
        return;
    case EWorkbenchCommand::SaveAs:
        OnWorkbenchSave(true);
        return;
    case EWorkbenchCommand::ReadWholeChip:
        OnReadWholeChip();
        return;
    case EWorkbenchCommand::WriteImage:
        OnWriteImage();
        return;
    case EWorkbenchCommand::VerifyImage:
        RunFromWorkbench(m_programmer.DataLen(), [this] { OnVerify(); });
        return;
    case EWorkbenchCommand::Erase:
        OnErase();
        return;
    case EWorkbenchCommand::BlankCheck:
        OnBlankCheck();
        return;
    case EWorkbenchCommand::Detect:
        OnDetect();
        return;
    case EWorkbenchCommand::ChoosePort:
        ChoosePortFromList();
        return;
    }
}

void CProgrammerDlg::OnWorkbenchCompare() {
    const QScopedValueRollback fromWorkbench(m_bFromWorkbench, true);
    RunFromWorkbench(m_programmer.DataLen(), [this] { OnCompareWithChip(); });
}

void CProgrammerDlg::RunFromWorkbench(int nBytes, const std::function<void()>& command) {
    m_nWorkBytes = nBytes;
    m_bStopRequested = false;
    m_bWorkbenchRunning = true;
    m_pImageWindow->SetBusy(true);
    // Nothing of this window may start a command meanwhile, not even a
    // screen reader's press, which no input filter sees.
    const QList<QPushButton*> buttons = findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    for (QPushButton* button : buttons) {
        button->setEnabled(false);
    }
    m_pStatusLine->setEnabled(false);
    m_pSystemMenu->setEnabled(false);
    {
        const CStopOnlyInput onlyStop({this, m_pImageWindow}, m_pImageWindow->StopButton(),
                                      [this] { m_bStopRequested = true; });
        command();
    }
    m_bWorkbenchRunning = false;
    m_bStopRequested = false;
    for (QPushButton* button : buttons) {
        button->setEnabled(true);
    }
    m_pStatusLine->setEnabled(true);
    m_pSystemMenu->setEnabled(true);
    m_pImageWindow->SetBusy(false);
}

void CProgrammerDlg::OnBytesRequested(int address, const QByteArray& bytes) {
    const std::span<const uint8_t> change(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          static_cast<size_t>(bytes.size()));
    if (m_edits.Change(address, change)) {
        EditsChanged();
    }
}

void CProgrammerDlg::OnReadWholeChip() {
    BeginCommand(QStringLiteral("Read Whole Chip"));
    if (!DiscardEditsFor(QStringLiteral("Read Whole Chip"))) {
        return;
    }
    RunFromWorkbench(m_programmer.Chip().geometry.nSize, [this] {
        if (RunLoading(true, [this] {
                return RunOnChip(EChipAccess::Read, [this] { m_programmer.ReadWholeChip(); });
            })) {
            ShowSuccess(
                QStringLiteral("Read the whole chip (%1)").arg(Bytes(m_programmer.DataLen())) +
                ProtectionSummary(false) + WordsSummary());
        }
    });
}

void CProgrammerDlg::OnWriteImage() {
    BeginCommand(QStringLiteral("Write Image"));
    RunFromWorkbench(m_programmer.Chip().geometry.nSize, [this] { WriteEditedImage(true); });
}

void CProgrammerDlg::OnErase() {
    BeginCommand(QStringLiteral("Erase"));
    const SChipType& chip = m_programmer.Chip();
    if (!AskToGoOn(m_pImageWindow,
                   QStringLiteral("Erase writes 0xFF over every byte of the %1 that a write can "
                                  "change. A backup of what it holds is kept first; the image "
                                  "shown stays as it is.")
                       .arg(QLatin1String(chip.pszName)),
                   QStringLiteral("Erase the Chip"))) {
        return;
    }
    m_programmer.SetChangedPagesOnly(true);
    KeepBackups("\nWrite again once the backups' folder is usable.");
    bool bErased = false;
    RunFromWorkbench(chip.geometry.nSize, [&] {
        RunOnChip(
            EChipAccess::Write, [this] { m_programmer.EraseChip(); },
            [&](const SCommandOutcome& outcome) { bErased = outcome.Quiet(); });
    });
    m_programmer.SetChangedPagesOnly(false);
    OnBackupBeforeWrite(m_bBackupBeforeWrite);
    RefreshImageView();
    if (bErased && !m_bPortFailed) {
        const int written = m_programmer.PagesWritten();
        const int pages = m_programmer.PagesInWrite();
        const QString units = chip.geometry.eBus == EChipBus::Microwire ? QStringLiteral("words")
                                                                        : QStringLiteral("pages");
        ShowSuccess(
            (written == 0
                 ? QStringLiteral("The chip was blank already: verified %1 of 0xFF")
                       .arg(Bytes(chip.geometry.WritableBytes()))
                 : QStringLiteral("Erased the chip: wrote %1 of %2 %3 and verified %4 of 0xFF")
                       .arg(QString::fromStdString(GroupedNumber(written)),
                            QString::fromStdString(GroupedNumber(pages)), units,
                            Bytes(chip.geometry.WritableBytes()))) +
            WordsSummary());
    }
}

void CProgrammerDlg::OnBlankCheck() {
    BeginCommand(QStringLiteral("Blank Check"));
    const SChipGeometry& geometry = m_programmer.Chip().geometry;
    int first = -1;
    bool bChecked = false;
    RunFromWorkbench(geometry.WritableBytes(), [&] {
        RunOnChip(EChipAccess::Read, [&] { bChecked = m_programmer.CheckBlank(first); });
    });
    if (!bChecked || m_bPortFailed) {
        return;
    }
    ShowSuccess(first < 0 ? QStringLiteral("The chip is blank: all %1 are 0xFF")
                                .arg(Bytes(geometry.WritableBytes()))
                          : QStringLiteral("The chip is not blank: the first byte that is not "
                                           "0xFF is at 0x%1")
                                .arg(UpperHex(first, geometry.nSize > 0x10000 ? 5 : 4)));
}

void CProgrammerDlg::OnWorkbenchSave(bool bAs) {
    // Save goes only to the file the image came from and Write writes.
    // After a Read the image is the chip's, and after a file refused Write's
    // file is one the image never held: saved there, either would replace
    // the user's file, so Save asks where.
    const bool bAsk = bAs || m_strImageFile.empty() || m_strImageFile != m_programmer.Path();
    BeginCommand(bAsk ? QStringLiteral("Save As") : QStringLiteral("Save"));
    const QString path =
        bAsk ? AskSaveFilePath(m_pImageWindow) : QFile::decodeName(m_strImageFile.c_str());
    if (path.isEmpty()) {
        return;
    }
    const std::string local = LocalPath(path);
    if (!RunCommand(
            [&] { m_programmer.SaveFileAs(local, ExtensionOf(local), m_edits.Supplied()); })) {
        return;
    }
    m_bImageFromChip = false;
    m_strImageFile = local;
    MarkImageClean();
    UpdateCaption();
    ShowSuccess(QStringLiteral("Saved %1 to %2; Write writes it")
                    .arg(Bytes(m_programmer.DataLen()), QFileInfo(path).fileName()));
}

// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "port/DeviceCalls.h"
#include "support/TempDir.h"
#include "ui/ChipChoice.h"
#include "ui/PortChoice.h"
#include "ui/PortChooserDlg.h"
#include "ui/ProgrammerApp.h"
#include "ui/ProgrammerDlg.h"
#include "ui/WindowAdvice.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <linux/ppdev.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <utility>
#include <vector>

namespace {

const QString kWindowCaption = QStringLiteral("Kestrin EEPROM Programmer - ");
const QString kSimulated = QStringLiteral("Simulated chip");

// Stands in for the kernel's device calls: every node opens and takes every
// request, unless its path is given an errno for its open or for the
// parallel port's claim.
class CDevicesByPath : public IDeviceCalls {
public:
    int Open(const std::string& path) override {
        opened.push_back(path);
        if (const auto error = openErrors.find(path); error != openErrors.end()) {
            return -error->second;
        }
        m_paths[m_nNextFd] = path;
        return m_nNextFd++;
    }
    int Ioctl(int fd, unsigned long request, void*) override {
        if (request == PPCLAIM) {
            if (const auto error = claimErrors.find(m_paths[fd]); error != claimErrors.end()) {
                return -error->second;
            }
        }
        return 0;
    }
    void Close(int) override {}

    std::map<std::string, int> openErrors;
    std::map<std::string, int> claimErrors;
    std::vector<std::string> opened;

private:
    std::map<int, std::string> m_paths;
    int m_nNextFd = 10;
};

// A machine of the test's own: an empty /dev and sysfs to put ports in,
// reached through CDevicesByPath, and no USB.
class CMachine {
public:
    CMachine() {
        std::filesystem::create_directories(m_root.Path("dev"));
        places.devices.pCalls = &calls;
        places.devices.strSysfs = m_root.Path("sys");
        places.strDev = m_root.Path("dev");
    }
    CMachine(const CMachine&) = delete;
    CMachine& operator=(const CMachine&) = delete;

    // parportN, failing to open or to be claimed with the errno given (0: it opens).
    void AddParport(int n, int openError = 0, int claimError = 0) {
        WriteBytes(Node("parport" + std::to_string(n)), "");
        if (openError != 0) {
            calls.openErrors[Node("parport" + std::to_string(n))] = openError;
        }
        if (claimError != 0) {
            calls.claimErrors[Node("parport" + std::to_string(n))] = claimError;
        }
    }
    // i2c-N, with its adapter's name in sysfs.
    void AddBus(int n, const std::string& adapter) {
        const std::string folder = m_root.Path("sys/class/i2c-dev/i2c-" + std::to_string(n));
        std::filesystem::create_directories(folder);
        WriteBytes(folder + "/name", adapter + "\n");
        WriteBytes(Node("i2c-" + std::to_string(n)), "");
    }
    void Remove(const std::string& node) { std::filesystem::remove(Node(node)); }
    // The device node `node` ("parport0") of this machine's /dev.
    std::string Node(const std::string& node) const { return m_root.Path("dev/" + node); }
    // A port's name as listed: "parport0" and "i2c-3 (adapter)" in this
    // machine's /dev; the simulated chip as it is.
    QString Listed(const QString& name) const {
        return name == kSimulated ? name : QString::fromStdString(Node(name.toStdString()));
    }
    QStringList ListedNames(const QStringList& names) const {
        QStringList listed;
        for (const QString& name : names) {
            listed << Listed(name);
        }
        return listed;
    }
    SPortOptions Port(SPortOptions::EKind kind, const std::string& node) const {
        SPortOptions port;
        port.eKind = kind;
        port.strDevice = Node(node);
        return port;
    }

    CDevicesByPath calls;
    SPortPlaces places;

private:
    CTempDir m_root;
};

SPortOptions Simulated() {
    SPortOptions port;
    port.eKind = SPortOptions::EKind::Simulated;
    return port;
}

constexpr char kSmbus[] = "SMBus I801 adapter at f040";
constexpr char kUsbAdapter[] = "i2c-tiny-usb at bus 001 device 005";
const QString kSmbusBus = QStringLiteral("i2c-0 (SMBus I801 adapter at f040)");
const QString kUsbBus = QStringLiteral("i2c-3 (i2c-tiny-usb at bus 001 device 005)");

// "Choose Port" as the first start shows it, on `machine`.
std::unique_ptr<CPortChooserDlg> Chooser(CMachine& machine, const SPortOptions* current = nullptr,
                                         const SPortOptions& base = {}) {
    auto dialog = std::make_unique<CPortChooserDlg>(nullptr, base, machine.places,
                                                    DefaultChipType(), current);
    dialog->show();
    return dialog;
}

// What is attached decides the order, what is greyed (with why, in the
// window's words) and which port is picked first: the first usable one, a
// system bus never.
TEST(PortChooserTest, ListsWhatIsAttachedGreysWhatCannotBeUsedAndPicksTheFirstUsable) {
    struct SParport {
        int n;
        int openError;
        int claimError;
    };
    struct SCase {
        const char* name;
        std::vector<SParport> parports;
        std::vector<std::pair<int, const char*>> buses;
        QStringList names;
        QStringList greyed;
        QString selected;
        // In the greyed port's text, after its name.
        const char* says;
    };
    const SCase cases[] = {
        {"nothing attached", {}, {}, {kSimulated}, {}, kSimulated, nullptr},
        {"a parallel port that opens",
         {{0, 0, 0}},
         {},
         {"parport0", kSimulated},
         {},
         "parport0",
         nullptr},
        {"the first parallel port denied",
         {{0, EACCES, 0}, {1, 0, 0}},
         {},
         {"parport0", "parport1", kSimulated},
         {"parport0"},
         "parport1",
         "Permission denied.\nParallel ports belong to the group lp"},
        {"a parallel port held by the printer driver",
         {{0, 0, EBUSY}},
         {},
         {"parport0", kSimulated},
         {"parport0"},
         kSimulated,
         "is busy: the kernel would not give it to Kestrin alone"},
        {"a system bus: listed before the parallel port, not picked",
         {{0, 0, 0}},
         {{0, kSmbus}},
         {kSmbusBus, "parport0", kSimulated},
         {},
         "parport0",
         nullptr},
        {"a USB adapter's bus",
         {{0, 0, 0}},
         {{0, kSmbus}, {3, kUsbAdapter}},
         {kSmbusBus, kUsbBus, "parport0", kSimulated},
         {},
         kUsbBus,
         nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMachine machine;
        for (const SParport& port : c.parports) {
            machine.AddParport(port.n, port.openError, port.claimError);
        }
        for (const auto& [n, adapter] : c.buses) {
            machine.AddBus(n, adapter);
        }
        const std::unique_ptr<CPortChooserDlg> dialog = Chooser(machine);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Port"));
        EXPECT_EQ(dialog->findChild<QListWidget*>(QStringLiteral("portList"))->accessibleName(),
                  QStringLiteral("Ports"));
        const SShownPorts shown = ShownPorts(*dialog);
        EXPECT_EQ(shown.names, machine.ListedNames(c.names));
        EXPECT_EQ(shown.greyed, machine.ListedNames(c.greyed));
        EXPECT_EQ(shown.selected, machine.Listed(c.selected));
        EXPECT_TRUE(shown.bCanUse);
        for (qsizetype i = 0; i < shown.names.size(); ++i) {
            const QString& text = shown.texts[i];
            if (!shown.greyed.contains(shown.names[i])) {
                EXPECT_EQ(text, shown.names[i]) << "a usable port is its name alone";
                continue;
            }
            EXPECT_TRUE(text.startsWith(shown.names[i] + QLatin1Char('\n'))) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
            // The list itself offers the simulated chip; and no option is named.
            EXPECT_FALSE(text.contains(QStringLiteral("Simulated chip"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("--"))) << text.toStdString();
        }
    }
}

// The port comes back with the other options the dialog was given; Cancel
// and Escape give none.
TEST(PortChooserTest, ChoosePortGivesThePortChosenWithTheOtherOptionsOrNoneForCancel) {
    CMachine machine;
    machine.AddParport(0);
    machine.AddBus(3, kUsbAdapter);
    SPortOptions base;
    base.bAllowSystemBus = true;
    base.nSpeedKhz = 400;
    struct SCase {
        const char* name;
        std::function<void(CPortChooserDlg&)> answer;
        std::optional<SPortOptions> chosen;
    };
    SPortOptions bus = machine.Port(SPortOptions::EKind::I2cDev, "i2c-3");
    bus.bAllowSystemBus = true;
    bus.nSpeedKhz = 400;
    SPortOptions parport = machine.Port(SPortOptions::EKind::Ppdev, "parport0");
    parport.bAllowSystemBus = true;
    parport.nSpeedKhz = 400;
    const SCase cases[] = {
        {"the port picked", [](CPortChooserDlg& d) { ClickChooserButton(d, "useThisPortButton"); },
         bus},
        {"another selected",
         [&machine](CPortChooserDlg& d) {
             SelectPort(d, machine.Listed(QStringLiteral("parport0")));
             QTest::keyClick(&d, Qt::Key_Return);
         },
         parport},
        {"Cancel", [](CPortChooserDlg& d) { ClickChooserButton(d, "cancelButton"); }, std::nullopt},
        {"Escape", [](CPortChooserDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, std::nullopt},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SShownPorts shown;
        const CWindowAnswer answer = AnswerChooser(shown, c.answer);
        const std::optional<SPortOptions> chosen =
            ChoosePort(nullptr, base, machine.places, DefaultChipType(), nullptr);
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(shown.selected, machine.Listed(kUsbBus));
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
        if (chosen) {
            EXPECT_TRUE(SamePort(*chosen, *c.chosen));
            EXPECT_EQ(chosen->bAllowSystemBus, c.chosen->bAllowSystemBus);
            EXPECT_EQ(chosen->nSpeedKhz, c.chosen->nSpeedKhz);
        }
    }
}

// Adapters come and go: Refresh lists them again and keeps the port selected
// while it is there; a greyed port can neither be selected nor used.
TEST(PortChooserTest, RefreshListsThePortsAgainAndKeepsTheSelection) {
    CMachine machine;
    machine.AddParport(0);
    const std::unique_ptr<CPortChooserDlg> dialog = Chooser(machine);
    SelectPort(*dialog, kSimulated);
    ASSERT_EQ(ShownPorts(*dialog).selected, kSimulated);

    machine.AddBus(3, kUsbAdapter);
    machine.calls.openErrors[machine.Node("parport0")] = EACCES;
    ClickChooserButton(*dialog, "refreshButton");
    SShownPorts shown = ShownPorts(*dialog);
    EXPECT_EQ(shown.names, machine.ListedNames({kUsbBus, "parport0", kSimulated}));
    EXPECT_EQ(shown.greyed, machine.ListedNames({"parport0"}));
    EXPECT_EQ(shown.selected, kSimulated);
    EXPECT_TRUE(dialog->isVisible()) << "Refresh does not close the dialog";

    SelectPort(*dialog, machine.Listed(QStringLiteral("parport0")));
    EXPECT_EQ(ShownPorts(*dialog).selected, kSimulated) << "a greyed port cannot be selected";

    // The bus selected goes: the first usable port is picked again.
    SelectPort(*dialog, machine.Listed(kUsbBus));
    machine.Remove("i2c-3");
    machine.calls.openErrors.clear();
    ClickChooserButton(*dialog, "refreshButton");
    shown = ShownPorts(*dialog);
    EXPECT_EQ(shown.names, machine.ListedNames({"parport0", kSimulated}));
    EXPECT_EQ(shown.greyed, QStringList());
    EXPECT_EQ(shown.selected, machine.Listed(QStringLiteral("parport0")));
    EXPECT_TRUE(shown.bCanUse);

    // Nothing selected: nothing to use.
    dialog->findChild<QListWidget*>(QStringLiteral("portList"))->clearSelection();
    EXPECT_FALSE(ShownPorts(*dialog).bCanUse);
}

// Fails the test if the programmer's window opens, and closes it.
CWindowAnswer FailOnWindow() {
    return CWindowAnswer(
        [] { return qobject_cast<CProgrammerDlg*>(QApplication::activeModalWidget()); },
        [](QWidget& window) {
            ADD_FAILURE() << "the window opened: " << window.windowTitle().toStdString();
            window.close();
        },
        true);
}

// Fails the test if "Choose Port" opens, and cancels it.
CWindowAnswer FailOnChooser() {
    return CWindowAnswer(
        [] { return qobject_cast<CPortChooserDlg*>(QApplication::activeModalWidget()); },
        [](QWidget& chooser) {
            ADD_FAILURE() << "Choose Port opened";
            static_cast<CPortChooserDlg&>(chooser).reject();
        },
        true);
}

// Started without a port option and with none remembered: "Choose Port"
// instead of a window, and Cancel ends the program as Quit in the offer does.
TEST(PortChooserTest, FirstStartListsThePortsAndCancelEndsTheProgram) {
    struct SCase {
        const char* name;
        std::function<void(CPortChooserDlg&)> answer;
    };
    const SCase cases[] = {
        {"Cancel", [](CPortChooserDlg& d) { ClickChooserButton(d, "cancelButton"); }},
        {"Escape", [](CPortChooserDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CRememberedSettingsFolder settings;
        CMachine machine;
        machine.AddParport(0);
        machine.AddBus(3, kUsbAdapter);
        SShownPorts shown;
        const CWindowAnswer chooser = AnswerChooser(shown, c.answer);
        const CWindowAnswer noWindow = FailOnWindow();
        EXPECT_EQ(RunProgrammerWindow(SCommandLine{}, machine.places), 1);
        ASSERT_TRUE(chooser.Answered());
        EXPECT_EQ(shown.names, machine.ListedNames({kUsbBus, "parport0", kSimulated}));
        EXPECT_EQ(shown.selected, machine.Listed(kUsbBus));
        EXPECT_FALSE(IsPortRemembered());
    }
}

// The port chosen opens the window, and is remembered as the Port menu
// remembers it: the next start opens it without asking.
TEST(PortChooserTest, FirstStartOpensThePortChosenAndTheNextStartOpensItWithoutAsking) {
    struct SCase {
        const char* name;
        QString chosen;
        QString caption;
    };
    const SCase cases[] = {
        {"the parallel port picked", QStringLiteral("parport0"), QStringLiteral("parport0")},
        {"the simulated chip", kSimulated, QStringLiteral("simulated chip")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CRememberedSettingsFolder settings;
        CMachine machine;
        machine.AddParport(0);
        const QString caption = kWindowCaption +
                                (c.chosen == kSimulated ? c.caption : machine.Listed(c.caption)) +
                                QStringLiteral(" (AT24C08)");
        {
            SShownPorts shown;
            const CWindowAnswer chooser =
                AnswerChooser(shown, [&machine, &c](CPortChooserDlg& dialog) {
                    SelectPort(dialog, machine.Listed(c.chosen));
                    ClickChooserButton(dialog, "useThisPortButton");
                });
            QString first;
            const CWindowAnswer window = CloseNextWindow(first);
            EXPECT_EQ(RunProgrammerWindow(SCommandLine{}, machine.places), 0);
            ASSERT_TRUE(chooser.Answered());
            EXPECT_EQ(shown.selected, machine.Listed(QStringLiteral("parport0")));
            EXPECT_EQ(first, caption);
        }
        EXPECT_TRUE(IsPortRemembered());
        const CWindowAnswer noChooser = FailOnChooser();
        QString again;
        const CWindowAnswer window = CloseNextWindow(again);
        EXPECT_EQ(RunProgrammerWindow(SCommandLine{}, machine.places), 0);
        EXPECT_EQ(again, caption);
    }
}

// A port named on the command line is opened as it always was: no list.
TEST(PortChooserTest, FirstStartWithAPortOptionShowsNoList) {
    const CRememberedSettingsFolder settings;
    CMachine machine;
    machine.AddParport(0);
    SCommandLine commandLine;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--simulate"}, commandLine, error)) << error;
    const CWindowAnswer noChooser = FailOnChooser();
    QString caption;
    const CWindowAnswer window = CloseNextWindow(caption);
    EXPECT_EQ(RunProgrammerWindow(commandLine, machine.places), 0);
    EXPECT_EQ(caption, kWindowCaption + QStringLiteral("simulated chip (AT24C08)"));
    EXPECT_FALSE(IsPortRemembered()) << "a port option is for that run only";
}

// The port chosen does not open: the window's words say why, and the list
// comes again, read anew.
TEST(PortChooserTest, FirstStartPortThatFailsToOpenIsExplainedAndTheListShownAgain) {
    const CRememberedSettingsFolder settings;
    CMachine machine;
    machine.AddBus(3, kUsbAdapter);
    machine.calls.openErrors[machine.Node("i2c-3")] = EACCES;
    std::vector<SShownPorts> lists;
    const CWindowAnswer chooser(
        [] { return qobject_cast<CPortChooserDlg*>(QApplication::activeModalWidget()); },
        [&lists, &machine](QWidget& widget) {
            auto& dialog = static_cast<CPortChooserDlg&>(widget);
            lists.push_back(ShownPorts(dialog));
            if (lists.size() == 1) {
                ClickChooserButton(dialog, "useThisPortButton");
                // Plugged in meanwhile.
                machine.AddParport(0);
                return;
            }
            SelectPort(dialog, kSimulated);
            ClickChooserButton(dialog, "useThisPortButton");
        },
        true);
    SShownMessage message;
    const CWindowAnswer box = AnswerMessage(message, ClickButton(QStringLiteral("OK")));
    QString caption;
    const CWindowAnswer window = CloseNextWindow(caption);
    EXPECT_EQ(RunProgrammerWindow(SCommandLine{}, machine.places), 0);
    ASSERT_TRUE(box.Answered());
    ASSERT_EQ(lists.size(), 2U);
    EXPECT_EQ(lists[0].selected, machine.Listed(kUsbBus));
    EXPECT_EQ(lists[1].names, machine.ListedNames({kUsbBus, "parport0", kSimulated}));
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("Cannot open ") +
                                        machine.Listed(QStringLiteral("i2c-3")) +
                                        QStringLiteral(": Permission denied.")))
        << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QStringLiteral("sudo usermod -aG i2c $USER")))
        << message.text.toStdString();
    EXPECT_FALSE(message.text.contains(QStringLiteral("--"))) << message.text.toStdString();
    EXPECT_EQ(message.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(caption, kWindowCaption + QStringLiteral("simulated chip (AT24C08)"));
    EXPECT_EQ(RememberedPort(SPortOptions{}).eKind, SPortOptions::EKind::Simulated);
}

// The window on the simulated chip of `machine`, opened as the program opens it.
std::unique_ptr<CProgrammerDlg> OpenSimulatedWindow(CMachine& machine) {
    SPortFault fault;
    std::unique_ptr<IPortSession> session =
        OpenPort(Simulated(), DefaultChipType(), 0, fault, machine.places);
    if (!session) {
        ADD_FAILURE() << WindowPortFaultText(fault);
        return nullptr;
    }
    auto dialog = std::make_unique<CProgrammerDlg>(std::move(session), DefaultChipType(), 0,
                                                   Simulated(), machine.places);
    dialog->show();
    return dialog;
}

// "Choose Port..." ends the Port menu; the port chosen in its list is taken
// as when chosen in the menu. The window's port is listed, not tried: the
// window holds it.
TEST(PortChooserTest, PortMenusChoosePortMovesToThePortChosenInTheList) {
    const CRememberedSettingsFolder settings;
    CMachine machine;
    machine.AddParport(0);
    const std::unique_ptr<CProgrammerDlg> window = OpenSimulatedWindow(machine);
    ASSERT_TRUE(window);
    const QList<QAction*> items = PortMenuItems(*window);
    ASSERT_GE(items.size(), 2);
    QAction* choose = items.back();
    EXPECT_EQ(choose->objectName(), QStringLiteral("choosePortItem"));
    EXPECT_EQ(choose->text(), QStringLiteral("&Choose Port..."));
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());

    const QString parport = machine.Listed(QStringLiteral("parport0"));
    SShownPorts shown;
    {
        const CWindowAnswer chooser = AnswerChooser(
            shown, [](CPortChooserDlg& d) { ClickChooserButton(d, "useThisPortButton"); });
        choose->trigger();
        ASSERT_TRUE(chooser.Answered());
    }
    EXPECT_EQ(shown.names, QStringList({parport, kSimulated + QStringLiteral(" (in use)")}));
    EXPECT_EQ(shown.selected, parport);
    EXPECT_EQ(window->windowTitle(), kWindowCaption + parport + QStringLiteral(" (AT24C08)"));
    QStringList checked;
    for (const QAction* entry : PortMenuEntries(*window)) {
        if (entry->isChecked()) {
            checked << entry->text();
        }
    }
    EXPECT_EQ(checked, QStringList{parport});
    EXPECT_EQ(RememberedPort(SPortOptions{}).strDevice, machine.Node("parport0"));

    // Called as the workbench calls it: Cancel keeps the port, and the port
    // in use is not opened a second time.
    const auto opens = machine.calls.opened.size();
    {
        const CWindowAnswer chooser =
            AnswerChooser(shown, [](CPortChooserDlg& d) { ClickChooserButton(d, "cancelButton"); });
        window->ChoosePortFromList();
        ASSERT_TRUE(chooser.Answered());
    }
    EXPECT_EQ(shown.names, QStringList({parport + QStringLiteral(" (in use)"), kSimulated}));
    EXPECT_EQ(shown.greyed, QStringList());
    EXPECT_EQ(machine.calls.opened.size(), opens);
    EXPECT_EQ(window->windowTitle(), kWindowCaption + parport + QStringLiteral(" (AT24C08)"));
}

} // namespace

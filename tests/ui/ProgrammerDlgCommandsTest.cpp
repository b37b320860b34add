// SPDX-License-Identifier: MIT
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "support/EnvironmentValue.h"

#include "port/ExitSignals.h"
#include "ui/ProgrammerDlg.h"

#include <QAction>
#include <QFile>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Records each position the bar was painted at (once, however often Qt painted it).
class CPaintRecorder : public QObject {
public:
    // The bar is held by reference, so it must outlive the recorder. Qt drops the filter when the
    // recorder is destroyed, so a recorder made inside a loop stops listening at the end of its
    // pass.
    explicit CPaintRecorder(QProgressBar& bar) : m_bar(bar) { bar.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // A position is compared with the last one recorded, not with the whole list: paints at 0,
        // 0, 1, 1, 0 are kept as 0, 1, 0. A bar that jumps back therefore shows up as an extra
        // entry instead of being hidden.
        if (event->type() == QEvent::Paint &&
            (positions.empty() || positions.back() != m_bar.value())) {
            positions.push_back(m_bar.value());
        }
        // Returning false passes the event on to the bar, so watching it does not stop it from
        // being drawn.
        return false;
    }
    std::vector<int> positions;

private:
    QProgressBar& m_bar;
};

// Gives the 129 positions 0 to 128, both ends included. The chip's 1,024 bytes in steps of 8 make
// 128 steps, plus the 0 before the first.
std::vector<int> FullRun() {
    std::vector<int> positions;
    for (int i = 0; i <= 128; ++i) {
        positions.push_back(i);
    }
    return positions;
}

// What the real QMessageBox showed; it is closed with its OK button.
struct SShownBox {
    QString caption;
    QString text;
    // Starts as a value the tests do not expect: they look for NoIcon, so a box that was never
    // captured cannot pass the icon check.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    // Used only to compare addresses with the dialog's.
    QWidget* owner = nullptr;
};

// Call this before the click that raises the box, because click() does not return while a modal
// box is open. The caller keeps the returned object across the click and then asks it Answered().
// `shown` is captured by reference and must live as long.
CWindowAnswer AnswerBox(SShownBox& shown) {
    return AnswerNextModal<QMessageBox>([&shown](QMessageBox& box) {
        // Everything is copied out before OK is clicked, since that click closes the box and the
        // caller looks at the values only afterwards.
        shown = {box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                 box.parentWidget()};
        // With plain text, characters such as <b> in a message appear as typed instead of being
        // taken as markup.
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        // button() returns null when the box has no such button, so this helper suits only boxes
        // that offer OK.
        box.button(QMessageBox::Ok)->click();
    });
}

// Types `path` into the next file dialog and presses Enter, as a user would.
CWindowAnswer AnswerFileDialog(const QString& path, QFileDialog::AcceptMode& mode) {
    // The path is copied into the lambda, while `mode` is written through a reference and has to
    // outlive the returned object. As with AnswerBox, this is set up before the click that opens
    // the dialog.
    return AnswerNextModal<QFileDialog>([path, &mode](QFileDialog& dialog) {
        mode = dialog.acceptMode();
        // This is the object name Qt gives the name field in its own file dialog. A native
        // platform dialog has no such child widget, so the lookup depends on Qt's dialog being the
        // one in use.
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// A port whose data line always reads low answers every byte with an ACK and
// reads as a chip full of zeros; Read fills the image with them and Verify
// then finds no difference.
TEST(ProgrammerDlgCommandsTest, ReadAndVerifyPaintTheBarAt0To128OneStepAtATimeWhileTheyRun) {
    auto owned = std::make_unique<CRecordingSession>();
    // The dialog takes ownership of the session below, so a reference is kept first. It is valid
    // for as long as the dialog keeps the session alive.
    CRecordingSession& session = *owned;
    session.port.dataLevel = 0x00;
    CProgrammerDlg dialog(std::move(owned));
    dialog.show();
    // A window that is not yet exposed gets no paint events, and the recorder would then have
    // nothing to compare.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* bar = dialog.findChild<QProgressBar*>("IDC_PROGRESS");
    // Held to the end of the test, so a message box during either command is reported as a
    // failure.
    const CWindowAnswer unexpected = FailOnModal();

    for (const char* name : {"IDC_READ", "IDC_VERIFY"}) {
        SCOPED_TRACE(name);
        // A fresh recorder for each button starts with an empty list. Verify is thus checked by
        // itself, although the bar still stands at 128 from Read: a paint at 128 before the return
        // to 0 would break the match.
        CPaintRecorder recorder(*bar);
        // Paints that happen before click() returns happened during the command.
        FindButton(dialog, name)->click();
        EXPECT_EQ(recorder.positions, FullRun());
        EXPECT_EQ(bar->value(), 128) << "the bar keeps its last position";
        // Lets pending events run while this pass's recorder is still installed, so late paints do
        // not land in the next button's list.
        QTest::qWait(20);
    }
    EXPECT_EQ(session.nFinished, 3) << "start-up, Read and Verify each end with FinishCommand";
}

TEST(ProgrammerDlgCommandsTest, ACommandProcessesNoEventsUntilItReturns) {
    auto owned = std::make_unique<CRecordingSession>();
    CRecordingSession& session = *owned;
    session.port.dataLevel = 0x00;
    CProgrammerDlg dialog(std::move(owned));
    dialog.show();
    bool delivered = false;
    bool posted = false;
    // The hook queues one event from inside the command, on the first port access; `posted` keeps
    // later accesses from queuing more. A queued call runs only when events are processed, so
    // `delivered` tells whether that happened.
    session.onAccess = [&] {
        if (!posted) {
            posted = true;
            QMetaObject::invokeMethod(
                qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        }
    };
    FindButton(dialog, "IDC_READ")->click();
    // Shows that the hook really ran during Read. Without this, the next check would also pass if
    // nothing had ever been queued.
    EXPECT_TRUE(posted);
    EXPECT_FALSE(delivered) << "an event was processed in the middle of Read";
    // Processing events by hand now delivers the waiting call, which proves it was held back and
    // not lost.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered);
}

TEST(ProgrammerDlgCommandsTest, PortFaultShowsAPlainOkBoxCaptionedWithTheProgramName) {
    auto owned = std::make_unique<CRecordingSession>();
    CRecordingSession& session = *owned;
    session.port.dataLevel = 0x00;
    CProgrammerDlg dialog(std::move(owned));
    dialog.show();
    // Set after the dialog is up, so that the fault meets the Read below. The tags and the line
    // break are there to show that the text reaches the box unaltered.
    session.strFault = "The port <b>vanished</b>.\nPlug it in again.";

    SShownBox shown;
    const CWindowAnswer box = AnswerBox(shown);
    FindButton(dialog, "IDC_READ")->click();

    ASSERT_TRUE(box.Answered());
    EXPECT_EQ(shown.caption, QStringLiteral("ui_tests"));
    EXPECT_EQ(shown.text, QString::fromStdString(session.strFault));
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.buttons, QMessageBox::Ok);
    EXPECT_EQ(shown.owner, &dialog);
}

TEST(ProgrammerDlgCommandsTest, PortFaultReplacesWhatTheCoreConcludedFromTheDeadPort) {
    // Nothing answers on the port, so the core says no EEPROM answered; but the
    // port also reports a fault, which is the message that is true.
    auto owned = std::make_unique<CRecordingSession>();
    CRecordingSession& session = *owned;
    // An EEPROM on this kind of bus acknowledges a byte by pulling the data line low, so a line
    // that always reads high never gives an ACK.
    session.port.dataLevel = 0xFF;
    CProgrammerDlg dialog(std::move(owned));
    dialog.show();
    session.strFault = "The port stopped answering.";

    // A list, because the point is how many boxes appear as well as what they say: a second box
    // with the core's own conclusion would add a second entry.
    QStringList texts;
    QTimer closer;
    // The timer fires inside the box's own event loop while click() is still waiting, and closes
    // whatever message box is on top. A tick with no modal window, or with one of another type,
    // does nothing.
    QObject::connect(&closer, &QTimer::timeout, [&texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->accept();
        }
    });
    closer.start(10);
    FindButton(dialog, "IDC_VERIFY")->click();
    closer.stop();

    EXPECT_EQ(texts, QStringList{QString::fromStdString(session.strFault)});
}

TEST(ProgrammerDlgCommandsTest, VerifyMismatchShowsTheFirstDifferenceInAPlainOkBox) {
    CSimulatedWindow window(ChipPattern(3));
    {
        // This guard sits in its own block so that it is gone before the mismatch box, which is
        // expected, is provoked.
        const CWindowAnswer unexpected = FailOnModal();
        window.Button("IDC_READ")->click();
        window.Button("IDC_VERIFY")->click(); // the chip still matches
    }
    // Changing the chip's memory directly leaves the image from Read as it was, so exactly one
    // byte differs.
    window.Chip().Memory()[0x123] = 0x5A; // was (0x123 * 7 + 3) & 0xFF = 0xF8

    SShownBox shown;
    const CWindowAnswer box = AnswerBox(shown);
    window.Button("IDC_VERIFY")->click();

    ASSERT_TRUE(box.Answered());
    EXPECT_EQ(shown.caption, QStringLiteral("ui_tests"));
    // "Data Read" is the chip's byte and "Prog  Data" the image's. The comparison is literal, so
    // it also pins the spacing and the mix of 0X and 0x prefixes.
    EXPECT_EQ(shown.text, QStringLiteral("Verify error in address 0X0123\n"
                                         "           Data Read=0X5a\n"
                                         "           Prog  Data=0xf8"));
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.buttons, QMessageBox::Ok);
    EXPECT_EQ(shown.owner, &window.Dialog());
}

// Each button's effect, seen on the simulated chip and in the files the real
// file dialogs chose.
TEST(ProgrammerDlgCommandsTest, EachButtonReachesItsCommand) {
    CSimulatedWindow window(ChipPattern(5));
    // Starts as AcceptOpen, so the AcceptSave check passes only if the first dialog really
    // reported its mode. That leaves AcceptSave behind, which makes the later AcceptOpen check
    // meaningful too.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    {
        const CWindowAnswer unexpected = FailOnModal();
        window.Button("IDC_READ")->click();
    }
    {
        const CWindowAnswer dialog = AnswerFileDialog(window.Path("read.bin"), mode);
        window.Button("IDC_SAVE_FILE")->click();
        ASSERT_TRUE(dialog.Answered());
        EXPECT_EQ(mode, QFileDialog::AcceptSave);
        EXPECT_EQ(CSimulatedWindow::Get(window.Path("read.bin")), ChipPattern(5))
            << "Read copied the chip and Save File wrote it";
    }
    CSimulatedWindow::Put(window.Path("image.bin"), ChipPattern(9));
    {
        const CWindowAnswer dialog = AnswerFileDialog(window.Path("image.bin"), mode);
        window.Button("IDC_OPEN_FILE")->click();
        ASSERT_TRUE(dialog.Answered());
        EXPECT_EQ(mode, QFileDialog::AcceptOpen);
    }
    {
        // The image is not read directly; saving it to a second file shows what Open File put
        // there.
        const CWindowAnswer dialog = AnswerFileDialog(window.Path("copy.bin"), mode);
        window.Button("IDC_SAVE_FILE")->click();
        ASSERT_TRUE(dialog.Answered());
        EXPECT_EQ(CSimulatedWindow::Get(window.Path("copy.bin")), ChipPattern(9))
            << "Open File loaded the file";
    }
    {
        SShownBox shown;
        const CWindowAnswer box = AnswerBox(shown);
        window.Button("IDC_VERIFY")->click();
        ASSERT_TRUE(box.Answered());
        // The two patterns differ from the very first byte: at address 0 they give 0 * 7 + 5 =
        // 0x05 on the chip and 0 * 7 + 9 = 0x09 in the image.
        EXPECT_EQ(shown.text, QStringLiteral("Verify error in address 0X0000\n"
                                             "           Data Read=0X05\n"
                                             "           Prog  Data=0x09"))
            << "Verify compared the chip with the file's image";
    }
    // Up to here the chip has only been read and compared, so its file must still hold the first
    // pattern.
    EXPECT_EQ(window.ChipFile(), ChipPattern(5));
    {
        const CWindowAnswer unexpected = FailOnModal();
        window.Button("IDC_WRITE")->click(); // programs and verifies without a word
        EXPECT_EQ(window.ChipFile(), ChipPattern(9)) << "Write programmed the opened file";
        // Must stay silent under the same guard: after Write, chip and image agree again.
        window.Button("IDC_VERIFY")->click();
    }
}

TEST(ProgrammerDlgCommandsTest, CaptionSaysTheChipIsSimulated) {
    CSimulatedWindow window(ChipPattern(0));
    const QString caption = window.Dialog().windowTitle();
    // Only the two ends of the caption are pinned; what stands between them is left open.
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Kestrin EEPROM Programmer - simulated chip")))
        << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QStringLiteral("(AT24C08)"))) << caption.toStdString();
}

// Opens `name` from the test's folder through the real file dialog.
void OpenThroughTheDialog(CSimulatedWindow& window, const char* name) {
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    const CWindowAnswer dialog = AnswerFileDialog(window.Path(name), mode);
    window.Button("IDC_OPEN_FILE")->click();
    // A failed ASSERT leaves only this helper, so the calling test goes on after it.
    ASSERT_TRUE(dialog.Answered());
}

// Clicks `button` and returns the text of the one box it shows.
QString BoxAfterClicking(CSimulatedWindow& window, const char* button) {
    SShownBox shown;
    const CWindowAnswer box = AnswerBox(shown);
    window.Button(button)->click();
    // EXPECT instead of ASSERT, because ASSERT needs a function that returns void. If no box came,
    // the failure is recorded and the returned text is empty.
    EXPECT_TRUE(box.Answered()) << button;
    return shown.text;
}

TEST(ProgrammerDlgCommandsTest, WriteRefusesTheFileOpenFileRefused) {
    CSimulatedWindow window(ChipPattern(5));
    // The content is a full chip image that would be acceptable under another name, so the refusal
    // can come only from the ending.
    CSimulatedWindow::Put(window.Path("notes.txt"), ChipPattern(9));
    const QString refusal = QStringLiteral("Cannot open ") + window.Path("notes.txt") +
                            QStringLiteral(": Kestrin reads .hex (Intel HEX) and .bin (raw "
                                           "binary) files only, and the name ends in .txt. Choose "
                                           "a .hex or .bin file, or rename this one.");
    {
        SShownBox shown;
        // Set up before the file is chosen, because the refusal box opens within the same click
        // that OpenThroughTheDialog makes.
        const CWindowAnswer box = AnswerBox(shown);
        OpenThroughTheDialog(window, "notes.txt");
        ASSERT_TRUE(box.Answered());
        EXPECT_EQ(shown.text, refusal);
    }
    EXPECT_EQ(BoxAfterClicking(window, "IDC_WRITE"),
              refusal + QStringLiteral("\nThe chip was not written."));
    EXPECT_EQ(window.ChipFile(), ChipPattern(5));
    // The simulated chip's memory is checked as well as its file, so a write that reached just one
    // of them would be noticed.
    EXPECT_EQ(window.Chip().Memory()[0], static_cast<uint8_t>(ChipPattern(5)[0]));
}

// A file cut short, one that contradicts itself, and one far too large: Open
// File and then Write each say why in a box, and neither changes the image,
// its length or the chip.
TEST(ProgrammerDlgCommandsTest, RefusedFileIsShownByOpenFileAndWriteAndChangesNothing) {
    CSimulatedWindow window(ChipPattern(5));
    CSimulatedWindow::Put(window.Path("good.bin"), ChipPattern(9));
    // Loads a known image first. The refusals below must leave it in place, and saving it at the
    // end shows whether they did.
    OpenThroughTheDialog(window, "good.bin");
    CSimulatedWindow::Put(window.Path("huge.bin"), {});
    // truncate() needs an existing file, hence the empty one above. It extends that file to 100 <<
    // 20 = 104,857,600 bytes without writing them out.
    ASSERT_EQ(::truncate(QFile::encodeName(window.Path("huge.bin")).constData(), 100 << 20), 0);
    struct SCase {
        const char* name;
        QByteArray content; // empty: already there
        QString reason;
    };
    const SCase cases[] = {
        {"cut.hex", ":0100000055AA\r\n",
         "line 2: no end-of-file record: the file may be cut short. "},
        {"two.hex", ":0100000055AA\r\n:010000006699\r\n:00000001FF\r\n",
         "line 2: the record gives address 0x0000 the byte 0x66, but line 1 gave it 0x55. "},
        {"after.hex", ":0100000055AA\r\n:00000001FF\r\n:010001006698\r\n",
         "line 3: a record follows the end-of-file record on line 2. "},
        {"huge.bin", {}, "it holds more than the 24C08's 1,024 bytes. "},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content.isEmpty()) {
            CSimulatedWindow::Put(window.Path(c.name), c.content);
        }
        SShownBox shown;
        {
            // The block ends this answer before BoxAfterClicking sets up its own for the Write
            // box.
            const CWindowAnswer box = AnswerBox(shown);
            OpenThroughTheDialog(window, c.name);
            ASSERT_TRUE(box.Answered());
        }
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Cannot load ") + window.Path(c.name) +
                                          QStringLiteral(": ") + c.reason))
            << shown.text.toStdString();
        // Open File's text is pinned above only as far as the reason; here the whole of it must
        // come back from Write, with one line added.
        EXPECT_EQ(BoxAfterClicking(window, "IDC_WRITE"),
                  shown.text + QStringLiteral("\nThe chip was not written."));
    }
    EXPECT_EQ(window.ChipFile(), ChipPattern(5));
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    const CWindowAnswer dialog = AnswerFileDialog(window.Path("image.bin"), mode);
    window.Button("IDC_SAVE_FILE")->click();
    ASSERT_TRUE(dialog.Answered());
    // Comparing the whole file checks the image's length along with its bytes.
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("image.bin")), ChipPattern(9));
}

// A termination signal during Write lets the page in progress finish; the chip
// file keeps whole pages, and the program says on standard error what the chip
// holds (no box waits for an answer) and ends with 128 + the signal's number.
TEST(ProgrammerDlgCommandsTest, SignalDuringWriteEndsTheProgramWithWhatTheChipHolds) {
    CSimulatedWindow window(ChipPattern(5));
    CSimulatedWindow::Put(window.Path("image.bin"), ChipPattern(9));
    OpenThroughTheDialog(window, "image.bin");
    auto* bar = window.Dialog().findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
    // The block runs in a forked child, which must end by itself with the given code and print the
    // message on standard error; if the block merely finished, the check would fail. The range
    // follows from the stop after ten pages: 10 * 8 = 80 = 0x50 bytes, so 0x0000-0x004F.
    EXPECT_EXIT(
        {
            // Unpainted: the child of this fork lacks the threads Qt paints with.
            window.Dialog().hide();
            SetUpExitSignals();
            // After the tenth of the 8-byte pages.
            QObject::connect(bar, &QProgressBar::valueChanged, [](int value) {
                if (value == 10) {
                    std::raise(SIGTERM);
                }
            });
            window.Button("IDC_WRITE")->click();
        },
        testing::ExitedWithCode(128 + SIGTERM),
        "Interrupted: the chip is partly written \\(0x0000-0x004F of 0x0000-0x03FF\\); write "
        "it "
        "again\\.");
    // The parent's own simulated memory never saw the child's Write, so the result is read from
    // the chip file, which both processes share: 80 new bytes, then the old ones.
    EXPECT_EQ(window.ChipFile(), ChipPattern(9).left(80) + ChipPattern(5).mid(80));
}

TEST(ProgrammerDlgCommandsTest, FileLongerThanTheChipIsNeverReadPastOrWritten) {
    CSimulatedWindow window(ChipPattern(5));
    // Two full patterns make 2,048 bytes. Open File takes this length without a box, unlike the
    // 100 MiB file, so Verify and Write have to refuse it themselves.
    CSimulatedWindow::Put(window.Path("2k.bin"), ChipPattern(9) + ChipPattern(9));
    OpenThroughTheDialog(window, "2k.bin");
    EXPECT_TRUE(BoxAfterClicking(window, "IDC_VERIFY")
                    .startsWith(QStringLiteral("The chip was not verified: the image holds "
                                               "2,048 bytes, more than the chip's 1,024.")));
    // 0x0400 is 1,024, the first address past the chip's last one, 0x03FF.
    EXPECT_TRUE(BoxAfterClicking(window, "IDC_WRITE")
                    .contains(QStringLiteral("it holds data at address 0x0400, but the chip has "
                                             "1,024 bytes")));
    EXPECT_EQ(window.ChipFile(), ChipPattern(5));
    {
        const CWindowAnswer unexpected = FailOnModal();
        window.Button("IDC_READ")->click();
    }
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    const CWindowAnswer dialog = AnswerFileDialog(window.Path("backup.bin"), mode);
    window.Button("IDC_SAVE_FILE")->click();
    ASSERT_TRUE(dialog.Answered());
    // The image held 2,048 bytes before Read. An exact match shows that Read also shortened it and
    // left no tail of the opened file.
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("backup.bin")), ChipPattern(5))
        << "Read stopped at the chip's end";
}

TEST(ProgrammerDlgCommandsTest, ChipFileHeldByTheWindowIsBusyForAnotherProgram) {
    CSimulatedWindow window(ChipPattern(5));
    SPortFault fault;
    // The window above must stay alive here, as it is what holds chip.bin. Both opens happen in
    // this one process, so the hold has to exclude a second open even from the same program.
    EXPECT_EQ(CSimulatedSession::Open(QFile::encodeName(window.Path("chip.bin")).toStdString(),
                                      SChipGeometry{}, 0, fault),
              nullptr);
    EXPECT_NE(fault.strText.find(" is busy: another Kestrin program"), std::string::npos)
        << fault.strText;
}

QAction* BackupItem(CProgrammerDlg& dialog) {
    // Gives null if the window has no such action.
    return dialog.findChild<QAction*>(QStringLiteral("backupItem"));
}

// Off at first, so Write is what it always was; once on, it is remembered, and
// each Write keeps the chip's old contents and says where in a box after it.
TEST(ProgrammerDlgCommandsTest, BackupItemKeepsTheOldContentsBeforeEachWriteOnceTurnedOn) {
    // Lives for the whole test, since the second window must find the setting that the first one
    // stored.
    const CRememberedSettingsFolder settings;
    QTemporaryDir state;
    // Optional, so that this value can be ended partway through the test, before another is set
    // for the same variable.
    std::optional<CEnvironmentValue> stateHome;
    stateHome.emplace("XDG_STATE_HOME", state.path().toStdString());
    const QString folder = state.filePath(QStringLiteral("kestrin/backups"));
    {
        CSimulatedWindow window(ChipPattern(5));
        QAction* item = BackupItem(window.Dialog());
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isChecked());
        CSimulatedWindow::Put(window.Path("a.bin"), ChipPattern(9));
        OpenThroughTheDialog(window, "a.bin");
        {
            const CWindowAnswer unexpected = FailOnModal();
            window.Button("IDC_WRITE")->click();
        }
        // With the item off, Write does not even create the folder.
        EXPECT_FALSE(QFile::exists(folder));

        item->trigger();
        // A third pattern tells the possible contents apart: the backup must be 9, what the chip
        // held just before this Write, and neither the initial 5 nor the new 11.
        CSimulatedWindow::Put(window.Path("b.bin"), ChipPattern(11));
        OpenThroughTheDialog(window, "b.bin");
        const QString text = BoxAfterClicking(window, "IDC_WRITE");
        const QString start = QStringLiteral("Backup of the old contents: ") + folder + "/";
        ASSERT_TRUE(text.startsWith(start)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(".bin"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Z_n1_24C08_"))) << text.toStdString();
        // `start` ends with the folder and a slash, so taking both off its length leaves the
        // length of the wording before them, 28 characters. The text from there on is the backup's
        // full path.
        EXPECT_EQ(CSimulatedWindow::Get(text.mid(start.size() - folder.size() - 1)),
                  ChipPattern(9));
        EXPECT_EQ(window.ChipFile(), ChipPattern(11));
    }
    // Built after the first window is gone, so the checked state can come only from the stored
    // setting.
    CSimulatedWindow again(ChipPattern(1));
    EXPECT_TRUE(BackupItem(again.Dialog())->isChecked());
    // A backup that cannot be saved leaves the chip alone.
    CSimulatedWindow::Put(again.Path("in-the-way"), "x");
    stateHome.reset();
    // Points the state folder at a regular file, under which no folder can be created.
    const CEnvironmentValue blocked("XDG_STATE_HOME", again.Path("in-the-way").toStdString());
    CSimulatedWindow::Put(again.Path("c.bin"), ChipPattern(9));
    OpenThroughTheDialog(again, "c.bin");
    EXPECT_EQ(BoxAfterClicking(again, "IDC_WRITE"),
              QStringLiteral("The chip was not written: its old contents could not be kept as a "
                             "backup.\nThe backups folder ") +
                  again.Path("in-the-way/kestrin/backups") + QStringLiteral(" cannot be made: ") +
                  again.Path("in-the-way") +
                  QStringLiteral(" is a file, not a folder. Move it away, or set XDG_STATE_HOME "
                                 "to a folder of yours.\nThen write again, or, to write without "
                                 "a backup, turn off \"Back up the chip before each Write\" in "
                                 "the window menu."));
    // The chip still holds its first pattern, so the backup is attempted before anything is
    // programmed.
    EXPECT_EQ(again.ChipFile(), ChipPattern(1));
}

} // namespace

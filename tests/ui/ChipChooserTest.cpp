// SPDX-License-Identifier: MIT
#include "ui/ChipChooser.h"
#include "core/ChipTypes.h"
#include "ui/ChipChoice.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a CChipChooser widget through its public calls and through simulated keys and clicks,
// then compares what its controls show and what it signals with the chip table. The tests look
// chips up by name, set the chooser and read its combos through references found by object name; a
// chip item carries its index into ChipTypes(), which leads back to the table row. A recorder
// connected to the chooser's signals tells a choice made by the user from one made by a call, so
// it has to be connected before the step under test. A test builds its own chooser, and the chip
// table is what the tests share.
const SChipType& Chip(const char* name) {
    const SChipType* chip = FindChipType(name);
    // A function that returns a value cannot use ASSERT_NE, so an unknown name is noted as a
    // failure here and the default chip stands in, which gives the caller a valid reference to go
    // on with.
    EXPECT_NE(chip, nullptr) << name;
    return chip != nullptr ? *chip : DefaultChipType();
}

// The chooser's controls, by their object names.
struct SChooserControls {
    // The chooser must hold a child of each of these names and types, because the pointer
    // findChild gives is dereferenced on the spot.
    explicit SChooserControls(CChipChooser& chooser)
        : chip(*chooser.findChild<QComboBox*>(QStringLiteral("chipCombo"))),
          pins(*chooser.findChild<QComboBox*>(QStringLiteral("addressPinsCombo"))),
          organisation(*chooser.findChild<QComboBox*>(QStringLiteral("organisationCombo"))),
          byteOrder(*chooser.findChild<QComboBox*>(QStringLiteral("byteOrderCombo"))),
          port(*chooser.findChild<QLabel*>(QStringLiteral("portLabel"))),
          choosePort(*chooser.findChild<QPushButton*>(QStringLiteral("choosePortButton"))) {}

    // The members refer to widgets that the chooser holds, so they stay valid after a temporary
    // SChooserControls is gone, as in SChooserControls(chooser).chip, but not after the chooser
    // is.
    QComboBox& chip;
    QComboBox& pins;
    QComboBox& organisation;
    QComboBox& byteOrder;
    QLabel& port;
    QPushButton& choosePort;
};

// Reads the values behind the items, in list order, from Qt::UserRole, itemData's default role. An
// item without data would count as 0, which is also a real value for pins and for the
// organisation.
std::vector<int> ItemValues(const QComboBox& combo) {
    std::vector<int> values;
    for (int i = 0; i < combo.count(); ++i) {
        values.push_back(combo.itemData(i).toInt());
    }
    return values;
}

// The chip an item of the chip combo stands for; null for a header.
const SChipType* ItemChip(const QComboBox& combo, int nIndex) {
    // The stored number is an index into ChipTypes(), so the result is the address of the table's
    // own row and can be compared with what FindChipType returns. A header has no such data, and
    // an invalid QVariant is what marks it.
    const QVariant data = combo.itemData(nIndex, Qt::UserRole);
    return data.isValid() ? &ChipTypes()[static_cast<size_t>(data.toInt())] : nullptr;
}

// Compares addresses, not names, so the chip passed in must be the table's own row and not a copy.
// With -1 for a chip that is not listed, itemText gives an empty string and the caller's
// comparison fails.
int ChipIndex(const QComboBox& combo, const SChipType& chip) {
    for (int i = 0; i < combo.count(); ++i) {
        if (ItemChip(combo, i) == &chip) {
            return i;
        }
    }
    return -1;
}

// Whether an item can be chosen is kept in the combo's model, item by item; the combo's own
// isEnabled() speaks for the whole control.
Qt::ItemFlags Flags(const QComboBox& combo, int nIndex) {
    return combo.model()->flags(combo.model()->index(nIndex, 0));
}

// What the chooser said, in order.
struct SHeard {
    // The lambdas hold this recorder's address, so it must not be copied or moved, and it must
    // live for as long as the chooser may still signal.
    explicit SHeard(CChipChooser& chooser) {
        QObject::connect(&chooser, &CChipChooser::ChipChosen,
                         [this](const SChipType* chip) { chips.push_back(chip); });
        QObject::connect(&chooser, &CChipChooser::AddressPinsChosen,
                         [this](int pins) { addressPins.push_back(pins); });
        QObject::connect(&chooser, &CChipChooser::WordChoiceChosen,
                         [this](SWordChoice choice) { words.push_back(choice); });
        QObject::connect(&chooser, &CChipChooser::ChoosePortRequested, [this] { ++nPortRequests; });
    }
    bool Nothing() const {
        return chips.empty() && addressPins.empty() && words.empty() && nPortRequests == 0;
    }

    std::vector<const SChipType*> chips;
    std::vector<int> addressPins;
    std::vector<SWordChoice> words;
    // The request carries no value, so a count is enough to record it.
    int nPortRequests = 0;
};

TEST(ChipChooserTest, ListsEveryChipOnceUnderItsFamilyInTableOrder) {
    CChipChooser chooser;
    const QComboBox& combo = SChooserControls(chooser).chip;
    // The titles stand in the order of EChipBus's values, because the loop below picks the title
    // for a chip with its bus as the index. The families array has to keep the same order.
    const QStringList titles = {QStringLiteral("I\u00B2C EEPROMs (24Cxx)"),
                                QStringLiteral("SPI EEPROMs (25xxx, 95xxx)"),
                                QStringLiteral("Microwire EEPROMs (93Cxx)")};
    const EChipBus families[] = {EChipBus::I2c, EChipBus::Spi, EChipBus::Microwire};
    std::vector<const SChipType*> expected;
    // Builds the expected list family by family, keeping the table's order inside a family. The
    // table itself therefore does not have to be grouped by bus.
    for (const EChipBus bus : families) {
        for (const SChipType& chip : ChipTypes()) {
            if (chip.geometry.eBus == bus) {
                expected.push_back(&chip);
            }
        }
    }
    std::vector<const SChipType*> listed;
    QStringList headers;
    for (int i = 0; i < combo.count(); ++i) {
        const SChipType* chip = ItemChip(combo, i);
        if (chip == nullptr) {
            headers << combo.itemText(i);
            // A header may have neither flag: testAnyFlags is true as soon as one of the two is
            // set.
            EXPECT_FALSE(Flags(combo, i).testAnyFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled))
                << combo.itemText(i).toStdString();
            continue;
        }
        // This has to stop the test, because back() on an empty list is undefined.
        ASSERT_FALSE(headers.isEmpty()) << chip->pszName << " before any header";
        EXPECT_EQ(headers.back(), titles[static_cast<int>(chip->geometry.eBus)]) << chip->pszName;
        EXPECT_TRUE(Flags(combo, i).testFlag(Qt::ItemIsEnabled)) << chip->pszName;
        listed.push_back(chip);
    }
    EXPECT_EQ(headers, titles);
    EXPECT_EQ(listed, expected);
    // The sizes catch a chip whose bus is none of the three families: it would be absent from the
    // expected list as well, so the comparison above could still agree.
    EXPECT_EQ(listed.size(), ChipTypes().size());
}

TEST(ChipChooserTest, ItemsGiveSizePageAndMakersNames) {
    CChipChooser chooser;
    const QComboBox& combo = SChooserControls(chooser).chip;
    struct SCase {
        const char* chip;
        const char* text;
        // A few names that must be among the makers' names, not the full list; the check below
        // uses contains.
        std::vector<const char*> someNames;
    };
    const SCase cases[] = {
        {"24C01", "24C01 \u2014 128 bytes, 8-byte pages", {"24LC01", "AT24C01", "M2401"}},
        {"24C256", "24C256 \u2014 32 KiB, 64-byte pages", {"24FC256", "CAT24C256", "M24256"}},
        {"24C1024", "24C1024 \u2014 128 KiB, 256-byte pages", {"AT24C1024B"}},
        {"AT24C1024", "AT24C1024 \u2014 128 KiB, 256-byte pages", {"AT24C1024"}},
        {"24CM01", "24CM01 \u2014 128 KiB, 256-byte pages", {"AT24CM01", "M24M01"}},
        {"24AA02E48", "24AA02E48 \u2014 256 bytes, 8-byte pages", {"24AA02E48"}},
        {"25256", "25256 \u2014 32 KiB, 64-byte pages", {"25LC256", "AT25256", "M95256"}},
        {"25LC080B", "25LC080B \u2014 1 KiB, 32-byte pages", {"25AA080D"}},
        {"25M01", "25M01 \u2014 128 KiB, 256-byte pages", {"CAT25M01", "M95M01"}},
        {"93C66", "93C66 \u2014 512 bytes, 8- or 16-bit words", {"93LC66C", "M93C66"}},
        {"93C66A", "93C66A \u2014 512 bytes, 8-bit words", {"93AA66A"}},
        {"93C66B", "93C66B \u2014 512 bytes, 16-bit words", {"93LC66B"}},
        {"AT93C46D", "AT93C46D \u2014 128 bytes, 8- or 16-bit words", {"AT93C46D"}},
    };
    for (const SCase& c : cases) {
        // A chip that is not listed gives -1 here, whose text is empty, so the next check fails
        // with the text that was expected.
        const int index = ChipIndex(combo, Chip(c.chip));
        EXPECT_EQ(combo.itemText(index).toStdString(), c.text);
        const QStringList names = ChipMakersNames(Chip(c.chip));
        for (const char* name : c.someNames) {
            EXPECT_TRUE(names.contains(QLatin1String(name))) << c.chip << " lacks " << name;
        }
    }
    // Each name a row gives finds that row, so the list never promises a
    // name the command line or a remembered choice would take for another.
    for (const SChipType& chip : ChipTypes()) {
        const QStringList names = ChipMakersNames(chip);
        EXPECT_FALSE(names.isEmpty()) << chip.pszName;
        for (const QString& name : names) {
            EXPECT_EQ(FindChipType(name.toStdString()), &chip)
                << name.toStdString() << " listed for " << chip.pszName;
        }
        const QString text = QStringLiteral("Makers' names: ") + names.join(QStringLiteral(", "));
        const int index = ChipIndex(combo, chip);
        // The tooltip and the accessible description must hold the same text, so that a screen
        // reader user gets the names a mouse user sees.
        EXPECT_EQ(combo.itemData(index, Qt::ToolTipRole).toString(), text);
        EXPECT_EQ(combo.itemData(index, Qt::AccessibleDescriptionRole).toString(), text);
    }
}

TEST(ChipChooserTest, GreysTheFamiliesThePortCannotCarryWithTheReason) {
    CChipChooser chooser;
    QComboBox& combo = SChooserControls(chooser).chip;
    // The first function says whether the port carries a family, the second gives the reason when
    // it does not. The chooser adds that reason to the family's header after a dash and also uses
    // it as the header's tooltip.
    chooser.SetCarried([](EChipBus bus) { return bus == EChipBus::I2c; },
                       [](EChipBus bus) {
                           return QStringLiteral("this port has no %1 side: choose a CH341A")
                               .arg(QLatin1String(ChipBusName(bus)));
                       });
    QStringList headers;
    QStringList tips;
    for (int i = 0; i < combo.count(); ++i) {
        const SChipType* chip = ItemChip(combo, i);
        if (chip == nullptr) {
            headers << combo.itemText(i);
            tips << combo.itemData(i, Qt::ToolTipRole).toString();
        } else {
            EXPECT_EQ(Flags(combo, i).testFlag(Qt::ItemIsEnabled),
                      chip->geometry.eBus == EChipBus::I2c)
                << chip->pszName;
        }
    }
    EXPECT_EQ(headers, QStringList({QStringLiteral("I\u00B2C EEPROMs (24Cxx)"),
                                    QStringLiteral("SPI EEPROMs (25xxx, 95xxx) \u2014 this port "
                                                   "has no SPI side: choose a CH341A"),
                                    QStringLiteral("Microwire EEPROMs (93Cxx) \u2014 this port "
                                                   "has no Microwire side: choose a CH341A")}));
    // The family that is carried has an empty tooltip, so a reason appears only where there is
    // something to explain.
    EXPECT_EQ(tips,
              QStringList({QString(), QStringLiteral("this port has no SPI side: choose a CH341A"),
                           QStringLiteral("this port has no Microwire side: choose a "
                                          "CH341A")}));

    // The arrow keys pass over the greyed chips as over the headers.
    SHeard heard(chooser);
    // 24CM02 is the last I2C chip in the list. Below it come headers and greyed chips and nothing
    // else, so Down has nowhere to go and the choice stays.
    chooser.SetChip(Chip("24CM02"), 0, {});
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(ItemChip(combo, combo.currentIndex()), &Chip("24CM02"));
    EXPECT_TRUE(heard.chips.empty());

    // A port that carries them all again gives back the plain headers.
    chooser.SetCarried([](EChipBus) { return true; }, [](EChipBus) { return QString(); });
    // The same key now skips the SPI header and lands on the first SPI chip, which shows that the
    // items were enabled again and not just renamed.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(ItemChip(combo, combo.currentIndex()), &Chip("25010"));
    // The header of a family stands directly above its first chip, hence the index less one.
    EXPECT_EQ(combo.itemText(ChipIndex(combo, Chip("25010")) - 1),
              QStringLiteral("SPI EEPROMs (25xxx, 95xxx)"));
    EXPECT_EQ(heard.chips, std::vector<const SChipType*>{&Chip("25010")});
}

TEST(ChipChooserTest, OffersTheAddressPinsTheChipTakes) {
    struct SCase {
        const char* chip;
        std::vector<int> values; // empty: no address pins shown
    };
    const SCase cases[] = {
        {"24C02", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"24C04", {0, 2, 4, 6}},
        {"24C08", {0, 4}},
        {"24C16", {0}},
        {"24C256", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"24LC1025", {0, 1, 2, 3}},
        {"AT24C1024", {0, 2}},
        {"24CM02", {0, 4}},
        {"24AA02E48", {0}},
        {"25256", {}},
        {"93C66", {}},
    };
    CChipChooser chooser;
    const SChooserControls controls(chooser);
    for (const SCase& c : cases) {
        chooser.SetChip(Chip(c.chip), 0, {});
        // The chooser is not shown in this test, so isVisible() would be false for every control;
        // isHidden() tells whether this one was hidden explicitly.
        EXPECT_EQ(controls.pins.isHidden(), c.values.empty()) << c.chip;
        if (c.values.empty()) {
            continue;
        }
        EXPECT_EQ(ItemValues(controls.pins), c.values) << c.chip;
        // Three pins give the values 0 to 7. Those offered must be just those the geometry
        // accepts: for the 24C04 the list is 0, 2, 4, 6, where the lowest bit, A0, is not free.
        for (int pins = 0; pins < 8; ++pins) {
            const bool bOffered = controls.pins.findData(pins) >= 0;
            EXPECT_EQ(bOffered, Chip(c.chip).geometry.TakesAddressPins(pins))
                << c.chip << " pins " << pins;
        }
        // Nothing to choose: the combo shows the one value and takes no focus.
        EXPECT_EQ(controls.pins.isEnabled(), c.values.size() > 1) << c.chip;
    }

    // 5 is binary 101, so A2 is high, A1 low and A0 high. The 24C08 has only A2 to set, so its 4
    // names that pin alone, and the 24LC1025's 3 names A1 and A0 while the tooltip tells what to
    // do with A2.
    chooser.SetChip(Chip("24C02"), 5, {});
    EXPECT_EQ(controls.pins.currentData().toInt(), 5);
    EXPECT_EQ(controls.pins.currentText(), QStringLiteral("5: A2 high, A1 low, A0 high"));
    chooser.SetChip(Chip("24C08"), 4, {});
    EXPECT_EQ(controls.pins.currentText(), QStringLiteral("4: A2 high"));
    chooser.SetChip(Chip("24C16"), 0, {});
    EXPECT_EQ(controls.pins.currentText(), QStringLiteral("0: no pins to set"));
    chooser.SetChip(Chip("24LC1025"), 3, {});
    EXPECT_EQ(controls.pins.currentText(), QStringLiteral("3: A1 high, A0 high"));
    EXPECT_TRUE(controls.pins.toolTip().contains(QStringLiteral("Wire A2 to the chip's supply")));
}

TEST(ChipChooserTest, ShowsOrganisationAndByteOrderOnlyAsTheChipTakesThem) {
    struct SCase {
        const char* chip;
        SWordChoice words;
        std::vector<int> organisations; // empty: none shown
        int shown;                      // the organisation shown
        bool bByteOrder;
        bool bSwapShown;
    };
    // Value 0 leaves the organisation to the chip, so the 93C66 still offers a byte order, as its
    // words may turn out to have 16 bits. A part with one organisation shows that one even when 0
    // was asked for: the 93C66A shows 8.
    const SCase cases[] = {
        {"93C66", {0, false}, {8, 16, 0}, 0, true, false},
        {"93C66", {16, true}, {8, 16, 0}, 16, true, true},
        {"93C66", {8, false}, {8, 16, 0}, 8, false, false},
        {"93C66A", {0, false}, {8}, 8, false, false},
        {"93C66B", {0, true}, {16}, 16, true, true},
        {"AT93C46D", {0, false}, {8, 16, 0}, 0, true, false},
        {"24C02", {0, false}, {}, 0, false, false},
        {"25256", {0, false}, {}, 0, false, false},
    };
    CChipChooser chooser;
    const SChooserControls controls(chooser);
    for (const SCase& c : cases) {
        const std::string name = std::string(c.chip) + " with " +
                                 std::to_string(c.words.nWordBits) +
                                 (c.words.bSwapBytes ? " swapped" : "");
        chooser.SetChip(Chip(c.chip), 0, c.words);
        EXPECT_EQ(controls.organisation.isHidden(), c.organisations.empty()) << name;
        if (!c.organisations.empty()) {
            EXPECT_EQ(ItemValues(controls.organisation), c.organisations) << name;
            EXPECT_EQ(controls.organisation.currentData().toInt(), c.shown) << name;
            EXPECT_EQ(controls.organisation.isEnabled(), c.organisations.size() > 1) << name;
        }
        EXPECT_EQ(!controls.byteOrder.isHidden(), c.bByteOrder) << name;
        // Checked even where the byte order is hidden: the chooser is reused from case to case, so
        // a swap left over from the case before would show up here.
        EXPECT_EQ(controls.byteOrder.currentData().toBool(), c.bSwapShown) << name;
    }
    chooser.SetChip(Chip("93C66A"), 0, {});
    EXPECT_EQ(controls.organisation.currentText(), QStringLiteral("8-bit words"));
}

TEST(ChipChooserTest, SaysWhatTheUserChoseAndNothingOnSetChip) {
    CChipChooser chooser;
    SChooserControls controls(chooser);
    SHeard heard(chooser);
    // These calls change chip, pins, word choice, port text and carried families. A signal from
    // any of them would look to the caller like a choice by the user.
    chooser.SetChip(Chip("24C02"), 5, {});
    chooser.SetChip(Chip("93C66"), 0, {16, true});
    chooser.SetPortText(QStringLiteral("/dev/parport0"));
    chooser.SetCarried([](EChipBus) { return true; }, [](EChipBus) { return QString(); });
    EXPECT_TRUE(heard.Nothing());
    EXPECT_EQ(controls.port.text(), QStringLiteral("/dev/parport0"));

    // The next chip, whose pins carry no address: the pins fall back to 0
    // with no word of their own, as the caller's choice of chip makes them.
    chooser.SetChip(Chip("24C02"), 5, {});
    QTest::keyClick(&controls.chip, Qt::Key_Down);
    EXPECT_EQ(heard.chips, std::vector<const SChipType*>{&Chip("24AA02E48")});
    EXPECT_EQ(ItemValues(controls.pins), std::vector<int>{0});
    EXPECT_TRUE(heard.addressPins.empty());

    chooser.SetChip(Chip("24C08"), 0, {});
    // The 24C08 offers 0 and 4, so one step down must signal the value 4 and not the item's index
    // 1.
    QTest::keyClick(&controls.pins, Qt::Key_Down);
    EXPECT_EQ(heard.addressPins, std::vector<int>{4});

    // 16-bit words, then swapped; 8-bit words then drop the swap, which they
    // cannot have, and the byte order with it.
    chooser.SetChip(Chip("93C66"), 0, {});
    // The items are 8, 16 and 0 in that order and the chooser starts on 0, so the first Up gives
    // 16 and the second gives 8. The last step sends one signal with both changes, {8, false}, not
    // one for each control.
    QTest::keyClick(&controls.organisation, Qt::Key_Up);
    QTest::keyClick(&controls.byteOrder, Qt::Key_Down);
    QTest::keyClick(&controls.organisation, Qt::Key_Up);
    EXPECT_EQ(heard.words, std::vector<SWordChoice>({{16, false}, {16, true}, {8, false}}));
    EXPECT_TRUE(controls.byteOrder.isHidden());

    QTest::mouseClick(&controls.choosePort, Qt::LeftButton);
    EXPECT_EQ(heard.nPortRequests, 1);
    // Both counts are still at one from the arrow keys earlier, so neither the word choices nor
    // the button signalled a chip or pins again.
    EXPECT_EQ(heard.chips.size(), 1U);
    EXPECT_EQ(heard.addressPins.size(), 1U);
}

TEST(ChipChooserTest, ScreenReadersAndTheKeyboardReachEveryControl) {
    CChipChooser chooser;
    SChooserControls controls(chooser);
    chooser.SetChip(Chip("93C66"), 0, {});
    chooser.SetPortText(QStringLiteral("Simulated chip"));

    QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(&controls.chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->role(), QAccessible::ComboBox);
    EXPECT_EQ(chip->text(QAccessible::Value), controls.chip.currentText());
    // On Linux Qt gives a combo box its value for a name and names it by the
    // label that has it for its buddy, as screen readers read it there.
    const auto labels = chip->relations(QAccessible::Label);
    // Has to stop the test if it fails, as the next line reads the first entry.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name), QStringLiteral("Chip"));
    QAccessibleInterface* port = QAccessible::queryAccessibleInterface(&controls.port);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->text(QAccessible::Name), QStringLiteral("Port"));
    EXPECT_EQ(controls.port.text(), QStringLiteral("Simulated chip"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&controls.choosePort)->text(QAccessible::Name),
              QStringLiteral("Choose Port"));

    // Focus and mnemonics work only in a shown, active window, so the rest of the test waits for
    // that first.
    chooser.show();
    chooser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    struct SMnemonic {
        Qt::Key eKey;
        QWidget* pControl;
        const char* name;
    };
    const SMnemonic mnemonics[] = {
        {Qt::Key_O, &controls.organisation, "Organisation"},
        {Qt::Key_B, &controls.byteOrder, "Byte order"},
        {Qt::Key_I, &controls.chip, "Chip"},
    };
    for (const SMnemonic& m : mnemonics) {
        // The key goes to the chooser and not to the control: the Alt shortcut is what must move
        // the focus.
        QTest::keyClick(&chooser, m.eKey, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), m.pControl) << m.name;
        EXPECT_EQ(m.pControl->accessibleName(), QLatin1String(m.name));
    }
    // The 93C66 has no address pins and its combo is hidden, so the A mnemonic needs a chip that
    // takes pins.
    chooser.SetChip(Chip("24C02"), 0, {});
    QTest::keyClick(&chooser, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), &controls.pins);
    EXPECT_EQ(controls.pins.accessibleName(), QStringLiteral("Address pins"));

    SHeard heard(chooser);
    QTest::keyClick(&chooser, Qt::Key_P, Qt::AltModifier);
    // A button's mnemonic clicks it after showing it pressed a moment.
    EXPECT_TRUE(QTest::qWaitFor([&heard] { return heard.nPortRequests == 1; }));
    // Tab goes from the chip through its settings to the button.
    controls.chip.setFocus();
    // With the 24C02 the organisation and the byte order are hidden, so Tab goes from the chip to
    // the pins and then to the button. The key is sent to whichever control has the focus at that
    // moment.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &controls.pins);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &controls.choosePort);
}

} // namespace

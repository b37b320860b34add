// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipAccess.h"

#include <memory>

// A Microwire chip of 16-bit words seen with the two bytes of each word the
// other way round, low byte first, as some tools write their files: chip
// byte 2n+1 is image byte 2n and the other way round. The chip itself, and
// so its words and pages, stay as they are. A chip that shows 8-bit words
// is refused: its words have no second byte.
class CSwappedAccess : public IChipAccess {
public:
    explicit CSwappedAccess(std::unique_ptr<IChipAccess> chip) : m_pChip(std::move(chip)) {}

    SAccessResult Recover() override;
    SAccessResult Read(int first, int n, const std::function<bool(int, uint8_t)>& take) override;
    int PageBytes() const override { return m_pChip->PageBytes(); }
    SAccessResult WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) override;
    int PagesAtOnce() const override { return m_pChip->PagesAtOnce(); }
    SAccessResult WritePages(int a, std::span<const uint8_t> bytes, int& nWritten) override;
    SChipProtection Protection() const override { return m_pChip->Protection(); }
    int WordBits() const override { return m_pChip->WordBits(); }
    std::string NoAnswerAdvice() const override { return m_pChip->NoAnswerAdvice(); }
    std::string FailureText() const override;

private:
    std::unique_ptr<IChipAccess> m_pChip;
    bool m_bEightBitWords = false;
};

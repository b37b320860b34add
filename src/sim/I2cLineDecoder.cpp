// SPDX-License-Identifier: MIT
#include "sim/I2cLineDecoder.h"

II2cTarget::~II2cTarget() = default;

void CI2cLineDecoder::SclRose(bool bSdaHigh) {
    switch (m_eState) {
    case EState::Idle:
        return;
    case EState::ReceivingBits:
        m_nShift = static_cast<uint8_t>(m_nShift << 1 | (bSdaHigh ? 1 : 0));
        break;
    case EState::WaitingForMasterAck:
        m_bMasterAck = !bSdaHigh;
        break;
    case EState::SendingAck:
    case EState::SendingBits:
        break;
    }
    ++m_nClocks;
}

void CI2cLineDecoder::SclFell(uint64_t nowNs) {
    switch (m_eState) {
    case EState::Idle:
        return;
    case EState::ReceivingBits: {
        if (m_nClocks < 8) {
            return;
        }
        bool bAck = false;
        if (m_bAddressByte) {
            m_bAddressByte = false;
            m_bReading = (m_nShift & 1) != 0;
            bAck = m_target.Address(m_nShift, nowNs);
        } else {
            bAck = m_target.Write(m_nShift);
        }
        m_nClocks = 0;
        if (!bAck) {
            m_eState = EState::Idle;
            return;
        }
        ++m_counts.nBytesAcked;
        // The ACK goes on SDA after the eighth clock's falling edge.
        m_bPullLow = true;
        m_eState = EState::SendingAck;
        return;
    }
    case EState::SendingAck:
        if (m_nClocks == 0) {
            return;
        }
        // Released after the ninth clock's falling edge; a read starts at once.
        m_bPullLow = false;
        m_nClocks = 0;
        if (m_bReading) {
            m_nShift = m_target.Read();
            m_eState = EState::SendingBits;
            DriveBit();
        } else {
            m_nShift = 0;
            m_eState = EState::ReceivingBits;
        }
        return;
    case EState::SendingBits:
        if (m_nClocks < 8) {
            DriveBit();
            return;
        }
        m_bPullLow = false;
        m_nClocks = 0;
        m_eState = EState::WaitingForMasterAck;
        return;
    case EState::WaitingForMasterAck:
        if (m_nClocks == 0) {
            return;
        }
        m_nClocks = 0;
        if (!m_bMasterAck) {
            // NACK: SDA stays released until the next START or STOP.
            m_eState = EState::Idle;
            return;
        }
        m_nShift = m_target.Read();
        m_eState = EState::SendingBits;
        DriveBit();
        return;
    }
}

void CI2cLineDecoder::SdaChangedWhileSclHigh(bool bSdaHigh, uint64_t nowNs) {
    m_bPullLow = false;
    m_nClocks = 0;
    if (bSdaHigh) {
        ++m_counts.nStops;
        m_eState = EState::Idle;
        m_target.Stop(nowNs);
        return;
    }
    ++m_counts.nStarts;
    m_eState = EState::ReceivingBits;
    m_nShift = 0;
    m_bAddressByte = true;
    m_bReading = false;
    m_target.Start();
}

void CI2cLineDecoder::DriveBit() {
    m_bPullLow = ((m_nShift >> (7 - m_nClocks)) & 1) == 0;
}

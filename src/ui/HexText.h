// SPDX-License-Identifier: MIT
#pragma once

// What the user types into the hex view's dialogs, or pastes, read as bytes
// and addresses; and the bytes the view looks for.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// The bytes that "A0 FF 12", "a0ff12" or "0xA0 0xFF" stand for, or an empty
// array with `error` saying what is wrong with `text`.
QByteArray ParseHexBytes(const QString& text, QString& error);
// The address that "1A0" or "0x1A0" stands for in an image of `size` bytes,
// or -1 with `error` saying why there is none.
int ParseAddress(const QString& text, int size, QString& error);
// `bytes` as ParseHexBytes reads them back: "A0 FF 12".
QString HexBytesText(const QByteArray& bytes);
// The clipboard's format for the bytes a copy took, beside its text: a paste
// in Kestrin gives back exactly those bytes, whatever the text shows.
inline constexpr const char* kClipboardBytesFormat = "application/octet-stream";

// The bytes a pasted `text` stands for: hex bytes when all of it reads as
// ParseHexBytes takes them (so "cafe" is the two bytes CA FE), otherwise, or
// always with `bAsText` (a paste into the text column), its characters as
// Latin-1 bytes. An empty array with `error` when the text is empty or holds
// characters that are no Latin-1 byte.
QByteArray PasteBytes(const QString& text, bool bAsText, QString& error);

// Where `pattern` begins in `bytes`, looking from address `from` to the end,
// then on from the start (`wrapped`); -1 when `bytes` does not hold it.
int FindBytes(std::span<const uint8_t> bytes, const QByteArray& pattern, int from, bool& wrapped);

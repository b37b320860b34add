// SPDX-License-Identifier: MIT
#pragma once

#include "files/SafeSaveCalls.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The chip's old contents, kept before a command overwrites them: one file
// each in the backups folder, named by UTC time, a number, chip and port,
// 2026-12-17T10-42-05Z_n12_24C256_i2c-1.bin. The number is one past the
// highest in the folder when the backup is made, so it says which backups
// were made last whatever the clock said. Names without a number, as the
// first backups had (2026-12-17T10-42-05Z_24C256_i2c-1.bin, with -2, -3 ...
// after the time for a second backup in the same second), are older than any
// with one. Only files with such names are ever listed or removed.

// How many backups are kept for each chip and port.
inline constexpr int kBackupsKept = 50;

// What a backup's name says.
struct SBackupName {
    std::string strTime;   // "2026-12-17T10-42-05Z"
    int nSerial = 1;       // 2 for "2026-12-17T10-42-05Z-2", in a name without a number
    long long nNumber = 0; // 12 for "_n12_"; 0 for a name without one
    std::string strChip;   // "24C256"
    std::string strPort;   // "i2c-1"
};

// "2026-12-17T10-42-05Z": the time part of the name of a backup made at `time`.
std::string BackupTimeStamp(std::time_t time);

// The file name `name` says, its chip and port keeping letters, digits, '.',
// '+' and '-', anything else made '-'.
std::string BackupFileName(const SBackupName& name);

// A name of ours, parsed; nothing for any other name.
std::optional<SBackupName> ParseBackupName(std::string_view name);

// True when `a` was made after `b`.
bool IsNewerBackup(const SBackupName& a, const SBackupName& b);

// The time a backup was made, as people read it: "2026-12-17 10:42:05".
std::string BackupTimeText(const SBackupName& name);

// Of the file names in a folder, the backups of `chip` on `port` past the
// newest `nKeep`, oldest last; other names are never among them.
std::vector<std::string> BackupsToRemove(const std::vector<std::string>& names,
                                         std::string_view chip, std::string_view port,
                                         int nKeep = kBackupsKept);

// A backup found in the folder.
struct SBackupFile {
    std::string strPath;
    SBackupName name;
    long long nSize = 0;
};

// The backups in `strFolder`, newest first: regular files (never a link) with
// our names. A folder that does not exist holds none. False, with the reason
// in `strError`, when the folder cannot be read, or is one SaveBackup refuses
// (a link, another user's, one others may write in).
bool ListBackups(const std::string& strFolder, std::vector<SBackupFile>& files,
                 std::string& strError);

struct SBackupSaved {
    std::string strPath; // the new backup's path, once saved
    // Why it could not be saved, and what to do about the folder or disk;
    // empty when it was saved.
    std::string strMessage;
    // One line for each old backup removed to keep kBackupsKept, or not
    // removed and why.
    std::vector<std::string> notes;
};

// Saves `bytes` as a new backup of `chip` on `port` made at `now` in
// `strFolder`, creating the folder and any missing folders above it with
// permissions 0700, then removes the oldest of that chip and port beyond
// kBackupsKept. The backup appears whole or not at all (SaveNewFile, with
// `calls`); a name another program takes meanwhile is passed over, and an
// old backup another program removed first is no failure.
SBackupSaved SaveBackup(const std::string& strFolder, std::string_view chip, std::string_view port,
                        std::string_view bytes, std::time_t now,
                        ISaveCalls& calls = SystemSaveCalls());

// SPDX-License-Identifier: MIT
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The chip's old contents, kept before a command overwrites them: one file
// each in the backups folder, named by UTC time, chip and port,
// 2026-12-17T10-42-05Z_24C256_i2c-1.bin, with -2, -3 ... after the time for
// a second backup in the same second. Only files with such names are ever
// listed or removed.

// How many backups are kept for each chip and port.
inline constexpr int kBackupsKept = 50;

// What a backup's name says.
struct SBackupName {
    std::string strTime; // "2026-12-17T10-42-05Z"
    int nSerial = 1;     // 2 for "2026-12-17T10-42-05Z-2"
    std::string strChip; // "24C256"
    std::string strPort; // "i2c-1"
};

// The name of a backup made at `time`: `chip` and `port` keep letters, digits,
// '.', '+' and '-', anything else becomes '-'.
std::string BackupFileName(std::time_t time, std::string_view chip, std::string_view port,
                           int nSerial = 1);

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
// in `strError`, when the folder cannot be read.
bool ListBackups(const std::string& strFolder, std::vector<SBackupFile>& files,
                 std::string& strError);

struct SBackupSaved {
    std::string strPath;    // the new backup's path, once saved
    std::string strMessage; // why it could not be saved; empty when it was
    // One line for each old backup removed to keep kBackupsKept, or not
    // removed and why.
    std::vector<std::string> notes;
};

// Saves `bytes` as a new backup of `chip` on `port` made at `now` in
// `strFolder`, creating the folder and any missing folders above it with
// permissions 0700, then removes the oldest of that chip and port beyond
// kBackupsKept.
SBackupSaved SaveBackup(const std::string& strFolder, std::string_view chip, std::string_view port,
                        std::string_view bytes, std::time_t now);

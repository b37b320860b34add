// SPDX-License-Identifier: MIT
#include "files/Backups.h"

#include "files/FileDescriptor.h"
#include "files/SafeSave.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kTimePattern = "dddd-dd-ddTdd-dd-ddZ";
constexpr std::string_view kExtension = ".bin";

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '+' || c == '-';
}

std::string NamePart(std::string_view text) {
    std::string part(text);
    std::replace_if(
        part.begin(), part.end(), [](char c) { return !IsNameCharacter(c); }, '-');
    return part;
}

bool IsTime(std::string_view text) {
    if (text.size() != kTimePattern.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool bDigit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kTimePattern[i] == 'd' ? !bDigit : text[i] != kTimePattern[i]) {
            return false;
        }
    }
    return true;
}

// "2" to "99999": a serial as the first backups' names have it, never "01" or "1".
std::optional<int> ParseSerial(std::string_view text) {
    if (text.empty() || text.size() > 5 || text[0] == '0' ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    const int serial = std::stoi(std::string(text));
    return serial >= 2 ? std::optional<int>(serial) : std::nullopt;
}

// "n1" to "n" and 18 digits: a backup's number as BackupFileName writes it,
// never "n0" or "n01".
std::optional<long long> ParseBackupNumber(std::string_view text) {
    if (text.size() < 2 || text.size() > 19 || text[0] != 'n' || text[1] == '0' ||
        !std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    return std::stoll(std::string(text.substr(1)));
}

bool IsPart(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsNameCharacter);
}

// What to do when a backup cannot be saved for the system's reason `nErrno`.
const char* BackupSaveAdvice(int nErrno) {
    switch (nErrno) {
    case ENOSPC:
    case EDQUOT:
        return "free some space on its disk";
    case EROFS:
        return "its disk is read-only: set XDG_STATE_HOME to a folder on a writable disk";
    case EACCES:
    case EPERM:
        return "check that you may write in it (chmod 700)";
    case EFBIG:
        return "raise the file size limit (ulimit -f)";
    default:
        return "check its disk";
    }
}

// The advice for a backups folder that cannot be made or used.
constexpr const char* kOtherFolder = "or set XDG_STATE_HOME to a folder of yours.";

// What `part`, of mode `mode` and no folder, is instead, and what to do.
std::string NotAFolderText(const std::string& part, mode_t mode) {
    return part + (S_ISREG(mode) ? " is a file, not a folder" : " is not a folder") +
           ". Move it away, " + kOtherFolder;
}

// Creates `strFolder` and the folders above it that are missing, each 0700.
// Empty when the folder is there; else what is wrong, naming the folder that
// is, and what to do.
std::string MakeFolders(const std::string& strFolder) {
    for (size_t slash = strFolder.find('/', 1);; slash = strFolder.find('/', slash + 1)) {
        const std::string part = strFolder.substr(0, slash);
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return "The backups folder " + strFolder +
                       " cannot be made: " + NotAFolderText(part, info.st_mode);
            }
        } else if (errno != ENOENT) {
            return "The backups folder " + strFolder + " cannot be made: " + part + ": " +
                   std::strerror(errno) + ". Check the folders above it, " + kOtherFolder;
        } else if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return "Cannot create the folder " + part + " for backups: " + std::strerror(errno) +
                   ". Check that you may write in the folder above it, " + kOtherFolder;
        }
        if (slash == std::string::npos) {
            return {};
        }
    }
}

// The names in the folder open as `folder`: every entry's, or with
// `bRegularOnly` those of regular files alone (a link, even one with our
// name, is no backup of ours).
std::vector<std::string> NamesIn(int folder, bool bRegularOnly) {
    std::vector<std::string> names;
    const int fd = ::dup(folder);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        if (!bRegularOnly || (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISREG(info.st_mode))) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

// How often a backup passes over a name another program took meanwhile
// before it gives up.
constexpr int kNameAttempts = 100;

// Opens `strFolder` as a real folder (no link) of this user's that no one
// else may write in. ENOENT when it does not exist; another failure with
// why Kestrin keeps no backup there in `strError`.
int OpenFolderOfOurOwn(const std::string& strFolder, CFileDescriptor& folder,
                       std::string& strError) {
    folder.Reset(::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (folder.Get() < 0 && errno == ENOENT) {
        return ENOENT;
    }
    const int err = folder.Get() < 0 ? errno : 0;
    if (err == ENOTDIR) {
        // A file where the folder or one above it should be; a link is
        // refused below, as a link of the folder's own.
        for (size_t slash = strFolder.find('/', 1);; slash = strFolder.find('/', slash + 1)) {
            const std::string part = strFolder.substr(0, slash);
            if (::lstat(part.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
                !S_ISLNK(info.st_mode)) {
                strError = "The backups folder " + strFolder +
                           " cannot be used: " + NotAFolderText(part, info.st_mode);
                return ENOTDIR;
            }
            if (slash == std::string::npos) {
                break;
            }
        }
    }
    if (err != 0 && err != ELOOP && err != ENOTDIR) {
        strError = "Cannot use the backups folder " + strFolder + ": " + std::strerror(err) +
                   ". Check its permissions, " + kOtherFolder;
        return err;
    }
    if (err != 0 || ::fstat(folder.Get(), &info) != 0 || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        strError = "The backups folder " + strFolder +
                   " is a link, belongs to another user or may be written by others, so Kestrin "
                   "keeps no backup there: another user could replace or remove it. Make it a "
                   "folder of your own that only you may write (chmod 700), " +
                   std::string(kOtherFolder);
        return EPERM;
    }
    return 0;
}

} // namespace

std::string BackupTimeStamp(std::time_t time) {
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return stamp;
}

std::string BackupFileName(const SBackupName& name) {
    std::string stamp = name.strTime;
    if (name.nNumber > 0) {
        stamp += "_n" + std::to_string(name.nNumber);
    } else if (name.nSerial > 1) {
        stamp += "-" + std::to_string(name.nSerial);
    }
    return stamp + "_" + NamePart(name.strChip) + "_" + NamePart(name.strPort) +
           std::string(kExtension);
}

std::optional<SBackupName> ParseBackupName(std::string_view name) {
    if (!name.ends_with(kExtension)) {
        return std::nullopt;
    }
    name.remove_suffix(kExtension.size());
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t underscore = name.find('_', from);
        parts.push_back(name.substr(from, underscore - from));
        if (underscore == std::string_view::npos) {
            break;
        }
        from = underscore + 1;
    }
    if (parts.size() != 3 && parts.size() != 4) {
        return std::nullopt;
    }
    const std::string_view stamp = parts[0];
    SBackupName parsed;
    parsed.strTime = stamp.substr(0, kTimePattern.size());
    if (!IsTime(parsed.strTime)) {
        return std::nullopt;
    }
    if (parts.size() == 4) {
        const std::optional<long long> number = ParseBackupNumber(parts[1]);
        if (stamp.size() != kTimePattern.size() || !number) {
            return std::nullopt;
        }
        parsed.nNumber = *number;
    } else if (stamp.size() > kTimePattern.size()) {
        const std::string_view rest = stamp.substr(kTimePattern.size());
        const std::optional<int> serial =
            rest[0] == '-' ? ParseSerial(rest.substr(1)) : std::nullopt;
        if (!serial) {
            return std::nullopt;
        }
        parsed.nSerial = *serial;
    }
    const std::string_view chip = parts[parts.size() - 2];
    const std::string_view port = parts.back();
    if (!IsPart(chip) || !IsPart(port)) {
        return std::nullopt;
    }
    parsed.strChip = chip;
    parsed.strPort = port;
    return parsed;
}

bool IsNewerBackup(const SBackupName& a, const SBackupName& b) {
    if (a.nNumber != b.nNumber) {
        return a.nNumber > b.nNumber;
    }
    return a.strTime != b.strTime ? a.strTime > b.strTime : a.nSerial > b.nSerial;
}

std::string BackupTimeText(const SBackupName& name) {
    // "2026-12-17T10-42-05Z" to "2026-12-17 10:42:05".
    std::string text = name.strTime.substr(0, 19);
    text[10] = ' ';
    text[13] = ':';
    text[16] = ':';
    return text;
}

std::vector<std::string> BackupsToRemove(const std::vector<std::string>& names,
                                         std::string_view chip, std::string_view port, int nKeep) {
    std::vector<std::pair<SBackupName, std::string>> ours;
    for (const std::string& name : names) {
        if (std::optional<SBackupName> parsed = ParseBackupName(name);
            parsed && parsed->strChip == NamePart(chip) && parsed->strPort == NamePart(port)) {
            ours.emplace_back(std::move(*parsed), name);
        }
    }
    std::sort(ours.begin(), ours.end(),
              [](const auto& a, const auto& b) { return IsNewerBackup(a.first, b.first); });
    std::vector<std::string> old;
    for (size_t i = static_cast<size_t>(std::max(nKeep, 0)); i < ours.size(); ++i) {
        old.push_back(ours[i].second);
    }
    return old;
}

bool ListBackups(const std::string& strFolder, std::vector<SBackupFile>& files,
                 std::string& strError) {
    CFileDescriptor folder;
    if (const int err = OpenFolderOfOurOwn(strFolder, folder, strError); err != 0) {
        return err == ENOENT;
    }
    for (const std::string& name : NamesIn(folder.Get(), true)) {
        std::optional<SBackupName> parsed = ParseBackupName(name);
        struct stat info {};
        if (parsed && ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            files.push_back({strFolder + "/" + name, std::move(*parsed), info.st_size});
        }
    }
    std::sort(files.begin(), files.end(), [](const SBackupFile& a, const SBackupFile& b) {
        return IsNewerBackup(a.name, b.name);
    });
    return true;
}

SBackupSaved SaveBackup(const std::string& strFolder, std::string_view chip, std::string_view port,
                        std::string_view bytes, std::time_t now, ISaveCalls& calls) {
    SBackupSaved saved;
    if (std::string message = MakeFolders(strFolder); !message.empty()) {
        saved.strMessage = std::move(message);
        return saved;
    }
    CFileDescriptor folder;
    if (OpenFolderOfOurOwn(strFolder, folder, saved.strMessage) != 0) {
        if (saved.strMessage.empty()) {
            saved.strMessage = "The backups folder " + strFolder +
                               " went away while Kestrin made it. Try again, " + kOtherFolder;
        }
        return saved;
    }
    // One past the highest number in the folder; a program that takes it
    // first makes this one take the next.
    SBackupName name{BackupTimeStamp(now), 1, 0, std::string(chip), std::string(port)};
    std::string file;
    for (int attempt = 0;; ++attempt) {
        name.nNumber = 0;
        for (const std::string& other : NamesIn(folder.Get(), false)) {
            if (const std::optional<SBackupName> parsed = ParseBackupName(other)) {
                name.nNumber = std::max(name.nNumber, parsed->nNumber);
            }
        }
        ++name.nNumber;
        file = BackupFileName(name);
        const int err = SaveNewFile(folder.Get(), file, bytes, 0600, calls);
        if (err == 0) {
            break;
        }
        if (err != EEXIST || attempt + 1 == kNameAttempts) {
            saved.strMessage = "Cannot save a backup in " + strFolder + ": " + std::strerror(err) +
                               "; " + BackupSaveAdvice(err) + ".";
            return saved;
        }
    }
    saved.strPath = strFolder + "/" + file;
    // The backup just made stays whatever the others' names say: they make
    // room for it.
    std::vector<std::string> others = NamesIn(folder.Get(), true);
    std::erase(others, file);
    for (const std::string& old : BackupsToRemove(others, chip, port, kBackupsKept - 1)) {
        // Unlinking removes a link itself, never what it points to. One
        // already gone was removed by another program's backup, as this one
        // would have been.
        if (const int err = -calls.Unlink(folder.Get(), old); err == 0) {
            saved.notes.push_back("Removed the oldest backup " + old + " (" +
                                  std::to_string(kBackupsKept) +
                                  " are kept for each chip and port).");
        } else if (err != ENOENT) {
            saved.notes.push_back("Could not remove the old backup " + strFolder + "/" + old +
                                  ": " + std::strerror(err) + ".");
        }
    }
    return saved;
}

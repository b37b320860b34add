// SPDX-License-Identifier: MIT
#include "files/Backups.h"

#include "files/PathNames.h"
#include "files/SafeSave.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

// "2" to "99999": a serial as BackupFileName writes it, never "01" or "1".
std::optional<int> ParseSerial(std::string_view text) {
    if (text.empty() || text.size() > 5 || text[0] == '0' ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    const int serial = std::stoi(std::string(text));
    return serial >= 2 ? std::optional<int>(serial) : std::nullopt;
}

bool IsPart(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsNameCharacter);
}

// Creates `strFolder` and the folders above it that are missing, each 0700.
// Returns errno's reason, 0 when the folder is there.
int MakeFolders(const std::string& strFolder, std::string& strFailed) {
    for (size_t slash = strFolder.find('/', 1);; slash = strFolder.find('/', slash + 1)) {
        const std::string part = strFolder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            strFailed = part;
            return errno;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    if (::stat(strFolder.c_str(), &info) != 0) {
        strFailed = strFolder;
        return errno;
    }
    strFailed = strFolder;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// The names of the regular files in `folder`: a link, even one with our
// name, is no backup of ours.
std::vector<std::string> FileNamesIn(DIR* folder) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat info {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            names.emplace_back(entry->d_name);
        }
    }
    return names;
}

// The highest -N a backup name takes.
constexpr int kMaxBackupSerial = 9999;

// Empty when `strFolder` is a real folder (no link) of this user's that no
// one else may write in; else why Kestrin keeps no backup there.
std::string FolderOfOurOwn(const std::string& strFolder) {
    struct stat info {};
    if (::lstat(strFolder.c_str(), &info) != 0) {
        return "Cannot use the backups folder " + strFolder + ": " + std::strerror(errno) + ".";
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "The backups folder " + strFolder +
               " is a link, belongs to another user or may be written by others, so Kestrin keeps "
               "no backup there: another user could replace or remove it. Make it a folder of "
               "your own that only you may write (chmod 700), or set XDG_STATE_HOME to a folder "
               "of yours.";
    }
    return {};
}

struct SDirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

} // namespace

std::string BackupFileName(std::time_t time, std::string_view chip, std::string_view port,
                           int nSerial) {
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    std::string name = stamp;
    if (nSerial > 1) {
        name += "-" + std::to_string(nSerial);
    }
    return name + "_" + NamePart(chip) + "_" + NamePart(port) + std::string(kExtension);
}

std::optional<SBackupName> ParseBackupName(std::string_view name) {
    if (!name.ends_with(kExtension)) {
        return std::nullopt;
    }
    name.remove_suffix(kExtension.size());
    const size_t first = name.find('_');
    const size_t second = first == std::string_view::npos ? first : name.find('_', first + 1);
    if (second == std::string_view::npos || name.find('_', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view stamp = name.substr(0, first);
    SBackupName parsed;
    parsed.strTime = stamp.substr(0, kTimePattern.size());
    if (!IsTime(parsed.strTime)) {
        return std::nullopt;
    }
    if (stamp.size() > kTimePattern.size()) {
        const std::string_view rest = stamp.substr(kTimePattern.size());
        const std::optional<int> serial =
            rest[0] == '-' ? ParseSerial(rest.substr(1)) : std::nullopt;
        if (!serial) {
            return std::nullopt;
        }
        parsed.nSerial = *serial;
    }
    const std::string_view chip = name.substr(first + 1, second - first - 1);
    const std::string_view port = name.substr(second + 1);
    if (!IsPart(chip) || !IsPart(port)) {
        return std::nullopt;
    }
    parsed.strChip = chip;
    parsed.strPort = port;
    return parsed;
}

bool IsNewerBackup(const SBackupName& a, const SBackupName& b) {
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
    const std::unique_ptr<DIR, SDirCloser> folder(::opendir(strFolder.c_str()));
    if (!folder) {
        if (errno == ENOENT) {
            return true;
        }
        strError = "Cannot read the backups folder " + strFolder + ": " + std::strerror(errno) +
                   ". Check its permissions.";
        return false;
    }
    for (const std::string& name : FileNamesIn(folder.get())) {
        std::optional<SBackupName> parsed = ParseBackupName(name);
        struct stat info {};
        if (parsed &&
            ::fstatat(::dirfd(folder.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            files.push_back({strFolder + "/" + name, std::move(*parsed), info.st_size});
        }
    }
    std::sort(files.begin(), files.end(), [](const SBackupFile& a, const SBackupFile& b) {
        return IsNewerBackup(a.name, b.name);
    });
    return true;
}

SBackupSaved SaveBackup(const std::string& strFolder, std::string_view chip, std::string_view port,
                        std::string_view bytes, std::time_t now) {
    SBackupSaved saved;
    std::string failed;
    if (const int error = MakeFolders(strFolder, failed); error != 0) {
        saved.strMessage =
            "Cannot create the backups folder " + failed + ": " + std::strerror(error) + ".";
        return saved;
    }
    if (std::string message = FolderOfOurOwn(strFolder); !message.empty()) {
        saved.strMessage = std::move(message);
        return saved;
    }
    // The name is taken by creating the file, so a second backup in the same
    // second, by this program or another, gets the next one (-2, -3 ...).
    std::string path;
    for (int serial = 1;; ++serial) {
        path = strFolder + "/" + BackupFileName(now, chip, port, serial);
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST || serial == kMaxBackupSerial) {
            saved.strMessage = "Cannot make a backup file in " + strFolder + ": " +
                               std::strerror(errno) + ". Check the folder's permissions.";
            return saved;
        }
    }
    if (std::string message = SaveFileSafely(path, bytes); !message.empty()) {
        ::unlink(path.c_str());
        saved.strMessage = std::move(message);
        return saved;
    }
    saved.strPath = path;
    const std::unique_ptr<DIR, SDirCloser> folder(::opendir(strFolder.c_str()));
    if (!folder) {
        return saved;
    }
    // The backup just made stays whatever the clock said: the others make
    // room for it.
    std::vector<std::string> others = FileNamesIn(folder.get());
    std::erase(others, NameOf(path));
    for (const std::string& name : BackupsToRemove(others, chip, port, kBackupsKept - 1)) {
        // unlinkat removes a link itself, never what it points to.
        if (::unlinkat(::dirfd(folder.get()), name.c_str(), 0) == 0) {
            saved.notes.push_back("Removed the oldest backup " + name + " (" +
                                  std::to_string(kBackupsKept) +
                                  " are kept for each chip and port).");
        } else {
            saved.notes.push_back("Could not remove the old backup " + strFolder + "/" + name +
                                  ": " + std::strerror(errno) + ".");
        }
    }
    return saved;
}
